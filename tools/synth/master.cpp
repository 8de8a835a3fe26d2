// Gesture Kitchen sound synthesiser: mastering (reverb, loudness, peak limiting).
#include "master.hpp"

#include <array>
#include <deque>

namespace gk {
namespace {

// A small mono Schroeder/Moorer reverb: eight damped feedback combs into four all-passes.
class Reverb {
public:
    Reverb(double room, double damp) : room_(room), damp_(damp) {
        constexpr std::array<std::size_t, 8> combLengths{558, 594, 638, 678, 711, 745, 778, 808};
        constexpr std::array<std::size_t, 4> allpassLengths{278, 220, 170, 112};
        for (std::size_t i = 0; i < combs_.size(); ++i) combs_[i].line.assign(combLengths[i], 0.0);
        for (std::size_t i = 0; i < allpasses_.size(); ++i) allpasses_[i].line.assign(allpassLengths[i], 0.0);
    }
    double process(double x) {
        double in = 0.03 * x;
        double sum = 0.0;
        for (Comb& c : combs_) {
            double y = c.line[c.pos];
            c.store = y * (1.0 - damp_) + c.store * damp_;
            c.line[c.pos] = in + c.store * room_;
            if (++c.pos == c.line.size()) c.pos = 0;
            sum += y;
        }
        for (Allpass& a : allpasses_) {
            double b = a.line[a.pos];
            a.line[a.pos] = sum + 0.5 * b;
            if (++a.pos == a.line.size()) a.pos = 0;
            sum = b - sum;
        }
        return sum;
    }

private:
    struct Comb {
        std::vector<double> line;
        std::size_t pos = 0;
        double store = 0.0;
    };
    struct Allpass {
        std::vector<double> line;
        std::size_t pos = 0;
    };
    double room_, damp_;
    std::array<Comb, 8> combs_;
    std::array<Allpass, 4> allpasses_;
};

// Gain curve that keeps |x| * gain <= ceiling everywhere: a sliding minimum over +-w samples
// followed by a moving average of the same half-width (so the average never exceeds the
// required gain at a peak). Indices wrap, as the signal is a loop.
std::vector<double> limiterGain(const Buffer& x, double ceiling, std::size_t w) {
    const std::size_t n = x.size();
    std::vector<double> need(n);
    for (std::size_t i = 0; i < n; ++i) {
        double a = std::fabs(x[i]);
        need[i] = a > ceiling ? ceiling / a : 1.0;
    }
    auto at = [&](long long i) {
        return need[static_cast<std::size_t>(((i % static_cast<long long>(n)) + static_cast<long long>(n)) %
                                             static_cast<long long>(n))];
    };
    const auto W = static_cast<long long>(w);
    std::vector<double> held(n);
    std::deque<std::pair<long long, double>> window;  // increasing values
    for (long long j = -W; j < static_cast<long long>(n) + W; ++j) {
        double v = at(j);
        while (!window.empty() && window.back().second >= v) window.pop_back();
        window.emplace_back(j, v);
        long long centre = j - W;
        if (centre < 0) continue;
        while (window.front().first < centre - W) window.pop_front();
        held[static_cast<std::size_t>(centre)] = window.front().second;
    }
    // moving average over [i - w, i + w], wrapping
    std::vector<double> out(n);
    double sum = 0.0;
    auto heldAt = [&](long long i) {
        return held[static_cast<std::size_t>(((i % static_cast<long long>(n)) + static_cast<long long>(n)) %
                                             static_cast<long long>(n))];
    };
    for (long long j = -W; j <= W; ++j) sum += heldAt(j);
    const double len = static_cast<double>(2 * W + 1);
    for (long long i = 0; i < static_cast<long long>(n); ++i) {
        out[static_cast<std::size_t>(i)] = sum / len;
        sum += heldAt(i + W + 1) - heldAt(i - W);
    }
    return out;
}

}  // namespace

double rms(const Buffer& b) {
    double s = 0.0;
    for (double x : b) s += x * x;
    return b.empty() ? 0.0 : std::sqrt(s / static_cast<double>(b.size()));
}

double peak(const Buffer& b) {
    double p = 0.0;
    for (double x : b) p = std::max(p, std::fabs(x));
    return p;
}

void removeDc(Buffer& b) {
    if (b.empty()) return;
    double mean = 0.0;
    for (double x : b) mean += x;
    mean /= static_cast<double>(b.size());
    for (double& x : b) x -= mean;
}

void normaliseLoop(Buffer& b, double rmsDb, double ceilingDb) {
    const double target = dbToGain(rmsDb);
    const double ceiling = dbToGain(ceilingDb);
    const Buffer source = b;
    double gain = target / std::max(rms(source), 1e-12);
    for (int iteration = 0; iteration < 6; ++iteration) {
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = gain * source[i];
        std::vector<double> g = limiterGain(b, ceiling, secondsToSamples(0.008));
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::clamp(b[i] * g[i], -ceiling, ceiling);
        double now = rms(b);
        if (std::fabs(gainToDb(now / target)) < 0.01) break;
        gain *= target / now;
    }
}

void normalisePeak(Buffer& b, double peakDb) {
    double p = peak(b);
    if (p <= 0.0) return;
    double g = dbToGain(peakDb) / p;
    for (double& x : b) x *= g;
}

Buffer masterLoop(const RenderedSong& song, const MasterSettings& s) {
    Reverb reverb(s.room, s.damp);
    Buffer wet = processPeriodic(song.wet, [&](double x) { return reverb.process(x); });
    Buffer mix(song.dry.size());
    for (std::size_t i = 0; i < mix.size(); ++i) mix[i] = song.dry[i] + s.reverbLevel * wet[i];
    Biquad lp;
    lp.lowpass(s.lowpassHz, 0.6);
    Biquad hp;
    hp.highpass(30.0, 0.7);  // clears sub-bass rumble and any drift
    mix = processPeriodic(mix, [&](double x) { return hp.process(lp.process(x)); });
    removeDc(mix);
    normaliseLoop(mix, kMusicRmsDb, kCeilingDb);
    return mix;
}

}  // namespace gk
