// Gesture Kitchen sound synthesiser: the instruments.
//
// Every voice renders one note into a fresh buffer that starts at the note-on and runs until
// the sound has died away; the arranger mixes those buffers into the track.
#pragma once

#include "dsp.hpp"

namespace gk {

enum class Voice {
    Mallet,     // ranat-like wooden xylophone (additive, inharmonic partials)
    Pluck,      // plucked string (Karplus-Strong)
    EPiano,     // soft FM electric piano for chords
    Bell,       // small FM bell / glockenspiel sparkle
    Flute,      // breathy bamboo flute (additive + breath noise, vibrato)
    Pad,        // slow, soft chorused pad
    Bass,       // round additive bass
    PluckBass,  // plucked bass (Karplus-Strong)
    Lead,       // warm brassy lead (band-limited additive saw)
    Whistle,    // slide whistle; `param` is the glide in semitones
    Kick,
    Snare,
    HatClosed,
    HatOpen,
    Ching,      // small Thai hand cymbals, let ring
    Chap,       // the same cymbals, damped
    Gong,       // small boss gong
    WoodBlock,  // wooden clapper / block
    Tom,        // hand drum
    Shaker,
    Swell,  // cymbal roll that swells into the next downbeat
    Count
};

struct NoteSpec {
    Voice voice = Voice::Mallet;
    double midi = 60.0;     // pitch (also used to tune drums)
    double hold = 0.25;     // seconds the note is held
    double velocity = 1.0;  // 0..1
    double param = 0.0;     // extra setting used by some voices
};

// Renders one note. `rng` supplies noise for the voices that need it.
Buffer renderNote(const NoteSpec& note, Rng& rng);

const char* voiceName(Voice v);

}  // namespace gk
