// Gesture Kitchen sound synthesiser: the feedback sounds.
#include "feedback.hpp"

#include <array>

#include "master.hpp"
#include "voices.hpp"

namespace gk {
namespace {

double t(std::size_t i) { return static_cast<double>(i) / kRate; }

// A decaying sine from `start`, its pitch gliding by `glide` (ratio per second, 0: none).
void ring(Buffer& out, std::size_t start, double hz, double amp, double tau, double glide = 0.0) {
    double phase = 0.0;
    for (std::size_t i = 0; start + i < out.size(); ++i) {
        double tt = t(i);
        if (tt > 7.0 * tau) break;
        phase += hz * (1.0 + glide * tt) / kRate;
        double attack = tt < 0.001 ? tt / 0.001 : 1.0;
        out[start + i] += amp * attack * std::exp(-tt / tau) * std::sin(kTwoPi * phase);
    }
}

// A note of one of the instruments mixed in at `at` seconds.
void note(Buffer& out, Rng& rng, Voice v, double at, double midi, double hold, double velocity) {
    Buffer n = renderNote({v, midi, hold, velocity, 0.0}, rng);
    std::size_t start = secondsToSamples(at);
    for (std::size_t i = 0; i < n.size() && start + i < out.size(); ++i) out[start + i] += n[i];
}

Buffer finish(Buffer out, double fadeIn, double fadeOut) {
    removeDc(out);
    fadeEdges(out, fadeIn, fadeOut);
    normalisePeak(out, kEffectPeakDb);
    return out;
}

struct Mode {
    double hz, amp, tau;
};

// A short knock: two ringing modes and a burst of bright noise.
Buffer knock(const char* name, double seconds, std::array<Mode, 2> modes, double noiseHz, double noiseAmp,
             double noiseTau) {
    Rng rng = Rng::fromName(name);
    Buffer out(secondsToSamples(seconds), 0.0);
    for (const Mode& m : modes) ring(out, 0, m.hz, m.amp, m.tau);
    OnePole hp(noiseHz);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] += noiseAmp * std::exp(-t(i) / noiseTau) * hp.highpass(rng.bipolar());
    return finish(out, 0.0003, 0.01);
}

// Noise through a band-pass that moves: `at(x)` gives its centre, Q and the
// level at x, the part of the sound gone (0 to 1).
struct Sweep {
    double hz, q, level;
};
template <typename At>
Buffer sweptNoise(Rng& rng, double seconds, At&& at) {
    const std::size_t n = secondsToSamples(seconds);
    Buffer out(n, 0.0);
    Biquad bp;
    for (std::size_t i = 0; i < n; ++i) {
        const Sweep s = at(t(i) / seconds);
        if (i % 16 == 0) bp.bandpass(s.hz, s.q);
        out[i] += s.level * bp.process(rng.bipolar());
    }
    return out;
}

}  // namespace

Buffer renderTick() { return knock("tick", 0.06, {{{1850.0, 1.0, 0.008}, {2900.0, 0.4, 0.005}}}, 3000.0, 0.4, 0.001); }

Buffer renderSnip() {
    Rng rng = Rng::fromName("snip");
    Buffer out(secondsToSamples(0.14), 0.0);
    ring(out, 0, 520.0, 0.6, 0.02, -2.0);
    ring(out, 0, 4200.0, 0.25, 0.006);
    Biquad bp;
    bp.bandpass(3500.0, 1.2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double tt = t(i);
        out[i] += 0.9 * std::exp(-tt / 0.012) * bp.process(rng.bipolar());
    }
    return finish(out, 0.0005, 0.03);
}

Buffer renderSwirl() {
    Rng rng = Rng::fromName("swirl");
    // A swish whose pitch rises as the ladle goes round.
    Buffer out = sweptNoise(rng, 0.3, [](double x) {
        const double env = std::sin(3.14159265358979 * std::min(1.0, x / 0.8));
        return Sweep{700.0 + 1400.0 * x, 2.5, 0.8 * env * env};
    });
    // The ladle touches the pot's rim at the end of the turn.
    std::size_t clink = secondsToSamples(0.2);
    ring(out, clink, 2350.0, 0.35, 0.03);
    ring(out, clink, 3720.0, 0.2, 0.02);
    return finish(out, 0.002, 0.04);
}

Buffer renderSizzle() {
    Rng rng = Rng::fromName("sizzle");
    const std::size_t n = secondsToSamples(0.5);
    Buffer noise(n), crackle(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) noise[i] = rng.bipolar();
    Biquad hp, lp;
    hp.highpass(2800.0, 0.7);
    lp.lowpass(9000.0, 0.7);
    Buffer hiss = processPeriodic(noise, [&](double x) { return lp.process(hp.process(x)); });
    OnePole flutterLp(25.0);
    Buffer flutter = processPeriodic(noise, [&](double x) { return flutterLp.lowpass(x); });
    double hissRms = std::max(rms(hiss), 1e-9), flutterRms = std::max(rms(flutter), 1e-9);
    // Crackles: tiny bursts of oil spitting, spread round the loop.
    OnePole popHp(4000.0);
    for (int c = 0; c < 22; ++c) {
        auto at = static_cast<std::size_t>(rng.uniform() * static_cast<double>(n));
        double amp = rng.uniform(0.3, 1.0);
        for (std::size_t i = 0; i < 90; ++i)
            crackle[(at + i) % n] += amp * std::exp(-t(i) / 0.0012) * popHp.highpass(rng.bipolar());
    }
    Buffer out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        double am = std::clamp(1.0 + 0.5 * flutter[i] / flutterRms, 0.3, 1.8);
        out[i] = 0.25 * am * hiss[i] / hissRms + 0.6 * crackle[i];
    }
    removeDc(out);
    normalisePeak(out, kEffectPeakDb);
    return out;
}

