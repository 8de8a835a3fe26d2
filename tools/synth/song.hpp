// Gesture Kitchen sound synthesiser: the arranger.
//
// A Song is a loop of 8-bar sections on a 16th-note grid. Helpers turn short pattern strings
// and a chord progression into note events; render() mixes the events into a dry and a
// reverb-send bus, folding everything that rings past the loop end back onto its start.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "dsp.hpp"
#include "voices.hpp"

namespace gk {

inline constexpr int kStepsPerBeat = 4;  // the grid is in 16th notes
inline constexpr int kBarsPerSection = 8;

struct Chord {
    int degree = 0;        // scale degree of the root, 0..6
    bool seventh = false;  // add the diatonic seventh
};

// How a melody is invented. Rhythm patterns are one bar long: 'x' starts a note,
// '-' holds it, '.' is a rest (spaces are ignored).
struct MelodyStyle {
    std::vector<std::string> rhythms;   // for motifs and continuations
    std::vector<std::string> cadences;  // phrase endings; the first note is the landing note
    int center = 3;                     // pentatonic step (0 = tonic) around which phrases start
    int lo = -2;                        // lowest / highest pentatonic step allowed
    int hi = 9;
    double leap = 0.15;  // chance of a leap instead of a step
    int lift = 2;        // sections other than 'A' start this many pentatonic steps higher
};

struct MelNote {
    double step = 0;  // absolute position in 16th notes
    double len = 1;   // length in 16th notes
    int midi = 60;
    bool strong = false;
};

enum class CompStyle { Block, Arpeggio };

struct MasterSettings {
    double reverbLevel = 0.25;  // how much of the reverb return is mixed in
    double room = 0.8;          // comb feedback
    double damp = 0.3;          // high-frequency damping inside the reverb
    double lowpassHz = 8000.0;  // gentle master low-pass
};

struct VoiceStat {
    double energy = 0.0;
    int notes = 0;
};

struct RenderedSong {
    Buffer dry;  // exactly one loop long, tails already folded in
    Buffer wet;  // reverb send, same length
    std::array<VoiceStat, static_cast<std::size_t>(Voice::Count)> stats{};
};

class Song {
public:
    // `form` names the sections, e.g. "AABA"; `tonic` is the MIDI note of the key's tonic.
    Song(std::string name, int bpm, int beatsPerBar, std::string form, int tonic, bool minor);

    // Eight whitespace-separated roman numerals (one per bar) for every section with this
    // letter; "IV/V" splits a bar in two, a trailing 7 adds the seventh.
    void progression(char section, std::string_view bars);
    void mix(Voice v, double gain, double send);
    void setSwing(double amount) { swing_ = amount; }  // delay of the off-beat 8th, in 16ths
    MasterSettings master;

    std::vector<MelNote> composeMelody(const MelodyStyle& style);

    // `mask` has one character per section; '1' plays there. Empty plays everywhere.
    void play(const std::vector<MelNote>& notes, Voice v, double velocity, double gate, int transpose = 0,
              std::string_view mask = {}, double rollMinSteps = 0.0);
    // Bass pattern letters: R root, T third, F fifth, O octave (lower case plays softer),
    // '-' holds, '.' rests. The root sits in [lowMidi, lowMidi + 12). `fill` replaces the
    // pattern in the last bar of each section when not empty.
    void bassline(Voice v, std::string_view pattern, std::string_view fill, int lowMidi, double velocity, double gate,
                  std::string_view mask = {});
    // Chord pattern: 'X' 'x' 'o' strike (loud to soft), '-' holds, '.' rests. Block strikes
    // the whole chord voiced around `centerMidi`; Arpeggio plays one chord tone per strike.
    void comp(Voice v, CompStyle style, std::string_view pattern, int centerMidi, double velocity, double gate,
              std::string_view mask = {});
    // Drum pattern (may span several bars): 'X' 'x' 'o' hits, '-' holds, '.' rests.
    void drum(Voice v, std::string_view pattern, std::string_view fill, double midi, double velocity,
              std::string_view mask = {});
    void hit(Voice v, double step, double midi, double velocity, double holdSteps = 1.0, double param = 0.0);

    const std::string& name() const { return name_; }
    int bars() const { return static_cast<int>(form_.size()) * kBarsPerSection; }
    int stepsPerBar() const { return beatsPerBar_ * kStepsPerBeat; }
    int totalSteps() const { return bars() * stepsPerBar(); }
    std::size_t stepSamples() const { return stepSamples_; }
    std::size_t loopSamples() const { return static_cast<std::size_t>(totalSteps()) * stepSamples_; }
    double stepSeconds() const { return static_cast<double>(stepSamples_) / kRate; }
    int sectionOf(int bar) const { return bar / kBarsPerSection; }
    char sectionLetter(int bar) const { return form_[static_cast<std::size_t>(sectionOf(bar))]; }
    Chord chordAt(int bar, double stepInBar) const;
    int scaleMidi(int diatonic) const;  // diatonic index (0 = tonic) to MIDI

    RenderedSong render() const;

    struct Event {
        NoteSpec note;
        double step;  // in 16ths from the loop start
    };
    const std::vector<Event>& events() const { return events_; }
    // Human-readable listing of the events of one voice, for checking a tune without hearing it.
    std::string score(Voice v) const;

private:
    std::string barOf(const std::string& pattern, const std::string& fill, int bar) const;
    struct BarChords {
        Chord first, second;
        int split = 0;  // step where `second` starts; 0 means no split
    };

    bool active(std::string_view mask, int bar) const;
    std::size_t stepToSample(double step) const;
    std::vector<int> chordTones(const Chord& c) const;  // diatonic indices, root position
    int nearestChordTone(const Chord& c, int diatonic) const;
    int pentToDia(int p) const;
    int nearestPent(int diatonic) const;
    std::string pattern(std::string_view p, int bars) const;
    void add(const NoteSpec& n, double step) { events_.push_back({n, step}); }
    double humanize(double v) { return std::clamp(v * (1.0 + 0.06 * rng_.bipolar()), 0.0, 1.0); }

    std::string name_;
    int bpm_;
    int beatsPerBar_;
    std::string form_;
    int tonic_;
    bool minor_;
    std::size_t stepSamples_;
    double swing_ = 0.0;
    std::vector<BarChords> chords_;
    std::array<int, 7> scale_{};
    std::array<int, 5> pent_{};
    std::array<double, static_cast<std::size_t>(Voice::Count)> gain_{};
    std::array<double, static_cast<std::size_t>(Voice::Count)> send_{};
    std::vector<Event> events_;
    Rng rng_;
};

}  // namespace gk
