// Gesture Kitchen sound synthesiser: mastering (reverb, loudness, peak limiting).
#pragma once

#include "dsp.hpp"
#include "song.hpp"

namespace gk {

inline constexpr double kMusicRmsDb = -18.0;   // every music track is matched to this RMS
inline constexpr double kCeilingDb = -1.0;     // nothing in a music track peaks above this
inline constexpr double kEffectPeakDb = -3.0;  // sound effects are peak-normalised to this

// Reverb, master low-pass and loudness for one loop. The loop is treated as periodic all the
// way through, so the result can be played back to back without a seam.
Buffer masterLoop(const RenderedSong& song, const MasterSettings& settings);

// Runs the processor twice over a periodic signal and keeps the second pass, i.e. the steady
// state that a looping playback would reach.
template <typename Process>
Buffer processPeriodic(const Buffer& in, Process&& process) {
    Buffer out(in.size());
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < in.size(); ++i) out[i] = process(in[i]);
    return out;
}

double rms(const Buffer& b);
double peak(const Buffer& b);
void removeDc(Buffer& b);
// Scales to the target RMS and limits peaks (wrapping around the loop) to the ceiling.
void normaliseLoop(Buffer& b, double rmsDb, double ceilingDb);
void normalisePeak(Buffer& b, double peakDb);

}  // namespace gk
