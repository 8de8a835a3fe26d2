// Gesture Kitchen sound synthesiser: kitchen sound effects.
#include "effects.hpp"

#include "master.hpp"

namespace gk {
namespace {

double t(std::size_t i) { return static_cast<double>(i) / kRate; }

// A decaying sine whose pitch starts `bend` higher and settles quickly.
void addMode(Buffer& out, std::size_t start, double hz, double amp, double tau, double bend = 0.0, double chirp = 0.0,
             bool wrap = false) {
    double phase = 0.0;
    std::size_t len = secondsToSamples(6.0 * tau);
    for (std::size_t i = 0; i < len; ++i) {
        std::size_t at = start + i;
        if (at >= out.size()) {
            if (!wrap) break;
            at %= out.size();
        }
        double tt = t(i);
        double f = hz * (1.0 + bend * std::exp(-tt / 0.004)) * (1.0 + chirp * tt);
        phase += f / kRate;
        double attack = tt < 0.0005 ? tt / 0.0005 : 1.0;
        out[at] += amp * attack * std::exp(-tt / tau) * std::sin(kTwoPi * phase);
    }
}

}  // namespace

Buffer renderChop() {
    Rng rng = Rng::fromName("chop");
    Buffer out(secondsToSamples(0.25), 0.0);
    // The board: a few low wooden modes with a tiny pitch drop on impact.
    addMode(out, 0, 165.0, 1.0, 0.045, 0.06);
    addMode(out, 0, 395.0, 0.7, 0.030, 0.06);
    addMode(out, 0, 760.0, 0.5, 0.020, 0.05);
    addMode(out, 0, 1320.0, 0.3, 0.012, 0.04);
    addMode(out, 0, 2100.0, 0.15, 0.008);
    // The blade: a crisp burst of bright noise and a faint metallic tick.
    addMode(out, 0, 3400.0, 0.22, 0.006);
    addMode(out, 0, 5100.0, 0.12, 0.004);
    OnePole hp(2500.0), lp(900.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        double n = rng.bipolar();
        out[i] += 0.9 * std::exp(-tt / 0.0015) * hp.highpass(n);
        out[i] += 0.5 * std::exp(-tt / 0.015) * lp.lowpass(n);
    }
    // The knife settles on the board a moment later.
    std::size_t bounce = secondsToSamples(0.032);
    addMode(out, bounce, 395.0, 0.12, 0.015);
    addMode(out, bounce, 760.0, 0.1, 0.01);
    removeDc(out);
    fadeEdges(out, 0.0005, 0.03);
    normalisePeak(out, kEffectPeakDb);
    return out;
}

Buffer renderBoil() {
    Rng rng = Rng::fromName("boil");
    const std::size_t n = secondsToSamples(2.5);
    Buffer noise(n), slow(n), fast(n);
    for (std::size_t i = 0; i < n; ++i) noise[i] = rng.bipolar();
    for (std::size_t i = 0; i < n; ++i) slow[i] = rng.bipolar();
    for (std::size_t i = 0; i < n; ++i) fast[i] = rng.bipolar();

    // Low rumble of the pot and the flame, slowly swelling.
    Biquad rumbleLp;
    rumbleLp.lowpass(140.0, 0.7);
    Buffer rumble = processPeriodic(noise, [&](double x) { return rumbleLp.process(x); });
    OnePole slowLp(2.5);
    Buffer swellEnv = processPeriodic(slow, [&](double x) { return slowLp.lowpass(x); });
    // A sputtering simmer in the mid range.
    Biquad simmerBp;
    simmerBp.bandpass(600.0, 0.8);
    Buffer simmer = processPeriodic(noise, [&](double x) { return simmerBp.process(x); });
    OnePole fastLp(18.0);
    Buffer sputter = processPeriodic(fast, [&](double x) { return fastLp.lowpass(x); });

    double rumbleRms = std::max(rms(rumble), 1e-9), swellRms = std::max(rms(swellEnv), 1e-9);
    double simmerRms = std::max(rms(simmer), 1e-9), sputterRms = std::max(rms(sputter), 1e-9);
    Buffer out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double sw = 1.0 + 0.35 * std::clamp(swellEnv[i] / swellRms, -2.0, 2.0);
        double sp = std::clamp(0.6 + 0.4 * sputter[i] / sputterRms, 0.0, 1.8);
        out[i] = 0.12 * sw * rumble[i] / rumbleRms + 0.02 * sp * simmer[i] / simmerRms;
    }

