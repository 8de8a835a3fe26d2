// gk-synth: renders Gesture Kitchen's music as Ogg Vorbis loops and its sound effects as
// 16-bit mono WAV files.
//
//   gk-synth OUTDIR          render every sound into OUTDIR
//   gk-synth --check OUTDIR  render again in memory and verify the files in OUTDIR
//   gk-synth --stats         print the level of every instrument in every track
//   gk-synth --score TRACK VOICE   list the notes one instrument plays in a track
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "effects.hpp"
#include "feedback.hpp"
#include "master.hpp"
#include "ogg.hpp"
#include "tracks.hpp"
#include "wav.hpp"

namespace {

using namespace gk;

struct Sound {
    std::string file;
    std::vector<std::int16_t> pcm;
    bool music = false;
    bool loops = false;
    double minSeconds = 0, maxSeconds = 0;
};

Sound renderMusic(const TrackInfo& t, bool stats) {
    auto t0 = std::chrono::steady_clock::now();
    Song song = t.compose();
    RenderedSong r = song.render();
    auto t1 = std::chrono::steady_clock::now();
    Sound s{t.file, quantise(masterLoop(r, song.master)), true, true, 30.0, 180.0};
    if (stats) {
        std::printf("%s: %s (%d bars, %.2f s)\n", t.file.c_str(), t.mood.c_str(), song.bars(),
                    static_cast<double>(song.loopSamples()) / kRate);
        for (std::size_t v = 0; v < r.stats.size(); ++v)
            if (r.stats[v].notes > 0)
                std::printf("  %-10s %5d notes  %7.1f dB\n", voiceName(static_cast<Voice>(v)), r.stats[v].notes,
                            gainToDb(std::sqrt(r.stats[v].energy / static_cast<double>(song.loopSamples()))));
        std::printf("  arranged and played in %.2f s, mastered in %.2f s\n",
                    std::chrono::duration<double>(t1 - t0).count(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    }
    return s;
}

// Every sound is independent (own random stream, no shared state), so they render in parallel
// and come out identical to a sequential run.
std::vector<Sound> renderAll(bool stats) {
    std::vector<std::function<Sound()>> jobs;
    for (const TrackInfo& t : musicTracks()) jobs.emplace_back([&t, stats] { return renderMusic(t, stats); });
    jobs.emplace_back([] { return Sound{"chop.wav", quantise(renderChop()), false, false, 0.2, 0.35}; });
    jobs.emplace_back([] { return Sound{"boil.wav", quantise(renderBoil()), false, true, 2.0, 3.0}; });
    jobs.emplace_back([] { return Sound{"pour.wav", quantise(renderPour()), false, false, 1.5, 2.5}; });
    // The feedback sounds: file, renderer, loops, shortest and longest length.
    struct Feedback {
        const char* file;
        Buffer (*render)();
        bool loops;
        double minSeconds, maxSeconds;
    };
    static const Feedback feedback[] = {
        {"fb_tick.wav", renderTick, false, 0.03, 0.1},   {"fb_chop.wav", renderSnip, false, 0.1, 0.2},
        {"fb_stir.wav", renderSwirl, false, 0.2, 0.4},   {"fb_sizzle.wav", renderSizzle, true, 0.4, 0.6},
        {"fb_pop.wav", renderPop, false, 0.1, 0.2},      {"fb_pour.wav", renderTrickle, false, 0.4, 0.6},
        {"fb_wrong.wav", renderBonk, false, 0.2, 0.35},  {"fb_ding.wav", renderDing, false, 0.5, 0.7},
        {"fb_click.wav", renderClick, false, 0.03, 0.1}, {"fb_win.wav", renderFanfare, false, 1.0, 1.5},
        {"fb_lose.wav", renderFall, false, 0.9, 1.3},    {"fb_best.wav", renderSparkle, false, 1.4, 1.9},
    };
    for (const Feedback& f : feedback)
        jobs.emplace_back(
            [&f] { return Sound{f.file, quantise(f.render()), false, f.loops, f.minSeconds, f.maxSeconds}; });
    std::vector<Sound> out;
    if (stats) {
        for (auto& job : jobs) out.push_back(job());
        return out;
    }
    std::vector<std::future<Sound>> pending;
    for (auto& job : jobs) pending.push_back(std::async(std::launch::async, job));
    for (auto& p : pending) out.push_back(p.get());
    return out;
}

struct Levels {
    double rmsDb, peakDb;
    double joinStep;     // from the last sample back to the first
    double typicalStep;  // 99th percentile of sample-to-sample steps
    double nearbyStep;   // largest step within 64 samples either side of the seam
};

Levels measure(const std::vector<std::int16_t>& pcm) {
    double sum = 0.0, pk = 0.0;
    std::vector<double> steps;
    steps.reserve(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        double x = pcm[i] / 32768.0;
        sum += x * x;
        pk = std::max(pk, std::fabs(x));
        if (i > 0) steps.push_back(std::fabs(x - pcm[i - 1] / 32768.0));
    }
    Levels l{};
    l.rmsDb = gainToDb(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, pcm.size()))));
    l.peakDb = gainToDb(pk);
    l.joinStep = pcm.empty() ? 0.0 : std::fabs(pcm.front() / 32768.0 - pcm.back() / 32768.0);
    for (std::size_t k = 1; k < 64 && k + 1 < pcm.size(); ++k) {
        l.nearbyStep = std::max(l.nearbyStep, std::fabs(pcm[k] - pcm[k - 1]) / 32768.0);
        l.nearbyStep = std::max(l.nearbyStep, std::fabs(pcm[pcm.size() - k] - pcm[pcm.size() - k - 1]) / 32768.0);
    }
    if (!steps.empty()) {
        auto nth = steps.begin() + static_cast<long>(steps.size() * 99 / 100);
        std::nth_element(steps.begin(), nth, steps.end());
        l.typicalStep = *nth;
    }
    return l;
}

