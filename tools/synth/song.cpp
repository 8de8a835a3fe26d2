// Gesture Kitchen sound synthesiser: the arranger.
#include "song.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace gk {
namespace {

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int floorMod(int a, int b) { return a - b * floorDiv(a, b); }

std::string stripSpaces(std::string_view s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
}

Chord parseChord(const std::string& token) {
    std::string t = token;
    Chord c;
    if (!t.empty() && t.back() == '7') {
        c.seventh = true;
        t.pop_back();
    }
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    static const char* numerals[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    for (int d = 0; d < 7; ++d)
        if (t == numerals[d]) {
            c.degree = d;
            return c;
        }
    throw std::runtime_error("unknown chord '" + token + "'");
}

// Note starts and lengths in a one-bar rhythm pattern.
struct Hit {
    int pos;
    int len;
    char c;
};
std::vector<Hit> hits(const std::string& p) {
    std::vector<Hit> out;
    for (int i = 0; i < static_cast<int>(p.size()); ++i) {
        char c = p[static_cast<std::size_t>(i)];
        if (c == '-' || c == '.') continue;
        int len = 1;
        while (i + len < static_cast<int>(p.size()) && p[static_cast<std::size_t>(i + len)] == '-') ++len;
        out.push_back({i, len, c});
    }
    return out;
}

double hitVelocity(char c) {
    switch (c) {
        case 'X':
            return 1.0;
        case 'x':
            return 0.8;
        case 'o':
            return 0.5;
        default:
            return std::isupper(static_cast<unsigned char>(c)) ? 1.0 : 0.7;
    }
}

// Random contour in pentatonic steps: mostly steps, some leaps, pulled back towards the start.
std::vector<int> contour(std::size_t count, double leap, Rng& rng) {
    std::vector<int> v;
    int cur = 0, dir = rng.chance(0.5) ? 1 : -1;
    bool leapt = false;
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) {
            int size = 1;
            double r = rng.uniform();
            if (!leapt && r < leap)
                size = 2 + rng.below(2);
            else if (r > 0.92)
                size = 0;
            if (leapt)
                dir = -dir;
            else if (cur >= 2)
                dir = rng.chance(0.8) ? -1 : 1;
            else if (cur <= -2)
                dir = rng.chance(0.8) ? 1 : -1;
            else if (rng.chance(0.35))
                dir = -dir;
            if (std::abs(cur + dir * size) > 3) dir = -dir;  // keep the tune within about an octave
            leapt = size >= 2;
            cur += dir * size;
        }
        v.push_back(cur);
    }
    return v;
}

}  // namespace

Song::Song(std::string name, int bpm, int beatsPerBar, std::string form, int tonic, bool minor)
    : name_(std::move(name)),
      bpm_(bpm),
      beatsPerBar_(beatsPerBar),
      form_(std::move(form)),
      tonic_(tonic),
      minor_(minor),
      rng_(Rng::fromName(name_)) {
    const int samplesPerMinute = kRate * 60;
    if (samplesPerMinute % (bpm * kStepsPerBeat) != 0)
        throw std::runtime_error(name_ + ": tempo does not give a whole number of samples per 16th");
    stepSamples_ = static_cast<std::size_t>(samplesPerMinute / (bpm * kStepsPerBeat));
    chords_.assign(static_cast<std::size_t>(bars()), BarChords{});
    scale_ = minor ? std::array<int, 7>{0, 2, 3, 5, 7, 8, 10} : std::array<int, 7>{0, 2, 4, 5, 7, 9, 11};
    pent_ = minor ? std::array<int, 5>{0, 2, 3, 4, 6} : std::array<int, 5>{0, 1, 2, 4, 5};
    gain_.fill(0.5);
    send_.fill(0.2);
}

void Song::progression(char section, std::string_view bars) {
    std::istringstream in{std::string(bars)};
    std::vector<BarChords> list;
    std::string token;
    while (in >> token) {
        BarChords bc;
        auto slash = token.find('/');
        if (slash == std::string::npos) {
            bc.first = bc.second = parseChord(token);
        } else {
            bc.first = parseChord(token.substr(0, slash));
            bc.second = parseChord(token.substr(slash + 1));
            bc.split = (beatsPerBar_ / 2 + beatsPerBar_ % 2) * kStepsPerBeat;
        }
        list.push_back(bc);
    }
    if (list.size() != kBarsPerSection) throw std::runtime_error(name_ + ": a section needs 8 bars of chords");
    for (int bar = 0; bar < this->bars(); ++bar)
        if (sectionLetter(bar) == section)
            chords_[static_cast<std::size_t>(bar)] = list[static_cast<std::size_t>(bar % kBarsPerSection)];
}