    // Bubbles: short upward chirps (a bubble rings as it rises), in little clusters.
    const int clusters = 24;
    for (int c = 0; c < clusters; ++c) {
        auto at = static_cast<std::size_t>(rng.uniform() * static_cast<double>(n));
        int count = 1 + rng.below(4);
        for (int b = 0; b < count; ++b) {
            double f0 = std::exp(rng.uniform(std::log(260.0), std::log(1100.0)));
            double amp = rng.uniform(0.25, 1.0) * (f0 < 500.0 ? 1.0 : 0.7);
            double tau = std::clamp(6.0 / f0, 0.005, 0.03);
            addMode(out, at, f0, amp, tau, 0.0, 0.1 / tau, true);
            at = (at + secondsToSamples(rng.uniform(0.008, 0.045))) % n;
        }
    }
    // Pops as bubbles break the surface.
    OnePole popHp(2000.0);
    for (int p = 0; p < 15; ++p) {
        auto at = static_cast<std::size_t>(rng.uniform() * static_cast<double>(n));
        double amp = rng.uniform(0.1, 0.3);
        for (std::size_t i = 0; i < 60; ++i)
            out[(at + i) % n] += amp * std::exp(-t(i) / 0.0015) * popHp.highpass(rng.bipolar());
    }
    Biquad hp;
    hp.highpass(40.0, 0.7);
    out = processPeriodic(out, [&](double x) { return hp.process(x); });
    removeDc(out);
    normalisePeak(out, kEffectPeakDb);
    return out;
}

Buffer renderPour() {
    Rng rng = Rng::fromName("pour");
    const std::size_t n = secondsToSamples(2.0);
    const double length = static_cast<double>(n) / kRate;
    Buffer out(n, 0.0);
    Biquad body, overtone;
    OnePole gurgleLp(12.0), splashLp(2500.0), flutterLp(30.0);
    double gurgle = 0.0, flutter = 0.0;
    // Warm up the slow modulators so the start sounds like the rest.
    for (int i = 0; i < 4000; ++i) {
        gurgle = gurgleLp.lowpass(rng.bipolar());
        flutter = flutterLp.lowpass(rng.bipolar());
    }
    for (std::size_t i = 0; i < n; ++i) {
        double tt = t(i);
        double x = tt / length;
        if (i % 16 == 0) {
            // The air column above the liquid shortens: resonance rises and sharpens.
            double fc = 350.0 * std::pow(4.5, x);
            double q = 3.0 + 7.0 * x;
            body.bandpass(fc, q);
            overtone.bandpass(2.2 * fc, q);
        }
        gurgle = gurgleLp.lowpass(rng.bipolar());
        flutter = flutterLp.lowpass(rng.bipolar());
        double src = rng.bipolar();
        double am = std::clamp(1.0 + 6.0 * gurgle, 0.4, 1.6);
        double y = am * (body.process(src) + 0.35 * overtone.process(src));
        y += 0.15 * std::clamp(1.0 + 8.0 * flutter, 0.0, 2.0) * splashLp.lowpass(src);
        double env = std::min(1.0, tt / 0.08);
        env = env * env * (3.0 - 2.0 * env);
        double tail = std::clamp((length - tt) / 0.3, 0.0, 1.0);
        out[i] = y * env * tail * tail;
    }
    // Droplets and splashes.
    for (int d = 0; d < 25; ++d) {
        double at = rng.uniform(0.05, length - 0.35);
        double f = rng.uniform(1500.0, 3500.0);
        addMode(out, secondsToSamples(at), f, rng.uniform(0.05, 0.15), 0.004, 0.0, 40.0);
    }
    removeDc(out);
    fadeEdges(out, 0.002, 0.02);
    normalisePeak(out, kEffectPeakDb);
    return out;
}

}  // namespace gk