// The lowest signal-to-noise ratio of a decoded loop against its render. Vorbis at our
// quality keeps the waveform well above this; a shifted or foreign loop falls far below.
constexpr double kMinSnrDb = 15.0;

void report(const Sound& s) {
    Levels l = measure(s.pcm);
    std::printf("  %-13s %8zu samples %7.3f s  rms %6.1f dBFS  peak %5.1f dBFS", s.file.c_str(), s.pcm.size(),
                static_cast<double>(s.pcm.size()) / kRate, l.rmsDb, l.peakDb);
    if (s.loops) std::printf("  seam step %.4f (p99 %.4f, nearby max %.4f)", l.joinStep, l.typicalStep, l.nearbyStep);
    std::printf("\n");
}

// The stream's serial number, from its name: the same render always gives the same bytes.
int streamSerial(const std::string& name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return static_cast<int>(h & 0x7fffffff);
}

// A music file: the stored loop, decoded, is the fresh render heard through the codec, and
// the player's jump from the loop's end back to its start is as smooth as its other steps.
template <class Fail>
void checkMusic(const std::filesystem::path& dir, const Sound& s, Fail& fail) {
    // the render itself, before encoding
    Levels src = measure(s.pcm);
    if (std::fabs(src.rmsDb - kMusicRmsDb) > 0.5)
        fail(s.file, "RMS " + std::to_string(src.rmsDb) + " dBFS is off target");
    if (src.peakDb > kCeilingDb + 0.01)
        fail(s.file, "peak " + std::to_string(src.peakDb) + " dBFS is above the ceiling");
    if (src.joinStep > std::max(src.typicalStep, src.nearbyStep))
        fail(s.file, "rendered loop end does not join its start");
    double seconds = static_cast<double>(s.pcm.size()) / kRate;
    if (seconds < s.minSeconds || seconds > s.maxSeconds)
        fail(s.file, "unexpected duration " + std::to_string(seconds));

    auto bytes = readBytes((dir / s.file).string());
    if (!bytes) return fail(s.file, "missing");
    if (*bytes != encodeLoop(s.pcm, kRate, streamSerial(s.file)))
        fail(s.file, "differs from a fresh render and encoding (stale or not deterministic)");
    auto ogg = decodeOgg(*bytes);
    if (!ogg) return fail(s.file, "not an Ogg Vorbis file");
    if (ogg->rate != kRate || ogg->channels != 1) fail(s.file, "not mono at 22050 Hz");
    const std::size_t n = s.pcm.size();
    if (ogg->loopStart != static_cast<long>(kLoopPad) || ogg->loopLength != static_cast<long>(n))
        return fail(s.file, "loop tags do not mark the loop");
    if (ogg->samples.size() != n + 2 * kLoopPad) return fail(s.file, "decodes to the wrong number of samples");
    std::vector<std::int16_t> loop(ogg->samples.begin() + static_cast<long>(kLoopPad),
                                   ogg->samples.begin() + static_cast<long>(kLoopPad + n));
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double d = static_cast<double>(loop[i]) - s.pcm[i];
        signal += static_cast<double>(s.pcm[i]) * s.pcm[i];
        noise += d * d;
    }
    double snrDb = 10 * std::log10(signal / std::max(noise, 1.0));
    if (snrDb < kMinSnrDb)
        fail(s.file, "decoded loop is " + std::to_string(snrDb) + " dB from the render (too lossy or shifted)");
    Levels l = measure(loop);
    if (l.joinStep > std::max(l.typicalStep, l.nearbyStep))
        fail(s.file, "decoded loop end does not join its start smoothly");
}

