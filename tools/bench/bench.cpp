// gk-bench: what a frame of the game costs, beside the targets it must meet.
//
//   tools/bench.sh            (builds, then runs build/default/gk-bench)
//
// For the title, main menu and dish choice screens: the median CPU time of one
// frame of game logic, the median time to draw one frame at 1280×720 with the
// software renderer beside a bare SDL loop that draws the same textures at the
// same places with no display tree, then the cold start of the game process,
// the longest frame during screen changes, and peak memory.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render.hpp"
#include "platform/script.hpp"
#include "shell/register.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Screen {
    const char* label;
    const char* script;
};
const Screen kScreens[] = {{"title", "start\nframes 10\n"},
                           {"main menu", "start menu\nframes 10\n"},
                           {"dish choice", "start choose_menu_forone\nframes 10\n"},
                           {"fun stuff", "start funstuff_random\nframes 10\n"},
                           {"name entry", "start login\nframes 10\n"},
                           {"cook choice", "start choose_char\nframes 10\n"}};

std::string g_binDir;

const gk::AssetLibrary& assets() {
    static gk::AssetLibrary lib = [] {
        gk::AssetLibrary l;
        l.load(g_binDir + "/assets");
        return l;
    }();
    return lib;
}
const gk::ClassRegistry& classes() {
    static gk::ClassRegistry reg = [] {
        gk::ClassRegistry r;
        gk::registerGame(r);
        return r;
    }();
    return reg;
}

// A game on one screen, with a software renderer drawing into a 1280×720 surface.
struct World {
    std::ostringstream out;
    gk::ScriptRunner runner{assets(), classes(), gk::gameHooks(), out};
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sr = SDL_CreateSoftwareRenderer(surface);
    std::unique_ptr<gk::Renderer> renderer = std::make_unique<gk::Renderer>(sr, assets());

    explicit World(const std::string& script) { run(script); }
    ~World() {
        renderer.reset();
        SDL_DestroyRenderer(sr);
        SDL_FreeSurface(surface);
    }
    void run(const std::string& script) {
        std::istringstream in(script);
        std::string line, err;
        while (std::getline(in, line))
            if (!runner.line(line, err)) fprintf(stderr, "gk-bench: %s: %s\n", line.c_str(), err.c_str());
    }
    void draw() {
        renderer->drawFrame(runner.stage().root());
        SDL_RenderPresent(sr);
    }
};

void BM_Logic(benchmark::State& state, const Screen* s) {
    World w(s->script);
    for (auto _ : state) w.runner.stage().tick();
}

double threadMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Our drawing and the bare loop, measured in turns so that a busy machine
// slows both alike. Returns the medians {ours, bare} in microseconds.
std::pair<double, double> drawCosts(const Screen& s) {
    World w(s.script);
    w.draw();  // the pictures are rasterised once, as in play
    std::vector<gk::DrawCall> calls;
    w.renderer->record(&calls);
    w.draw();
    w.renderer->record(nullptr);
    std::vector<double> ours, bare;
    for (int i = 0; i < 301; ++i) {
        double t0 = threadMicros();
        w.draw();
        double t1 = threadMicros();
        gk::replayDrawList(w.sr, calls);
        SDL_RenderPresent(w.sr);
        double t2 = threadMicros();
        ours.push_back(t1 - t0);
        bare.push_back(t2 - t1);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(ours), median(bare)};
}

