// Gesture Kitchen sound synthesiser: the feedback sounds, short answers to the
// player's actions, played on a channel of their own beside music and effects.
#pragma once

#include "dsp.hpp"

namespace gk {

Buffer renderTick();     // a guide line passed: a tiny wooden tick, 0.06 s
Buffer renderSnip();     // a slice counted: a light knife snip, 0.14 s
Buffer renderSwirl();    // a circle counted: a ladle's swish and a clink, 0.3 s
Buffer renderSizzle();   // in the heat band: frying hiss and crackle, 0.5 s, loops seamlessly
Buffer renderPop();      // an ingredient dropped in: a round pop, 0.16 s
Buffer renderBonk();     // a wrong ingredient dropped: a dull knock falling a third, 0.28 s
Buffer renderDing();     // the heat held its time: a warm bell, 0.6 s
Buffer renderTrickle();  // a pour: a short rising trickle, 0.5 s
Buffer renderClick();    // a button: a soft click, 0.05 s
Buffer renderFanfare();  // a dish won: a bright rising fanfare, 1.3 s
Buffer renderFall();     // a dish lost: a soft falling phrase, 1.1 s
Buffer renderSparkle();  // a new best: climbing bells after the fanfare's first notes, 1.7 s

}  // namespace gk