int check(const std::filesystem::path& dir) {
    int failures = 0;
    auto fail = [&](const std::string& file, const std::string& what) {
        std::fprintf(stderr, "gk-synth: %s: %s\n", file.c_str(), what.c_str());
        ++failures;
    };
    for (const Sound& s : renderAll(false)) {
        if (s.music) {
            checkMusic(dir, s, fail);
            continue;
        }
        auto wav = readWav((dir / s.file).string());
        if (!wav) {
            fail(s.file, "missing or not a 16-bit PCM WAV file");
            continue;
        }
        if (wav->rate != kRate || wav->channels != 1) fail(s.file, "not mono at 22050 Hz");
        if (wav->samples != s.pcm) fail(s.file, "differs from a fresh render (stale or not deterministic)");
        double seconds = static_cast<double>(wav->samples.size()) / kRate;
        if (seconds < s.minSeconds || seconds > s.maxSeconds)
            fail(s.file, "unexpected duration " + std::to_string(seconds));
        Levels l = measure(wav->samples);
        if (std::fabs(l.peakDb - kEffectPeakDb) > 0.2)
            fail(s.file, "peak " + std::to_string(l.peakDb) + " dBFS is off target");
        if (s.loops) {
            // a click would stand out from both the usual steps and those right next to the seam
            if (l.joinStep > std::max(l.typicalStep, l.nearbyStep))
                fail(s.file, "loop end does not join its start smoothly");
        } else if (std::abs(wav->samples.front()) > 328 || std::abs(wav->samples.back()) > 328) {
            fail(s.file, "does not start and end at silence");
        }
    }
    if (failures == 0) std::printf("gk-synth: all sounds check out\n");
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (args.size() == 1 && args[0] == "--stats") {
            renderAll(true);
            return 0;
        }
        if (args.size() == 2 && args[0] == "--check") return check(args[1]);
        if (args.size() == 3 && args[0] == "--score") {
            for (const TrackInfo& t : musicTracks())
                if (t.file == args[1] || t.file == args[1] + ".ogg")
                    for (std::size_t v = 0; v < static_cast<std::size_t>(Voice::Count); ++v)
                        if (args[2] == voiceName(static_cast<Voice>(v))) {
                            std::fputs(t.compose().score(static_cast<Voice>(v)).c_str(), stdout);
                            return 0;
                        }
            std::fprintf(stderr, "gk-synth: no such track or voice\n");
            return 2;
        }
        if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
            std::fprintf(stderr, "usage: gk-synth OUTDIR | --check OUTDIR | --stats | --score TRACK VOICE\n");
            return 2;
        }
        const std::filesystem::path dir = args[0];
        std::filesystem::create_directories(dir);
        auto start = std::chrono::steady_clock::now();
        std::vector<Sound> sounds = renderAll(false);
        for (const Sound& s : sounds) {
            bool ok = s.music ? writeBytes((dir / s.file).string(), encodeLoop(s.pcm, kRate, streamSerial(s.file)))
                              : writeWav((dir / s.file).string(), s.pcm);
            if (!ok) {
                std::fprintf(stderr, "gk-synth: cannot write %s\n", (dir / s.file).string().c_str());
                return 1;
            }
            report(s);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("gk-synth: rendered %zu sounds in %.2f s\n", sounds.size(), seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gk-synth: %s\n", e.what());
        return 1;
    }
}
