// Gesture Kitchen sound synthesiser: kitchen sound effects.
#pragma once

#include "dsp.hpp"

namespace gk {

Buffer renderChop();  // one knife chop on a wooden board, 0.25 s
Buffer renderBoil();  // a pot bubbling, 2.5 s, loops seamlessly
Buffer renderPour();  // liquid poured into a glass, 2 s

}  // namespace gk