void Song::mix(Voice v, double gain, double send) {
    gain_[static_cast<std::size_t>(v)] = gain;
    send_[static_cast<std::size_t>(v)] = send;
}

Chord Song::chordAt(int bar, double stepInBar) const {
    const BarChords& bc = chords_[static_cast<std::size_t>(floorMod(bar, bars()))];
    return (bc.split > 0 && stepInBar >= bc.split) ? bc.second : bc.first;
}

int Song::scaleMidi(int d) const {
    return tonic_ + 12 * floorDiv(d, 7) + scale_[static_cast<std::size_t>(floorMod(d, 7))];
}

std::vector<int> Song::chordTones(const Chord& c) const {
    std::vector<int> t{c.degree, c.degree + 2, c.degree + 4};
    if (c.seventh) t.push_back(c.degree + 6);
    return t;
}

int Song::nearestChordTone(const Chord& c, int d) const {
    int best = d, bestDist = 1 << 20;
    for (int cand = d - 4; cand <= d + 4; ++cand) {
        int rel = floorMod(cand - c.degree, 7);
        if (rel != 0 && rel != 2 && rel != 4 && !(c.seventh && rel == 6)) continue;
        int dist = std::abs(scaleMidi(cand) - scaleMidi(d));
        if (dist < bestDist) {
            best = cand;
            bestDist = dist;
        }
    }
    return best;
}

int Song::pentToDia(int p) const { return pent_[static_cast<std::size_t>(floorMod(p, 5))] + 7 * floorDiv(p, 5); }

int Song::nearestPent(int d) const {
    int p = floorDiv(d, 7) * 5;
    int best = p, bestDist = 1 << 20;
    for (int cand = p - 5; cand <= p + 10; ++cand) {
        int dist = std::abs(scaleMidi(pentToDia(cand)) - scaleMidi(d));
        if (dist < bestDist) {
            best = cand;
            bestDist = dist;
        }
    }
    return best;
}

std::string Song::pattern(std::string_view p, int barsLong) const {
    std::string s = stripSpaces(p);
    if (s.empty() || s.size() % static_cast<std::size_t>(stepsPerBar()) != 0 ||
        (barsLong > 0 && s.size() != static_cast<std::size_t>(barsLong * stepsPerBar())))
        throw std::runtime_error(name_ + ": pattern '" + std::string(p) + "' does not fit the bar");
    return s;
}

bool Song::active(std::string_view mask, int bar) const {
    if (mask.empty()) return true;
    auto s = static_cast<std::size_t>(sectionOf(bar));
    return s < mask.size() && mask[s] == '1';
}

std::size_t Song::stepToSample(double step) const {
    const double total = totalSteps();
    step -= std::floor(step / total) * total;  // events may sit just before the loop start
    double beat = std::floor(step / kStepsPerBeat);
    double frac = step - beat * kStepsPerBeat;
    if (swing_ != 0.0) {
        double half = kStepsPerBeat / 2.0;
        frac = frac < half ? frac * (half + swing_) / half : (half + swing_) + (frac - half) * (half - swing_) / half;
    }
    double pos = (beat * kStepsPerBeat + frac) * static_cast<double>(stepSamples_);
    return static_cast<std::size_t>(std::llround(pos)) % loopSamples();
}

// ---------------------------------------------------------------- melody

