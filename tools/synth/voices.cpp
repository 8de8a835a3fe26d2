// Gesture Kitchen sound synthesiser: the instruments.
#include "voices.hpp"

#include <array>
#include <initializer_list>

namespace gk {
namespace {

Buffer makeBuffer(double seconds) { return Buffer(std::max<std::size_t>(1, secondsToSamples(seconds)), 0.0); }

double t(std::size_t i) { return static_cast<double>(i) / kRate; }

// A single-cycle table built from harmonic amplitudes; harmonics at or above `maxHz`
// (for the given fundamental) are left out so the tone never aliases.
class Wavetable {
public:
    static constexpr std::size_t kSize = 2048;

    Wavetable(std::initializer_list<double> harmonics, double fundamental, double maxHz = 9500.0)
        : table_(kSize + 1, 0.0) {
        std::vector<double> amps(harmonics);
        build(amps, fundamental, maxHz);
    }
    Wavetable(const std::vector<double>& amps, double fundamental, double maxHz = 9500.0) : table_(kSize + 1, 0.0) {
        build(amps, fundamental, maxHz);
    }
    // phase in cycles, any value
    double read(double phase) const {
        double p = (phase - std::floor(phase)) * kSize;
        auto i = static_cast<std::size_t>(p);
        double frac = p - static_cast<double>(i);
        return table_[i] + frac * (table_[i + 1] - table_[i]);
    }

private:
    void build(const std::vector<double>& amps, double fundamental, double maxHz) {
        for (std::size_t h = 0; h < amps.size(); ++h) {
            double n = static_cast<double>(h + 1);
            if (n * fundamental >= maxHz || amps[h] == 0.0) continue;
            for (std::size_t i = 0; i < kSize; ++i)
                table_[i] += amps[h] * std::sin(kTwoPi * n * static_cast<double>(i) / kSize);
        }
        table_[kSize] = table_[0];
    }
    std::vector<double> table_;
};

// Sum of exponentially decaying sine partials: the core of the bar and metal percussion.
struct Partial {
    double hz;
    double amp;
    double tau;  // seconds
};

void addPartials(Buffer& out, const std::vector<Partial>& parts, double startPhase = 0.0) {
    for (const Partial& p : parts) {
        if (p.hz >= 0.45 * kRate || p.amp == 0.0) continue;
        double decay = std::exp(-1.0 / (p.tau * kRate));
        double env = p.amp;
        // Rotating phasor: one complex multiply per sample instead of a sine.
        double c = std::cos(kTwoPi * p.hz / kRate), s = std::sin(kTwoPi * p.hz / kRate);
        double re = std::cos(startPhase), im = std::sin(startPhase);
        for (double& o : out) {
            o += env * im;
            double nre = re * c - im * s;
            im = re * s + im * c;
            re = nre;
            env *= decay;
            if (env < 1e-6) break;
        }
    }
}

void raisedCosineAttack(Buffer& b, double seconds) {
    std::size_t n = std::min(b.size(), secondsToSamples(seconds));
    for (std::size_t i = 0; i < n; ++i)
        b[i] *= 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(n));
}

// ---------------------------------------------------------------- pitched voices

Buffer mallet(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    double scale = std::clamp(std::pow(330.0 / f, 0.45), 0.4, 1.8);
    double bright = 0.5 + 0.5 * n.velocity;
    Buffer out = makeBuffer(5.0 * 0.55 * scale + 0.02);
    addPartials(out, {{f, 1.0, 0.55 * scale},
                      {2.0 * f, 0.08, 0.30 * scale},
                      {3.93 * f, 0.28 * bright, 0.15 * scale},
                      {9.15 * f, 0.07 * bright * bright, 0.045 * scale}});
    // Mallet thump: a short burst of soft noise.
    OnePole lp(1800.0);
    for (std::size_t i = 0; i < out.size() && i < 400; ++i)
        out[i] += 0.22 * bright * std::exp(-t(i) / 0.004) * lp.lowpass(rng.bipolar());
    raisedCosineAttack(out, 0.0012);
    for (double& x : out) x *= n.velocity;
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer karplusStrong(double f, double hold, double velocity, double t60, double brightness, Rng& rng) {
    double period = kRate / f;
    double delay = period - 0.5;  // the two-point average adds half a sample
    double ringTime = std::min(hold, 1.2 * t60);
    Buffer out = makeBuffer(ringTime + 0.3);

    std::size_t size = 1;
    while (size < static_cast<std::size_t>(period) + 4) size <<= 1;
    std::vector<double> line(size, 0.0);
    std::size_t mask = size - 1;

    // Excitation: one period of the plucked string's shape (a triangle peaking at the pluck
    // point) roughened with noise, low-passed, mean removed, scaled to a fixed RMS so every
    // note comes out equally loud.
    std::size_t excLen = static_cast<std::size_t>(period) + 1;
    std::vector<double> exc(excLen);
    OnePole lp(std::min(9000.0, f * brightness));
    const double pickAt = 0.3;
    double mean = 0.0;
    for (std::size_t i = 0; i < excLen; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(excLen);
        double shape = x < pickAt ? x / pickAt : (1.0 - x) / (1.0 - pickAt);
        exc[i] = lp.lowpass(shape + 0.4 * rng.bipolar());
        mean += exc[i];
    }
    mean /= static_cast<double>(excLen);
    double power = 0.0;
    for (double& e : exc) {
        e -= mean;
        power += e * e;
    }
    double scale = 0.5 * velocity / std::sqrt(std::max(power / static_cast<double>(excLen), 1e-12));
    for (double& e : exc) e *= scale;

    double rhoHeld = std::pow(1e-3, 1.0 / (f * t60));
    double rhoDamped = std::pow(1e-3, 1.0 / (f * 0.12));
    std::size_t holdSamples = secondsToSamples(ringTime);
    double prevRead = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double pos = static_cast<double>(i) - delay;
        double r = 0.0;
        if (pos >= 0.0) {
            auto k = static_cast<std::size_t>(pos);
            double frac = pos - static_cast<double>(k);
            r = line[k & mask] * (1.0 - frac) + line[(k + 1) & mask] * frac;
        }
        double rho = i < holdSamples ? rhoHeld : rhoDamped;
        double y = (i < excLen ? exc[i] : 0.0) + rho * 0.5 * (r + prevRead);
        prevRead = r;
        line[i & mask] = y;
        out[i] = y;
    }
    return out;
}

Buffer pluck(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    double t60 = std::clamp(2.0 * std::sqrt(262.0 / f), 0.5, 3.0);
    Buffer out = karplusStrong(f, n.hold, n.velocity, t60, 4.0 + 8.0 * n.velocity, rng);
    OnePole lp(5000.0);
    for (double& x : out) x = lp.lowpass(x);
    raisedCosineAttack(out, 0.001);
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer pluckBass(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    Buffer out = karplusStrong(f, n.hold, n.velocity, 1.4, 2.5 + 4.0 * n.velocity, rng);
    // A sine underneath gives the bass a solid fundamental.
    Envelope env({0.004, 0.4, 0.5, 0.05}, n.hold);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = 0.7 * out[i] + 0.45 * n.velocity * env.next() * sinCycles(f * t(i));
    OnePole lp(2500.0);
    for (double& x : out) x = lp.lowpass(x);
    raisedCosineAttack(out, 0.002);
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer epiano(const NoteSpec& n, Rng&) {
    double f = midiHz(n.midi);
    double scale = std::clamp(std::pow(262.0 / f, 0.5), 0.5, 1.6);
    double release = 0.12;
    Buffer out = makeBuffer(std::min(n.hold, 4.0 * scale) + 6.0 * release);
    double index0 = 0.5 + 1.4 * n.velocity;
    bool tine = 14.0 * f < 9000.0;
    Decay body(1.0, 1.6 * scale), index(index0 / kTwoPi, 0.3), tineLevel(0.12 * n.velocity, 0.015);
    double releaseLevel = 1.0, releaseStep = std::exp(-1.0 / (release * kRate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double amp = body.next() * (tt < 0.003 ? tt / 0.003 : 1.0);
        if (tt > n.hold) amp *= (releaseLevel *= releaseStep);
        double ph = f * tt;  // cycles
        double y = sinCycles(ph + (index.next() + 0.25 / kTwoPi) * sinCycles(ph));
        double tl = tineLevel.next();
        if (tine) y += tl * sinCycles(14.0 * ph);
        out[i] = 0.8 * n.velocity * amp * y;
    }
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer bell(const NoteSpec& n, Rng&) {
    double f = midiHz(n.midi);
    double scale = std::clamp(std::pow(523.0 / f, 0.5), 0.5, 1.6);
    double decay = 1.1 * scale;
    Buffer out = makeBuffer(5.0 * decay);
    double ratio = 3.5;
    double index0 = std::min(1.6 * n.velocity, std::max(0.2, 9000.0 / (ratio * f) - 1.0));
    Decay body(1.0, decay), index(index0 / kTwoPi, 0.4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double amp = body.next() * (tt < 0.001 ? tt / 0.001 : 1.0);
        out[i] = 0.6 * n.velocity * amp * sinCycles(f * tt + index.next() * sinCycles(ratio * f * tt));
    }
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer flute(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    Adsr env{0.07, 0.3, 0.85, 0.12};
    Buffer out = makeBuffer(env.length(n.hold));
    Wavetable tone({1.0, 0.25, 0.09, 0.035}, f);
    Biquad breath;
    breath.bandpass(2.0 * f, 2.0);
    Biquad chiff;
    chiff.bandpass(std::min(3.0 * f, 8000.0), 3.0);
    double vibPhase = rng.uniform();
    double phase = 0.0;
    OnePole lp(5000.0);
    Envelope amp(env, n.hold);
    Decay scoop(0.012, 0.03), chiffLevel(0.9, 0.035);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double vibAmount = std::clamp((tt - 0.2) / 0.3, 0.0, 1.0);
        double vib = sinCycles(vibPhase + 5.2 * tt);
        phase += f * (1.0 - scoop.next()) * (1.0 + 0.0045 * vibAmount * vib) / kRate;
        double noise = rng.bipolar();
        double y = tone.read(phase) * (1.0 + 0.04 * vibAmount * vib);
        y += 0.5 * breath.process(noise);
        y += chiffLevel.next() * chiff.process(noise);
        out[i] = lp.lowpass(0.7 * n.velocity * amp.next() * y);
    }
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer pad(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    Adsr env{0.45, 1.2, 0.8, 0.5};
    Buffer out = makeBuffer(env.length(n.hold));
    Wavetable tone({1.0, 0.0, -1.0 / 9.0, 0.0, 1.0 / 25.0, 0.0, -1.0 / 49.0}, f * 1.01);
    const double detune[3] = {1.0, std::pow(2.0, 6.0 / 1200.0), std::pow(2.0, -6.0 / 1200.0)};
    const double weight[3] = {0.5, 0.3, 0.3};
    double phase[3] = {rng.uniform(), rng.uniform(), rng.uniform()};
    Envelope amp(env, n.hold);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double y = 0.0;
        for (int k = 0; k < 3; ++k) {
            phase[k] += f * detune[k] / kRate;
            y += weight[k] * tone.read(phase[k]);
        }
        out[i] = 0.6 * n.velocity * amp.next() * y;
    }
    fadeEdges(out, 0.0, 0.02);
    return out;
}

Buffer bass(const NoteSpec& n, Rng&) {
    double f = midiHz(n.midi);
    Adsr env{0.006, 0.35, 0.65, 0.06};
    Buffer out = makeBuffer(env.length(n.hold));
    Wavetable bright({1.0, 0.5, 0.3, 0.15, 0.08, 0.04}, f, 4000.0);
    Wavetable dark({1.0, 0.2, 0.05}, f, 4000.0);
    Envelope amp(env, n.hold);
    Decay brightness(1.0, 0.12);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double phase = f * t(i);
        double w = brightness.next();
        double y = w * bright.read(phase) + (1.0 - w) * dark.read(phase);
        out[i] = 0.8 * n.velocity * amp.next() * y;
    }
    raisedCosineAttack(out, 0.004);
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer lead(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    Adsr env{0.015, 0.25, 0.75, 0.09};
    Buffer out = makeBuffer(env.length(n.hold));
    std::vector<double> brightAmps, darkAmps;
    for (int h = 1; h <= 24; ++h) {
        brightAmps.push_back(std::pow(0.82, h - 1) / h);
        darkAmps.push_back(std::pow(0.5, h - 1) / h);
    }
    Wavetable bright(brightAmps, f * 1.01, 8000.0);
    Wavetable dark(darkAmps, f * 1.01, 8000.0);
    double cents = std::pow(2.0, 5.0 / 1200.0);
    double ph1 = rng.uniform(), ph2 = rng.uniform();
    double vibPhase = rng.uniform();
    Envelope amp(env, n.hold);
    Decay filter(0.55, 0.25);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double vib = 1.0 + 0.0035 * std::clamp((tt - 0.25) / 0.3, 0.0, 1.0) * sinCycles(vibPhase + 5.5 * tt);
        ph1 += f * cents * vib / kRate;
        ph2 += f / cents * vib / kRate;
        double b = (tt < 0.04 ? tt / 0.04 : 0.45 + filter.next()) * (0.5 + 0.5 * n.velocity);
        double y = 0.5 * (b * bright.read(ph1) + (1.0 - b) * dark.read(ph1)) +
                   0.5 * (b * bright.read(ph2) + (1.0 - b) * dark.read(ph2));
        out[i] = 0.7 * n.velocity * amp.next() * y;
    }
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer whistle(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    Adsr env{0.02, 0.2, 0.9, 0.05};
    Buffer out = makeBuffer(env.length(n.hold));
    Biquad breath;
    breath.bandpass(std::min(2.0 * f, 8000.0), 1.5);
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double x = std::clamp(tt / std::max(n.hold, 0.01), 0.0, 1.0);
        double glide = x * x * (3.0 - 2.0 * x);
        double hz = f * std::pow(2.0, n.param * glide / 12.0) * (1.0 + 0.008 * std::sin(kTwoPi * 6.0 * tt));
        phase += hz / kRate;
        double y = sinCycles(phase) + 0.1 * sinCycles(2.0 * phase) + 0.15 * breath.process(rng.bipolar());
        out[i] = 0.6 * n.velocity * env.at(tt, n.hold) * y;
    }
    fadeEdges(out, 0.0, 0.01);
    return out;
}

// ---------------------------------------------------------------- percussion

Buffer kick(const NoteSpec& n, Rng& rng) {
    Buffer out = makeBuffer(0.45);
    double phase = 0.0;
    OnePole lp(3000.0);
    Decay sweep(70.0, 0.035), body(1.0, 0.16), click(0.2, 0.002);
    for (std::size_t i = 0; i < out.size(); ++i) {
        phase += (48.0 + sweep.next()) / kRate;
        double y = body.next() * sinCycles(phase);
        y += click.next() * lp.lowpass(rng.bipolar());
        out[i] = n.velocity * std::tanh(1.5 * y) / std::tanh(1.5);
    }
    raisedCosineAttack(out, 0.001);
    fadeEdges(out, 0.0, 0.02);
    return out;
}

Buffer snare(const NoteSpec& n, Rng& rng) {
    Buffer out = makeBuffer(0.3);
    OnePole hp(1200.0), lp(7000.0);
    Decay low(0.5, 0.06), high(0.25, 0.04), rattle(0.7, 0.09);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double tone = low.next() * sinCycles(185.0 * tt) + high.next() * sinCycles(330.0 * tt);
        double noise = rattle.next() * lp.lowpass(hp.highpass(rng.bipolar()));
        out[i] = n.velocity * (tone + noise);
    }
    raisedCosineAttack(out, 0.001);
    fadeEdges(out, 0.0, 0.02);
    return out;
}

Buffer hat(const NoteSpec& n, Rng& rng, bool open) {
    double tau = open ? 0.18 : 0.03;
    Buffer out = makeBuffer(6.0 * tau);
    Biquad hp;
    hp.highpass(6500.0, 0.7);
    Decay level(n.velocity, tau);
    for (double& o : out) o = level.next() * hp.process(rng.bipolar());
    raisedCosineAttack(out, 0.0005);
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer cymbals(const NoteSpec& n, Rng& rng, bool open) {
    double f = midiHz(n.midi);
    const std::array<double, 5> ratio{1.0, 1.36, 1.82, 2.47, 2.93};
    const std::array<double, 5> amp{1.0, 0.6, 0.45, 0.3, 0.2};
    const std::array<double, 5> tauOpen{0.6, 0.5, 0.4, 0.3, 0.25};
    const std::array<double, 5> tauShut{0.05, 0.04, 0.035, 0.03, 0.025};
    std::vector<Partial> parts;
    for (std::size_t k = 0; k < ratio.size(); ++k) {
        double tau = open ? tauOpen[k] : tauShut[k];
        parts.push_back({f * ratio[k], amp[k], tau});
        parts.push_back({f * ratio[k] * 1.006, 0.5 * amp[k], tau});  // the second cup beats against the first
    }
    Buffer out = makeBuffer(open ? 2.5 : 0.25);
    addPartials(out, parts);
    OnePole hp(3000.0);
    for (std::size_t i = 0; i < out.size() && i < 200; ++i)
        out[i] += 0.5 * std::exp(-t(i) / 0.002) * hp.highpass(rng.bipolar());
    for (double& x : out) x *= 0.4 * n.velocity;
    raisedCosineAttack(out, 0.0005);
    fadeEdges(out, 0.0, 0.02);
    return out;
}

Buffer gong(const NoteSpec& n, Rng&) {
    double f = midiHz(n.midi);
    const std::array<double, 5> ratio{1.0, 2.0, 2.92, 4.2, 5.6};
    const std::array<double, 5> amp{1.0, 0.45, 0.3, 0.15, 0.08};
    const std::array<double, 5> tau{1.6, 1.1, 0.8, 0.5, 0.35};
    std::vector<Partial> parts;
    for (std::size_t k = 0; k < ratio.size(); ++k) {
        parts.push_back({f * ratio[k], amp[k], tau[k]});
        parts.push_back({f * ratio[k] * 1.003, 0.6 * amp[k], tau[k]});
    }
    Buffer out = makeBuffer(5.0 * tau[0]);
    addPartials(out, parts);
    for (double& x : out) x *= 0.5 * n.velocity;
    raisedCosineAttack(out, 0.006);
    fadeEdges(out, 0.0, 0.3);
    return out;
}

Buffer woodBlock(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    Buffer out = makeBuffer(0.15);
    addPartials(out, {{f, 1.0, 0.035}, {2.4 * f, 0.45, 0.015}, {4.1 * f, 0.15, 0.008}});
    OnePole lp(6000.0);
    for (std::size_t i = 0; i < out.size() && i < 60; ++i)
        out[i] += 0.3 * std::exp(-t(i) / 0.001) * lp.lowpass(rng.bipolar());
    for (double& x : out) x *= n.velocity;
    raisedCosineAttack(out, 0.0005);
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer tom(const NoteSpec& n, Rng& rng) {
    double f = midiHz(n.midi);
    Buffer out = makeBuffer(0.7);
    double p1 = 0.0, p2 = 0.0;
    OnePole lp(2000.0);
    Decay bendLevel(0.4, 0.02), head(1.0, 0.22), overtone(0.3, 0.08), slap(0.3, 0.006);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double bend = 1.0 + bendLevel.next();
        p1 += f * bend / kRate;
        p2 += 1.59 * f * bend / kRate;
        double y = head.next() * sinCycles(p1) + overtone.next() * sinCycles(p2);
        y += slap.next() * lp.lowpass(rng.bipolar());
        out[i] = n.velocity * y;
    }
    raisedCosineAttack(out, 0.001);
    fadeEdges(out, 0.0, 0.02);
    return out;
}

Buffer shaker(const NoteSpec& n, Rng& rng) {
    Buffer out = makeBuffer(0.18);
    Biquad bp;
    bp.bandpass(5500.0, 1.2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double env = tt < 0.01 ? tt / 0.01 : std::exp(-(tt - 0.01) / 0.035);
        out[i] = n.velocity * env * bp.process(rng.bipolar());
    }
    fadeEdges(out, 0.0, 0.01);
    return out;
}

Buffer swell(const NoteSpec& n, Rng& rng) {
    double hold = std::max(0.1, n.hold);
    Buffer out = makeBuffer(hold + 0.2);
    Biquad hp;
    hp.highpass(3000.0, 0.7);
    double f = midiHz(n.midi);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double env = tt < hold ? std::pow(tt / hold, 2.5) : std::exp(-(tt - hold) / 0.03);
        double roll = 1.0 + 0.35 * std::sin(kTwoPi * 14.0 * tt);
        double shimmer = 0.3 * std::sin(kTwoPi * f * tt) + 0.2 * std::sin(kTwoPi * 1.36 * f * tt);
        out[i] = 0.5 * n.velocity * env * roll * (hp.process(rng.bipolar()) + shimmer);
    }
    fadeEdges(out, 0.0, 0.02);
    return out;
}

}  // namespace

Buffer renderNote(const NoteSpec& n, Rng& rng) {
    switch (n.voice) {
        case Voice::Mallet:
            return mallet(n, rng);
        case Voice::Pluck:
            return pluck(n, rng);
        case Voice::EPiano:
            return epiano(n, rng);
        case Voice::Bell:
            return bell(n, rng);
        case Voice::Flute:
            return flute(n, rng);
        case Voice::Pad:
            return pad(n, rng);
        case Voice::Bass:
            return bass(n, rng);
        case Voice::PluckBass:
            return pluckBass(n, rng);
        case Voice::Lead:
            return lead(n, rng);
        case Voice::Whistle:
            return whistle(n, rng);
        case Voice::Kick:
            return kick(n, rng);
        case Voice::Snare:
            return snare(n, rng);
        case Voice::HatClosed:
            return hat(n, rng, false);
        case Voice::HatOpen:
            return hat(n, rng, true);
        case Voice::Ching:
            return cymbals(n, rng, true);
        case Voice::Chap:
            return cymbals(n, rng, false);
        case Voice::Gong:
            return gong(n, rng);
        case Voice::WoodBlock:
            return woodBlock(n, rng);
        case Voice::Tom:
            return tom(n, rng);
        case Voice::Shaker:
            return shaker(n, rng);
        case Voice::Swell:
            return swell(n, rng);
        case Voice::Count:
            break;
    }
    return Buffer(1, 0.0);
}

const char* voiceName(Voice v) {
    static constexpr std::array<const char*, static_cast<std::size_t>(Voice::Count)> names{
        "mallet", "pluck", "epiano",  "bell",  "flute", "pad",  "bass",      "pluckbass", "lead",   "whistle", "kick",
        "snare",  "hat",   "openhat", "ching", "chap",  "gong", "woodblock", "tom",       "shaker", "swell"};
    auto i = static_cast<std::size_t>(v);
    return i < names.size() ? names[i] : "?";
}

}  // namespace gk