// Keeps the medians; prints nothing itself.
class Collect : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                median[r.run_name.function_name] = r.GetAdjustedCPUTime();  // in microseconds
    }
    std::map<std::string, double> median;
};

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Process start to the first frame drawn: the game run for one frame in an
// off-screen window, timed from outside. Returns {median ms, peak KB}.
std::pair<double, long> coldStart(const std::string& videoDriver) {
    std::string bin = g_binDir + "/gesture-kitchen";
    std::vector<double> times;
    long peak = 0;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("SDL_VIDEODRIVER=" + videoDriver);
    env.emplace_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (int i = 0; i < 7; ++i) {
        char a0[] = "gesture-kitchen", a1[] = "--frames", a2[] = "1";
        char* argv[] = {a0, a1, a2, nullptr};
        pid_t pid = 0;
        auto t0 = Clock::now();
        if (posix_spawn(&pid, bin.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {-1, -1};
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        peak = std::max(peak, ru.ru_maxrss);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, -1};
    }
    return {medianOf(times), peak};
}

// The longest frame (logic and drawing, pictures rasterised as they first
// appear) while the player goes title → main menu → dish choice → pages.
double longestScreenChange() {
    World w("start\n");
    double longest = 0;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            auto t0 = Clock::now();
            w.runner.stage().tick();
            w.draw();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    };
    w.draw();
    w.run("wait 700\nmoveto btplay\nclick\n");
    frames(5);
    w.run("moveto btmain\nclick\n");
    frames(5);
    for (int i = 0; i < 4; ++i) {
        w.run("moveto nextt\nclick\n");
        frames(10);
    }
    w.run("wait 700\nmoveto btback\nclick\n");
    frames(5);
    return longest;
}

const char* verdict(bool ok) { return ok ? "ok" : "OVER"; }

}  // namespace

int main(int argc, char** argv) {
    {
        std::error_code ec;
        auto self = std::filesystem::canonical("/proc/self/exe", ec);
        g_binDir = ec ? "." : self.parent_path().string();
    }
    SDL_Init(0);
    TTF_Init();
    benchmark::Initialize(&argc, argv);
    for (const Screen& s : kScreens) {
        using Fn = void (*)(benchmark::State&, const Screen*);
        const std::pair<const char*, Fn> kinds[] = {{"logic", BM_Logic}};
        for (auto [kind, fn] : kinds)
            benchmark::RegisterBenchmark((std::string(kind) + "/" + s.label).c_str(), fn, &s)
                ->Repetitions(9)
                ->ReportAggregatesOnly(true)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2);
    }
    Collect collect;
    benchmark::RunSpecifiedBenchmarks(&collect);

    bool allOk = true;
    printf("%-12s %22s %16s %16s %22s\n", "screen", "logic/frame (<50 us)", "draw ours", "draw bare",
           "ours/bare (<=1.25)");
    for (const Screen& s : kScreens) {
        double logic = collect.median["logic/" + std::string(s.label)];
        auto [ours, bare] = drawCosts(s);
        double ratio = bare > 0 ? ours / bare : 0;
        allOk = allOk && logic < 50 && ratio <= 1.25;
        printf("%-12s %16.2f us %-4s %13.1f us %13.1f us %16.3f %-4s\n", s.label, logic, verdict(logic < 50), ours,
               bare, ratio, verdict(ratio <= 1.25));
    }
    auto [cold, peakKb] = coldStart("offscreen");  // a GL renderer in an off-screen window
    auto [coldBare, peakBareKb] = coldStart("dummy");  // the software renderer, no graphics driver
    double change = longestScreenChange();
    struct rusage self {};
    getrusage(RUSAGE_SELF, &self);
    printf("cold start, process start to first frame drawn: %8.1f ms   (target < 300 ms)  %s\n", cold,
           verdict(cold >= 0 && cold < 300));
    printf("longest frame during screen changes:            %8.1f ms   (target < 100 ms)  %s\n", change,
           verdict(change < 100));
    printf("peak resident memory, game process:             %8.1f MB   (target < 150 MB)  %s\n", peakKb / 1024.0,
           verdict(peakKb >= 0 && peakKb < 150 * 1024));
    printf("  without a graphics driver (software renderer): %8.1f ms, %.1f MB\n", coldBare, peakBareKb / 1024.0);
    printf("peak resident memory, this benchmark:           %8.1f MB\n", self.ru_maxrss / 1024.0);
    allOk = allOk && cold >= 0 && cold < 300 && change < 100 && peakKb < 150 * 1024;
    TTF_Quit();
    SDL_Quit();
    return allOk ? 0 : 1;
}