std::vector<MelNote> Song::composeMelody(const MelodyStyle& style) {
    const int spb = stepsPerBar();
    std::vector<std::string> rhythms, cadences;
    for (const auto& r : style.rhythms) rhythms.push_back(pattern(r, 1));
    for (const auto& c : style.cadences) cadences.push_back(pattern(c, 1));
    if (rhythms.empty() || cadences.empty()) throw std::runtime_error(name_ + ": melody style needs rhythms");

    struct Material {
        std::string r1, r2, r3, cadA, cadB;
        std::vector<int> motif, cont, pickA, pickB;
    };
    std::map<char, Material> materials;
    auto pick = [&](const std::vector<std::string>& list) {
        return list[static_cast<std::size_t>(rng_.below(static_cast<int>(list.size())))];
    };
    auto pickups = [&](const std::string& cad) {
        std::vector<int> offs;
        int cur = 0, dir = rng_.chance(0.6) ? 1 : -1;
        for (std::size_t k = 1; k < hits(cad).size(); ++k) {
            cur += dir;
            if (rng_.chance(0.25)) dir = -dir;
            offs.push_back(cur);
        }
        return offs;
    };
    for (char letter : form_) {
        if (materials.count(letter)) continue;
        Material m;
        m.r1 = pick(rhythms);
        m.r2 = pick(rhythms);
        m.r3 = pick(rhythms);
        m.cadA = pick(cadences);
        m.cadB = pick(cadences);
        m.motif = contour(hits(m.r1).size() + hits(m.r2).size(), style.leap, rng_);
        m.cont = contour(hits(m.r3).size() + 1, style.leap, rng_);
        m.pickA = pickups(m.cadA);
        m.pickB = pickups(m.cadB);
        materials[letter] = m;
    }

    std::vector<MelNote> out;
    int lastPent = style.center;
    auto strongAt = [&](int pos) { return pos == 0 || (beatsPerBar_ % 2 == 0 && pos == spb / 2); };
    auto emit = [&](int bar, const Hit& h, int pent) {
        int d = pentToDia(pent);
        bool strong = strongAt(h.pos);
        if (strong) d = nearestChordTone(chordAt(bar, h.pos), d);
        out.push_back({static_cast<double>(bar * spb + h.pos), static_cast<double>(h.len), scaleMidi(d), strong});
        lastPent = nearestPent(d);
    };
    auto anchorFor = [&](int bar, int center) {
        int d = nearestChordTone(chordAt(bar, 0), pentToDia(center));
        return nearestPent(d);
    };
    auto fitRange = [&](int anchor, const std::vector<int>& offs, std::size_t from, std::size_t to) {
        int lo = 1 << 20, hi = -(1 << 20);
        for (std::size_t k = from; k < to && k < offs.size(); ++k) {
            lo = std::min(lo, anchor + offs[k]);
            hi = std::max(hi, anchor + offs[k]);
        }
        // the octave shift that leaves the fewest steps outside the range, preferring none
        auto outside = [&](int shift) {
            return std::max(0, hi + shift - style.hi) + std::max(0, style.lo - (lo + shift));
        };
        int best = 0;
        for (int shift : {-5, 5})
            if (outside(shift) + 1 < outside(best)) best = shift;
        return anchor + best;
    };
    // Plays rhythm bars; note k is `anchor + offs[k]` pentatonic steps.
    auto phraseBars = [&](int bar, const std::vector<std::string>& rs, int anchor, const std::vector<int>& offs) {
        std::size_t k = 0;
        for (std::size_t b = 0; b < rs.size(); ++b)
            for (const Hit& h : hits(rs[b])) emit(bar + static_cast<int>(b), h, anchor + offs[k++]);
    };
    auto cadence = [&](int bar, const std::string& cad, const std::vector<int>& picks, bool final) {
        Chord c = chordAt(bar, 0);
        int land = nearestChordTone(c, pentToDia(lastPent));
        if (final && c.degree == 0) {
            int best = land, bestDist = 1 << 20;
            for (int cand = floorDiv(land, 7) * 7 - 7; cand <= floorDiv(land, 7) * 7 + 7; cand += 7) {
                int dist = std::abs(scaleMidi(cand) - scaleMidi(pentToDia(lastPent)));
                if (dist < bestDist && nearestPent(cand) >= style.lo && nearestPent(cand) <= style.hi) {
                    best = cand;
                    bestDist = dist;
                }
            }
            land = best;
        }
        auto hs = hits(cad);
        int landPent = nearestPent(land);
        for (std::size_t k = 0; k < hs.size(); ++k) {
            if (k == 0) {
                out.push_back({static_cast<double>(bar * spb + hs[0].pos), static_cast<double>(hs[0].len),
                               scaleMidi(land), true});
                lastPent = landPent;
            } else {
                emit(bar, hs[k], std::clamp(landPent + picks[k - 1], style.lo, style.hi));
            }
        }
    };

    for (int s = 0; s < static_cast<int>(form_.size()); ++s) {
        char letter = form_[static_cast<std::size_t>(s)];
        const Material& m = materials[letter];
        int center = style.center + (letter == 'A' ? 0 : style.lift);
        int b0 = s * kBarsPerSection;
        std::size_t n1 = hits(m.r1).size();
        std::size_t nMotif = m.motif.size();

        // Antecedent: motif, motif head as a sequence on the third bar, open cadence.
        int a = fitRange(anchorFor(b0, center), m.motif, 0, nMotif);
        phraseBars(b0, {m.r1, m.r2}, a, m.motif);
        int a2 = fitRange(anchorFor(b0 + 2, center), m.motif, 0, n1);
        phraseBars(b0 + 2, {m.r1}, a2, m.motif);
        cadence(b0 + 3, m.cadA, m.pickA, false);

        // Consequent: motif again, a continuation, closing cadence.
        phraseBars(b0 + 4, {m.r1, m.r2}, a, m.motif);
        int c0 = fitRange(lastPent, m.cont, 0, m.cont.size());
        std::vector<int> cont(m.cont.begin() + 1, m.cont.end());  // cont[0] is the note before
        phraseBars(b0 + 6, {m.r3}, c0, cont);
        cadence(b0 + 7, m.cadB, m.pickB, true);
    }
    return out;
}