Buffer renderPop() {
    Buffer out(secondsToSamples(0.16), 0.0);
    // A bubble of air closing: a low sine that jumps up in pitch as it dies.
    ring(out, 0, 240.0, 1.0, 0.03, 9.0);
    ring(out, 0, 480.0, 0.3, 0.015, 9.0);
    return finish(out, 0.001, 0.03);
}

Buffer renderBonk() {
    Rng rng = Rng::fromName("bonk");
    Buffer out(secondsToSamples(0.28), 0.0);
    // Two dull wooden knocks, the second a minor third lower: "uh-oh".
    ring(out, 0, 330.0, 0.9, 0.035);
    ring(out, 0, 660.0, 0.2, 0.015);
    const std::size_t second = secondsToSamples(0.11);
    ring(out, second, 277.0, 1.0, 0.05);
    ring(out, second, 554.0, 0.2, 0.02);
    OnePole hp(1200.0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double e = std::exp(-t(i) / 0.004) + (i >= second ? std::exp(-t(i - second) / 0.004) : 0.0);
        out[i] += 0.25 * e * hp.highpass(rng.bipolar());
    }
    return finish(out, 0.0005, 0.03);
}

Buffer renderDing() {
    Buffer out(secondsToSamples(0.6), 0.0);
    // A small bell on E6 with its bright partials dying first.
    ring(out, 0, 1318.5, 0.8, 0.16);
    ring(out, 0, 2637.0, 0.3, 0.07);
    ring(out, 0, 3560.0, 0.15, 0.04);
    ring(out, 0, 659.3, 0.25, 0.2);
    return finish(out, 0.0005, 0.05);
}

Buffer renderTrickle() {
    Rng rng = Rng::fromName("trickle");
    // The air above the liquid shortens: the resonance rises and sharpens.
    Buffer out = sweptNoise(rng, 0.5, [](double x) {
        return Sweep{600.0 * std::pow(3.0, x), 4.0 + 4.0 * x,
                     std::min(1.0, x / 0.1) * std::clamp((1.0 - x) / 0.3, 0.0, 1.0)};
    });
    for (int d = 0; d < 8; ++d)
        ring(out, secondsToSamples(rng.uniform(0.03, 0.35)), rng.uniform(1400.0, 2600.0), 0.08, 0.006, 30.0);
    return finish(out, 0.002, 0.03);
}

Buffer renderClick() {
    return knock("click", 0.05, {{{1300.0, 0.8, 0.006}, {650.0, 0.4, 0.008}}}, 1500.0, 0.3, 0.0008);
}

Buffer renderFanfare() {
    Rng rng = Rng::fromName("fanfare");
    Buffer out(secondsToSamples(1.3), 0.0);
    // G major, rising: G4 B4 D5, then G5 held with the chord under it.
    const double steps[] = {67, 71, 74};
    for (int k = 0; k < 3; ++k) {
        note(out, rng, Voice::Lead, 0.11 * k, steps[k], 0.09, 0.8);
        note(out, rng, Voice::Mallet, 0.11 * k, steps[k] + 12, 0.1, 0.5);
    }
    note(out, rng, Voice::Lead, 0.33, 79, 0.55, 1.0);
    for (double m : {67.0, 71.0, 74.0}) note(out, rng, Voice::EPiano, 0.33, m, 0.55, 0.5);
    note(out, rng, Voice::Bell, 0.33, 91, 0.3, 0.5);
    note(out, rng, Voice::Ching, 0.33, 84, 0.4, 0.4);
    return finish(out, 0.001, 0.25);
}

Buffer renderSparkle() {
    Rng rng = Rng::fromName("sparkle");
    Buffer out(secondsToSamples(1.7), 0.0);
    // It rings after the fanfare's held note has begun, so the two play as one:
    // bells climbing G6 B6 D7 G7, a mallet doubling them, and a last ching.
    const double steps[] = {91, 95, 98, 103};
    for (int k = 0; k < 4; ++k) {
        note(out, rng, Voice::Bell, 0.6 + 0.09 * k, steps[k], k == 3 ? 0.45 : 0.12, 0.55);
        note(out, rng, Voice::Mallet, 0.6 + 0.09 * k, steps[k] - 12, 0.1, 0.35);
    }
    note(out, rng, Voice::Ching, 0.87, 96, 0.5, 0.35);
    return finish(out, 0.001, 0.3);
}

Buffer renderFall() {
    Rng rng = Rng::fromName("fall");
    Buffer out(secondsToSamples(1.1), 0.0);
    // A gentle descending phrase on the bamboo flute over a soft low note.
    const double steps[] = {72, 69, 67, 64};
    for (int k = 0; k < 4; ++k) note(out, rng, Voice::Flute, 0.17 * k, steps[k], k == 3 ? 0.35 : 0.14, 0.6);
    note(out, rng, Voice::Pad, 0.0, 52, 0.7, 0.35);
    return finish(out, 0.002, 0.3);
}

}  // namespace gk
