// Gesture Kitchen sound synthesiser: basic signal-processing building blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

namespace gk {

inline constexpr int kRate = 22050;
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Buffer = std::vector<double>;

inline double midiHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }
inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
inline double gainToDb(double g) { return g > 0.0 ? 20.0 * std::log10(g) : -300.0; }
inline std::size_t secondsToSamples(double s) { return s <= 0.0 ? 0 : static_cast<std::size_t>(s * kRate + 0.5); }

// xorshift64* generator: tiny, fast and identical on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) {
        // splitmix64 scrambles the seed so that similar seeds give unrelated streams.
        std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        state_ = (z ^ (z >> 31)) | 1u;
    }
    static Rng fromName(std::string_view name) {
        std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
        for (char c : name) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001B3ull;
        }
        return Rng(h);
    }
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double bipolar() { return 2.0 * uniform() - 1.0; }  // [-1, 1)
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(uniform() * n); }
    bool chance(double p) { return uniform() < p; }

private:
    std::uint64_t state_;
};

// One-pole low-pass, y += a (x - y).
class OnePole {
public:
    OnePole() = default;
    explicit OnePole(double cutoffHz) { setCutoff(cutoffHz); }
    void setCutoff(double hz) { a_ = 1.0 - std::exp(-kTwoPi * hz / kRate); }
    double lowpass(double x) { return y_ += a_ * (x - y_); }
    double highpass(double x) { return x - lowpass(x); }

private:
    double a_ = 1.0;
    double y_ = 0.0;
};

// RBJ biquad (transposed direct form II).
class Biquad {
public:
    void lowpass(double hz, double q) { design(hz, q, 0); }
    void highpass(double hz, double q) { design(hz, q, 1); }
    void bandpass(double hz, double q) { design(hz, q, 2); }  // 0 dB peak gain
    double process(double x) {
        double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    void design(double hz, double q, int kind) {
        double f = std::fmin(hz, 0.45 * kRate);
        double w = kTwoPi * f / kRate;
        double cw = std::cos(w), sw = std::sin(w);
        double alpha = sw / (2.0 * q);
        double a0 = 1.0 + alpha;
        double b0 = 0, b1 = 0, b2 = 0;
        if (kind == 0) {
            b0 = (1.0 - cw) / 2.0;
            b1 = 1.0 - cw;
            b2 = b0;
        } else if (kind == 1) {
            b0 = (1.0 + cw) / 2.0;
            b1 = -(1.0 + cw);
            b2 = b0;
        } else {
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
        }
        b0_ = b0 / a0;
        b1_ = b1 / a0;
        b2_ = b2 / a0;
        a1_ = -2.0 * cw / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

// Attack / decay / sustain / release envelope evaluated at time t (seconds) for a note held
// for `hold` seconds. Attack is linear, decay and release are exponential (time constants).
struct Adsr {
    double attack = 0.005;
    double decay = 0.2;
    double sustain = 0.7;
    double release = 0.1;

    double held(double t) const {
        if (t < attack) return t / attack;
        return sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    }
    double at(double t, double hold) const {
        if (t <= hold) return held(t);
        return held(hold) * std::exp(-(t - hold) / release);
    }
    // Length after which the release has died away (about -52 dB).
    double length(double hold) const { return hold + 6.0 * release; }
};

// The same envelope generated sample by sample with running multipliers (no exp per sample).
class Envelope {
public:
    Envelope(const Adsr& a, double hold)
        : a_(a),
          hold_(hold),
          decayStep_(std::exp(-1.0 / (a.decay * kRate))),
          releaseStep_(std::exp(-1.0 / (a.release * kRate))) {}
    double next() {
        double tt = static_cast<double>(i_++) / kRate;
        if (tt <= hold_) {
            if (tt < a_.attack) return tt / a_.attack;
            dec_ = dec_ < 0.0 ? std::exp(-(tt - a_.attack) / a_.decay) : dec_ * decayStep_;
            return a_.sustain + (1.0 - a_.sustain) * dec_;
        }
        rel_ = rel_ < 0.0 ? a_.held(hold_) * std::exp(-(tt - hold_) / a_.release) : rel_ * releaseStep_;
        return rel_;
    }

private:
    Adsr a_;
    double hold_;
    double decayStep_, releaseStep_;
    double dec_ = -1.0, rel_ = -1.0;
    std::size_t i_ = 0;
};

// Exponential decay from `start` with time constant `tau`, one multiply per sample.
class Decay {
public:
    Decay(double start, double tau) : value_(start), step_(std::exp(-1.0 / (tau * kRate))) {}
    double next() {
        double v = value_;
        value_ *= step_;
        return v;
    }

private:
    double value_, step_;
};

// Table sine with linear interpolation (error below -130 dB); the argument is in cycles.
class SineTable {
public:
    static constexpr std::size_t kSize = 4096;
    SineTable() {
        for (std::size_t i = 0; i <= kSize; ++i) table_[i] = std::sin(kTwoPi * static_cast<double>(i) / kSize);
    }
    double operator()(double cycles) const {
        double p = (cycles - std::floor(cycles)) * kSize;
        auto i = static_cast<std::size_t>(p);
        if (i >= kSize) i = kSize - 1;
        double frac = p - static_cast<double>(i);
        return table_[i] + frac * (table_[i + 1] - table_[i]);
    }

private:
    std::array<double, kSize + 1> table_{};
};
inline const SineTable sinCycles;

// Short linear fades so that every rendered note starts and ends exactly at silence.
inline void fadeEdges(Buffer& b, double inSeconds, double outSeconds) {
    std::size_t in = std::min(b.size(), secondsToSamples(inSeconds));
    std::size_t out = std::min(b.size(), secondsToSamples(outSeconds));
    for (std::size_t i = 0; i < in; ++i) b[i] *= static_cast<double>(i) / static_cast<double>(in);
    for (std::size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

}  // namespace gk