// ---------------------------------------------------------------- parts

void Song::play(const std::vector<MelNote>& notes, Voice v, double velocity, double gate, int transpose,
                std::string_view mask, double rollMinSteps) {
    for (const MelNote& n : notes) {
        int bar = static_cast<int>(n.step) / stepsPerBar();
        if (!active(mask, bar)) continue;
        double vel = humanize(velocity * (n.strong ? 1.0 : 0.85));
        if (rollMinSteps > 0.0 && n.len >= rollMinSteps) {
            // A tremolo roll on long notes, the way a ranat player sustains a tone.
            for (double s = 0.0; s < n.len - 0.5; s += 1.0) {
                double fade = s == 0.0 ? 1.0 : 0.5 - 0.2 * (s / n.len);
                add({v, static_cast<double>(n.midi + transpose), stepSeconds(), humanize(vel * fade)}, n.step + s);
            }
            continue;
        }
        add({v, static_cast<double>(n.midi + transpose), n.len * stepSeconds() * gate, vel}, n.step);
    }
}

// One bar of a looping pattern; the fill, if any, takes each section's last bar.
std::string Song::barOf(const std::string& p, const std::string& fill, int bar) const {
    if (!fill.empty() && bar % kBarsPerSection == kBarsPerSection - 1) return fill;
    int patBars = static_cast<int>(p.size()) / stepsPerBar();
    return p.substr(static_cast<std::size_t>((bar % patBars) * stepsPerBar()), static_cast<std::size_t>(stepsPerBar()));
}

void Song::bassline(Voice v, std::string_view pat, std::string_view fill, int lowMidi, double velocity, double gate,
                    std::string_view mask) {
    std::string p = pattern(pat, 0);
    std::string f = fill.empty() ? std::string() : pattern(fill, 1);
    for (int bar = 0; bar < bars(); ++bar) {
        if (!active(mask, bar)) continue;
        std::string one = barOf(p, f, bar);
        for (const Hit& h : hits(one)) {
            Chord c = chordAt(bar, h.pos);
            int rootMidi = scaleMidi(c.degree);
            int shift = floorDiv(rootMidi - lowMidi, 12) * 12;
            int offset = 0;
            switch (std::toupper(static_cast<unsigned char>(h.c))) {
                case 'T':
                    offset = scaleMidi(c.degree + 2) - rootMidi;
                    break;
                case 'F':
                    offset = scaleMidi(c.degree + 4) - rootMidi;
                    break;
                case 'O':
                    offset = 12;
                    break;
                default:
                    break;
            }
            double vel = humanize(velocity * (std::isupper(static_cast<unsigned char>(h.c)) ? 1.0 : 0.7));
            add({v, static_cast<double>(rootMidi - shift + offset), h.len * stepSeconds() * gate, vel},
                bar * stepsPerBar() + h.pos);
        }
    }
}

void Song::comp(Voice v, CompStyle style, std::string_view pat, int centerMidi, double velocity, double gate,
                std::string_view mask) {
    std::string p = pattern(pat, 0);
    int arp = 0;
    for (int bar = 0; bar < bars(); ++bar) {
        if (!active(mask, bar)) continue;
        std::string one = barOf(p, {}, bar);
        for (const Hit& h : hits(one)) {
            Chord c = chordAt(bar, h.pos);
            std::vector<int> tones;
            for (int d : chordTones(c)) {
                int m = scaleMidi(d);
                m -= floorDiv(m - (centerMidi - 6), 12) * 12;  // into [center-6, center+6)
                tones.push_back(m);
            }
            std::sort(tones.begin(), tones.end());
            double vel = humanize(velocity * hitVelocity(h.c));
            double hold = h.len * stepSeconds() * gate;
            if (style == CompStyle::Block) {
                double each = vel / std::sqrt(static_cast<double>(tones.size()));
                for (int m : tones) add({v, static_cast<double>(m), hold, each}, bar * stepsPerBar() + h.pos);
            } else {
                // up and down through the chord and its octave
                std::vector<int> cycle = tones;
                cycle.push_back(tones.front() + 12);
                for (int k = static_cast<int>(tones.size()) - 1; k > 0; --k)
                    cycle.push_back(tones[static_cast<std::size_t>(k)]);
                int m = cycle[static_cast<std::size_t>(arp++ % static_cast<int>(cycle.size()))];
                add({v, static_cast<double>(m), hold, vel}, bar * stepsPerBar() + h.pos);
            }
        }
    }
}

void Song::drum(Voice v, std::string_view pat, std::string_view fill, double midi, double velocity,
                std::string_view mask) {
    std::string p = pattern(pat, 0);
    std::string f = fill.empty() ? std::string() : pattern(fill, 1);
    for (int bar = 0; bar < bars(); ++bar) {
        if (!active(mask, bar)) continue;
        std::string one = barOf(p, f, bar);
        for (const Hit& h : hits(one))
            add({v, midi, h.len * stepSeconds(), humanize(velocity * hitVelocity(h.c))}, bar * stepsPerBar() + h.pos);
    }
}

void Song::hit(Voice v, double step, double midi, double velocity, double holdSteps, double param) {
    add({v, midi, holdSteps * stepSeconds(), velocity, param}, step);
}

// ---------------------------------------------------------------- render

std::string Song::score(Voice v) const {
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    static const char* numerals[] = {"i", "ii", "iii", "iv", "v", "vi", "vii"};
    std::vector<Event> list;
    for (const Event& e : events_)
        if (e.note.voice == v) list.push_back(e);
    std::stable_sort(list.begin(), list.end(), [](const Event& a, const Event& b) { return a.step < b.step; });
    std::ostringstream out;
    int lastBar = -1;
    for (const Event& e : list) {
        int bar = static_cast<int>(std::floor(e.step / stepsPerBar()));
        if (bar != lastBar) {
            Chord c = chordAt(bar, 0);
            out << (lastBar < 0 ? "" : "\n") << "bar " << bar + 1 << " [" << numerals[c.degree] << "]";
            lastBar = bar;
        }
        int m = static_cast<int>(std::lround(e.note.midi));
        out << ' ' << names[floorMod(m, 12)] << floorDiv(m, 12) - 1 << '/'
            << std::lround(e.note.hold / stepSeconds() * 10) / 10.0;
    }
    out << '\n';
    return out.str();
}

RenderedSong Song::render() const {
    RenderedSong r;
    const std::size_t loop = loopSamples();
    Buffer dry(loop, 0.0), wet(loop, 0.0);
    Rng rng = Rng::fromName(name_ + "/render");
    for (const Event& e : events_) {
        auto vi = static_cast<std::size_t>(e.note.voice);
        double g = gain_[vi], s = send_[vi];
        if (g == 0.0) continue;
        Buffer b = renderNote(e.note, rng);
        std::size_t len = b.size();
        while (len > 0 && std::fabs(b[len - 1]) < 1e-6) --len;  // skip the inaudible end of the tail
        std::size_t at = stepToSample(e.step);
        double energy = 0.0;
        for (std::size_t i = 0; i < len; at = 0) {
            // up to the loop end, then the rest of the tail wraps onto the loop start
            std::size_t run = std::min(len - i, loop - at);
            for (std::size_t k = 0; k < run; ++k) {
                double x = g * b[i + k];
                dry[at + k] += x;
                wet[at + k] += s * x;
                energy += x * x;
            }
            i += run;
        }
        r.stats[vi].energy += energy;
        r.stats[vi].notes += 1;
    }
    r.dry = std::move(dry);
    r.wet = std::move(wet);
    return r;
}

}  // namespace gk
