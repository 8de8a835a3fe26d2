// gk-bench: what the game costs where players have it, beside the targets it must meet.
//
//   tools/bench.sh [--quick] [--sizes 1920x1080,...] [--renderers default,software] [--markdown FILE]
//
// The game runs in a real window (a virtual X display of each size, full
// screen) beside gk-floor, a minimal SDL program opened the same way, in the
// same run. Both write the frame log (--frame-log); the figures come from it
// and from the processes' peak memory. The game plays a scripted session that
// visits every screen, every page of the dish choice and each dish through
// its result, twice: the first pass is the first visits, the second the
// later ones. Logic per tick and the cost of a pointer move are timed on the
// same session headless, in this process.
#include <SDL.h>
#include <SDL_ttf.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/register.hpp"
#include "platform/script.hpp"
#include "shell/front_screens.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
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

double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::ceil(p / 100.0 * v.size())) - 1;
    return v[std::min(i, v.size() - 1)];
}
double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// ---------------------------------------------------------------- the session

struct Step {
    std::string line;
    std::string expect;  // the screen the line leads to ("" to not check)
};

std::vector<std::string> demoLines(const std::string& dish) {
    std::vector<std::string> out;
    std::ifstream in(assets().fullPath("demos/" + dish + ".script"));
    for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::string c;
        w >> c;
        if (c.empty() || c[0] == '#' || c == "start" || c == "seed" || c == "print" || c == "shot") continue;
        out.push_back(l);
    }
    return out;
}

// Opening a dish from its card, its demo through the result, and back to the menu.
std::vector<Step> dishSteps(const gk::DishCard& c, const std::string& dish) {
    std::vector<Step> steps;
    const gk::DishCard* card = &c;
    auto add = [&](std::string line, std::string expect = "") { steps.push_back({std::move(line), std::move(expect)}); };
        add("moveto btmain");
        add("click");
        add("frames 25", "choose_menu_forone");
        add("wait 700");
        for (int p = 2; p <= card->page; ++p) {
            add("moveto nextt");
            add("click");
            add("frames 20");
        }
        add(card->area == 0 ? "moveto hit1" : "moveto hit2");
        add("click");
        add("frames 2", dish);
        for (auto& l : demoLines(dish)) add(l);
        add("wait 1500");
        add("moveto btback");
        add("click");
        add("frames 25", "choose_menu_forone");
        add("wait 700");
        add("moveto btback");
        add("click");
        add("frames 30", "menu");
    return steps;
}

// Whether a dish's demo, played from its card, ends on its result with the way back shown.
bool demoReachesResult(const gk::DishCard& card) {
    std::ostringstream out;
    gk::ScriptRunner runner(assets(), classes(), gk::gameHooks(), out, 1);
    std::string err;
    for (const char* l : {"start", "wait 700", "moveto btplay", "click", "frames 30"})
        if (!runner.line(l, err)) return false;
    for (auto& st : dishSteps(card, card.dish))
        if (!runner.line(st.line, err)) return false;
    return true;
}

struct Session {
    std::vector<Step> steps;
    size_t secondPass = 0;         // index of the first step of the second pass
    std::vector<std::string> dishes;  // played through their result
    std::vector<std::string> skipped;  // on a card, but no screen or no demo to play it with
    int pages = 1;
};

// One pass from the main menu: the intro, every dish-choice page, then each
// dish the cards open, through its result and back.
void onePass(Session& s, const std::vector<gk::DishCard>& cards, bool quick, size_t dishesToPlay) {
    auto add = [&](std::string line, std::string expect = "") { s.steps.push_back({std::move(line), std::move(expect)}); };
    // The other screens of the main menu, there and back, where they are in the game.
    struct Other {
        const char *button, *screen, *leave;
    };
    const Other others[] = {{"btfun", "funstuff_random", "moveto btback\nclick\nframes 30"},
                            {"btvs", "vsMode", "moveto btback\nclick\nframes 30"},
                            // the name entry's buttons press by the pointer resting on them
                            {"btcook", "login", "moveto btback\nframes 110"}};
    for (const Other& o : others) {
        if (!classes().find(o.screen)) continue;
        add(std::string("moveto ") + o.button);
        add("click");
        add("frames 45", o.screen);
        add("wait 700");
        std::istringstream leave(o.leave);
        std::vector<std::string> lines;
        for (std::string l; std::getline(leave, l);) lines.push_back(l);
        for (size_t i = 0; i < lines.size(); ++i) add(lines[i], i + 1 == lines.size() ? "menu" : "");
    }
    add("moveto btintro");
    add("click");
    add("frames 45", "introoo_12");
    add("moveto btskip");
    add("click");
    add("frames 30", "menu");
    add("moveto btmain");
    add("click");
    add("frames 25", "choose_menu_forone");
    add("wait 700");
    for (int p = 2; p <= s.pages; ++p) {
        add("moveto nextt");
        add("click");
        add("frames 20");
    }
    for (int p = s.pages; p > 1; --p) {
        add("moveto prevv");
        add("click");
        add("frames 20");
    }
    add("moveto btback");
    add("click");
    add("frames 30", "menu");
    if (quick) return;
    for (size_t d = 0; d < std::min(dishesToPlay, s.dishes.size()); ++d) {
        const std::string& dish = s.dishes[d];
        const gk::DishCard* card = nullptr;
        for (auto& c : cards)
            if (c.dish == dish) card = &c;
        for (auto& st : dishSteps(*card, dish)) s.steps.push_back(st);
    }
}

Session makeSession(bool quick, const std::vector<std::string>& left) {
    Session s;
    auto cards = gk::dishCards();
    for (auto& c : cards) {
        if (std::find(left.begin(), left.end(), c.dish) != left.end()) {
            s.skipped.push_back(c.dish + " (its demo ends short of the result within the session)");
            continue;
        }
        s.pages = std::max(s.pages, c.page);
        bool open = classes().find(c.dish) != nullptr;
        bool demo = std::filesystem::exists(assets().fullPath("demos/" + c.dish + ".script"));
        bool ends = open && demo && demoReachesResult(c);
        (ends ? s.dishes : s.skipped)
            .push_back(c.dish + (ends ? "" : !open ? "" : !demo ? " (no demo)" : " (its demo ends short of the result)"));
    }
    s.steps = {{"wait 700", "menu_first"}, {"moveto btplay", ""}, {"click", ""}, {"frames 30", "menu"}};
    onePass(s, cards, quick, s.dishes.size());
    s.secondPass = s.steps.size();
    // The later visits: every screen and page again, and the first dish again
    // (every dish again would double a session that is mostly dishes).
    onePass(s, cards, quick, 1);
    return s;
}

// ---------------------------------------------------------------- headless: logic and pointer moves

double threadMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

struct Headless {
    bool ok = true;
    std::string problem;
    std::string failedOn;  // the screen the session stopped on
    int64_t secondPassFrame = 0;
    int64_t frames = 0;
    std::vector<double> dishTicks;  // µs per tick while a dish screen plays
    std::vector<double> moves;      // µs per pointer move command, every screen
};

// Plays the session headless: checks that it reaches every screen it claims,
// times each tick in the dishes and each pointer move.
Headless playHeadless(const Session& s) {
    Headless h;
    std::ostringstream out;
    gk::ScriptRunner runner(assets(), classes(), gk::gameHooks(), out, 1);
    std::string err;
    runner.line("start", err);
    auto screenName = [&]() -> std::string {
        gk::Clip* c = gk::gameHooks().screen(*runner.root());
        return c ? c->className() : "none";
    };
    std::vector<std::string> dishes;
    for (auto& c : gk::dishCards()) dishes.push_back(c.dish);
    for (size_t i = 0; i < s.steps.size(); ++i) {
        if (i == s.secondPass) h.secondPassFrame = runner.stage().frameCount();
        const std::string& l = s.steps[i].line;
        std::istringstream w(l);
        std::string c;
        long n = 0;
        w >> c >> n;
        bool inDish = std::find(dishes.begin(), dishes.end(), screenName()) != dishes.end();
        if (c == "frames" && inDish) {
            // The frames of a dish tick one by one, each timed.
            for (long f = 0; f < n; ++f) {
                double t0 = threadMicros();
                runner.stage().tick();
                h.dishTicks.push_back(threadMicros() - t0);
            }
        } else {
            double t0 = threadMicros();
            if (!runner.line(l, err)) {
                h.ok = false;
                h.problem = "session line " + std::to_string(i + 1) + " '" + l + "' on " + screenName() + ": " + err;
                h.failedOn = screenName();
                return h;
            }
            if (c == "move" || c == "moveto") h.moves.push_back(threadMicros() - t0);
        }
        if (!s.steps[i].expect.empty() && screenName() != s.steps[i].expect) {
            h.ok = false;
            h.problem = "session line " + std::to_string(i + 1) + " '" + l + "': on " + screenName() + ", not " +
                        s.steps[i].expect;
            return h;
        }
    }
    h.frames = runner.stage().frameCount();
    return h;
}

// ---------------------------------------------------------------- processes and displays

struct Proc {
    int status = -1;
    long peakKb = 0;
    int64_t spawnNs = 0;
};

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::vector<char*> envWith(std::vector<std::string>& store, const std::vector<std::string>& extra) {
    store.clear();
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool replaced = false;
        for (auto& x : extra) replaced = replaced || v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1);
        if (!replaced) store.push_back(v);
    }
    for (auto& x : extra) store.push_back(x);
    std::vector<char*> out;
    for (auto& e : store) out.push_back(e.data());
    out.push_back(nullptr);
    return out;
}

// Starts a program with one of its output streams going nowhere; 0 when it cannot start.
pid_t spawnQuiet(const std::string& bin, std::vector<std::string> args, char* const* envp, int quietFd) {
    args.insert(args.begin(), bin);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, quietFd, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

Proc run(const std::string& bin, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    Proc p;
    std::vector<std::string> store;
    auto envp = envWith(store, env);
    p.spawnNs = nowNs();
    pid_t pid = spawnQuiet(bin, args, envp.data(), 1);
    if (!pid) return p;
    struct rusage ru {};
    wait4(pid, &p.status, 0, &ru);
    p.peakKb = ru.ru_maxrss;
    return p;
}

// A virtual X display of a size, for as long as it lives.
class Display {
public:
    Display(int w, int h) {
        // A display number of our own: one no lock file claims, away from the low
        // numbers other sessions take.
        for (int n = 300 + getpid() % 300, tries = 0; tries < 200; ++n, ++tries) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            std::string size = std::to_string(w) + "x" + std::to_string(h) + "x24";
            pid_ = spawnQuiet("Xvfb", {":" + std::to_string(n), "-screen", "0", size, "-nolisten", "tcp"}, environ, 2);
            if (!pid_) return;
            // Ready once its socket is there.
            for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
                usleep(20000);
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = 0;  // lost the number to someone else: try the next
                continue;
            }
            name_ = ":" + std::to_string(n);
            return;
        }
    }
    ~Display() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = 0;
    std::string name_;
};

// ---------------------------------------------------------------- frame logs

struct Frame {
    double tMs = 0;
    int64_t frame = 0;
    double workMs = 0;  // tick + draw + present
    int rasterised = 0;
    std::string screen;
};
struct Log {
    std::string renderer, output;
    int64_t startNs = 0;
    std::vector<Frame> frames;
};

std::optional<Log> readLog(const std::string& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    Log log;
    for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        if (l.rfind("# renderer ", 0) == 0) {
            std::string k, out, sk;
            w >> k >> k >> log.renderer >> out >> log.output >> sk >> log.startNs;
            continue;
        }
        if (l.empty() || l[0] == '#') continue;
        Frame f;
        int ticks = 0;
        long rss = 0, pics = 0;
        double tick = 0, draw = 0, present = 0;
        w >> f.tMs >> f.frame >> ticks >> tick >> draw >> present >> f.rasterised >> rss >> pics >> f.screen;
        f.workMs = (tick + draw + present) / 1000;
        log.frames.push_back(f);
    }
    if (log.frames.empty()) return std::nullopt;
    return log;
}

// Spawn to first present, in ms.
double firstFrameMs(const Proc& p, const Log& log) {
    return (log.startNs + log.frames.front().tMs * 1e6 - p.spawnNs) / 1e6;
}

// ---------------------------------------------------------------- the table

struct Row {
    std::string figure, value, target;
    bool ok = true;
    bool judged = true;  // false: printed for information, no target here
};

std::string fmt(const char* f, double a) {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    return b;
}
std::string fmt2(const char* f, double a, double b2) {
    char b[96];
    std::snprintf(b, sizeof b, f, a, b2);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    {
        std::error_code ec;
        auto self = std::filesystem::canonical("/proc/self/exe", ec);
        g_binDir = ec ? "." : self.parent_path().string();
    }
    bool quick = false, keep = false;
    std::string markdown, sessionOnly;
    std::vector<std::pair<int, int>> sizes = {{1280, 720}, {1920, 1080}, {2560, 1440}};
    std::vector<std::string> renderers = {"default", "software"};
    int starts = 5;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--quick") quick = true;
        else if (a == "--keep") keep = true;
        else if (a == "--markdown") markdown = next();
        else if (a == "--write-session") sessionOnly = next();
        else if (a == "--starts") starts = std::max(1, std::atoi(next().c_str()));
        else if (a == "--sizes") {
            sizes.clear();
            std::istringstream in(next());
            for (std::string s; std::getline(in, s, ',');) {
                int w = 0, h = 0;
                if (std::sscanf(s.c_str(), "%dx%d", &w, &h) == 2) sizes.push_back({w, h});
            }
        } else if (a == "--renderers") {
            renderers.clear();
            std::istringstream in(next());
            for (std::string s; std::getline(in, s, ',');) renderers.push_back(s);
        } else {
            std::fprintf(stderr,
                         "usage: gk-bench [--quick] [--sizes WxH,...] [--renderers default,software] "
                         "[--starts N] [--markdown FILE] [--keep] [--write-session FILE]\n");
            return 2;
        }
    }
    SDL_Init(0);
    TTF_Init();

    // A dish whose demo does not bring it to its result within the session is
    // left out of it, and named.
    std::vector<std::string> left;
    Session session = makeSession(quick, left);
    Headless hl = playHeadless(session);
    std::vector<std::string> dishNames;
    for (auto& c : gk::dishCards()) dishNames.push_back(c.dish);
    while (!hl.ok && std::find(dishNames.begin(), dishNames.end(), hl.failedOn) != dishNames.end() &&
           std::find(left.begin(), left.end(), hl.failedOn) == left.end()) {
        left.push_back(hl.failedOn);
        session = makeSession(quick, left);
        hl = playHeadless(session);
    }
    if (!hl.ok) {
        std::fprintf(stderr, "gk-bench: the scripted session does not play: %s\n", hl.problem.c_str());
        return 1;
    }
    std::printf("session: %zu lines, %lld frames (%.0f s); second pass from frame %lld; dishes played:",
                session.steps.size(), static_cast<long long>(hl.frames), hl.frames / 30.0,
                static_cast<long long>(hl.secondPassFrame));
    for (auto& d : session.dishes) std::printf(" %s", d.c_str());
    if (!session.skipped.empty()) {
        std::printf("; on cards but not played:");
        for (auto& d : session.skipped) std::printf(" %s", d.c_str());
    }
    std::printf("%s\n", quick ? " (quick: no dishes)" : "");
    // The browser's benchmark (tools/web/bench.py) plays the same session in the page.
    if (!sessionOnly.empty()) {
        std::ofstream out(sessionOnly);
        for (auto& s : session.steps) out << s.line << "\n";
        return out ? 0 : 1;
    }

    std::string dir = std::filesystem::temp_directory_path() / ("gk-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string script = dir + "/session.script";
    {
        std::ofstream out(script);
        for (auto& s : session.steps) out << s.line << "\n";
    }
    const std::string game = g_binDir + "/gesture-kitchen", floorBin = g_binDir + "/gk-floor";

    std::vector<Row> rows;
    bool allOk = true;
    auto row = [&](std::string figure, std::string value, std::string target, bool ok, bool judged = true) {
        rows.push_back({std::move(figure), std::move(value), std::move(target), ok, judged});
        if (judged) allOk = allOk && ok;
    };
    // The headless figures are the median of three passes of the session:
    // one pass's p99 moved by half between runs with no change to the code
    // it times (a burst on the machine lands in one pass, not in all three).
    std::vector<double> tickP50s, tickP99s, tickMaxes, moveP50s, moveP99s;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass > 0) hl = playHeadless(session);
        tickP50s.push_back(pct(hl.dishTicks, 50));
        tickP99s.push_back(pct(hl.dishTicks, 99));
        tickMaxes.push_back(maxOf(hl.dishTicks));
        moveP50s.push_back(pct(hl.moves, 50));
        moveP99s.push_back(pct(hl.moves, 99));
    }
    const double tickP50 = pct(tickP50s, 50), tickP99 = pct(tickP99s, 50), tickMax = pct(tickMaxes, 50);
    const double moveP50 = pct(moveP50s, 50), moveP99 = pct(moveP99s, 50);
    std::vector<std::string> noise;
    auto passes = [](const std::vector<double>& v) {
        return fmt2("%.1f, %.1f", v[0], v[1]) + fmt(", %.1f us", v[2]);
    };
    noise.push_back("logic per tick p99 over 3 headless passes: " + passes(tickP99s));
    noise.push_back("one pointer move p99 over 3 headless passes: " + passes(moveP99s));

    for (auto [w, h] : sizes) {
        Display display(w, h);
        if (display.name().empty()) {
            std::fprintf(stderr, "gk-bench: cannot start Xvfb (tools/install-deps.sh --test installs it)\n");
            return 1;
        }
        for (auto& rend : renderers) {
            std::string label = std::to_string(w) + "x" + std::to_string(h) + " " + rend;
            std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy"};
            if (rend != "default") env.push_back("SDL_RENDER_DRIVER=" + rend);
            std::fprintf(stderr, "gk-bench: %s ...\n", label.c_str());
            // First presented frame: the floor and the game started in turns.
            std::vector<double> floorFirst, gameFirst, floorFrames;
            long floorPeak = 0;
            std::string rendererName = "?";
            for (int i = 0; i < starts; ++i) {
                std::string fl = dir + "/floor.log", gl = dir + "/first.log";
                Proc f = run(floorBin, {"--fullscreen", "--frames", "150", "--frame-log", fl}, env);
                auto flog = readLog(fl);
                if (flog)
                    for (size_t k = 1; k < flog->frames.size(); ++k) floorFrames.push_back(flog->frames[k].workMs);
                Proc g = run(game, {"--fullscreen", "--frames", "3", "--seed", "1", "--frame-log", gl}, env);
                auto glog = readLog(gl);
                if (!flog || !glog || f.status != 0 || g.status != 0) {
                    std::fprintf(stderr, "gk-bench: %s: a first-frame run failed\n", label.c_str());
                    return 1;
                }
                std::string want = std::to_string(w) + "x" + std::to_string(h);
                if (flog->output != want || glog->output != want) {
                    std::fprintf(stderr, "gk-bench: %s: the window came out %s, not %s (display %s is not ours?)\n",
                                 label.c_str(), glog->output.c_str(), want.c_str(), display.name().c_str());
                    return 1;
                }
                floorFirst.push_back(firstFrameMs(f, *flog));
                gameFirst.push_back(firstFrameMs(g, *glog));
                floorPeak = std::max(floorPeak, f.peakKb);
                rendererName = glog->renderer;
            }
            // The session.
            std::string sl = dir + "/session-" + std::to_string(w) + "x" + std::to_string(h) + "-" + rend + ".log";
            Proc g = run(game,
                         {"--fullscreen", "--seed", "1", "--demo", script, "--frames", std::to_string(hl.frames + 2),
                          "--frame-log", sl},
                         env);
            auto slog = readLog(sl);
            if (!slog || g.status != 0) {
                std::fprintf(stderr, "gk-bench: %s: the session run failed\n", label.c_str());
                return 1;
            }
            std::vector<double> first, later;
            for (size_t i = 1; i < slog->frames.size(); ++i)  // the very first frame is the start-up's
                (slog->frames[i].frame < hl.secondPassFrame ? first : later).push_back(slog->frames[i].workMs);
            double ff = pct(floorFirst, 50), gf = pct(gameFirst, 50);
            double spread = maxOf(gameFirst) - *std::min_element(gameFirst.begin(), gameFirst.end());
            noise.push_back(label + ": first frame over " + std::to_string(starts) + " starts spread " +
                            fmt("%.0f ms", spread));
            const bool def = rend == "default";
            const std::string tag = label + " (" + rendererName + ")";
            row(tag + ": first presented frame, game / floor", fmt2("%.0f / %.0f ms", gf, ff),
                fmt("game - floor <= +50 ms (now %+.0f)", gf - ff), gf - ff <= 50);
            row(tag + ": worst frame, first visits", fmt("%.1f ms", maxOf(first)), def ? "<= 50 ms" : "-",
                maxOf(first) <= 50, def);
            row(tag + ": worst frame, later visits", fmt("%.1f ms", maxOf(later)), def ? "<= 50 ms" : "-",
                maxOf(later) <= 50, def);
            bool swTarget = rend == "software" && w == 1920 && h == 1080;
            double p99 = pct(later, 99);
            row(tag + ": frame time p50 / p99, later visits (floor's)",
                fmt2("%.2f / %.2f ms", pct(later, 50), p99) + fmt2(" (%.2f / %.2f)", pct(floorFrames, 50), pct(floorFrames, 99)),
                def ? "p99 <= 8 ms" : swTarget ? "p99 <= 16.7 ms" : "-",
                def ? p99 <= 8 : p99 <= 16.7, def || swTarget);
            row(tag + ": peak RSS, game / floor", fmt2("%.0f / %.0f MB", g.peakKb / 1024.0, floorPeak / 1024.0),
                fmt("game - floor <= +60 MB (now %+.0f)", (g.peakKb - floorPeak) / 1024.0),
                g.peakKb - floorPeak <= 60 * 1024);
        }
    }
    if (!hl.dishTicks.empty())
        row("logic per tick in the dishes, p50 / p99 / max (headless)",
            fmt2("%.1f / %.1f", tickP50, tickP99) + fmt(" / %.1f us", tickMax), "p99 <= 20 us", tickP99 <= 20);
    row("one pointer move, path-sampled, p99 (headless, every screen)",
        fmt2("%.1f us (p50 %.1f us)", moveP99, moveP50), "<= 50 us", moveP99 <= 50);

    size_t wf = 0;
    for (auto& r : rows) wf = std::max(wf, r.figure.size());
    std::string md = "| figure | measured | target | |\n|---|---|---|---|\n";
    for (auto& r : rows) {
        const char* verdict = !r.judged ? "" : r.ok ? "ok" : "OVER";
        std::printf("%-*s  %-22s %-34s %s\n", static_cast<int>(wf), r.figure.c_str(), r.value.c_str(),
                    r.target.c_str(), verdict);
        md += "| " + r.figure + " | " + r.value + " | " + r.target + " | " + verdict + " |\n";
    }
    for (auto& n : noise) std::printf("noise: %s\n", n.c_str());
    if (!markdown.empty()) std::ofstream(markdown) << md;
    if (keep) std::printf("frame logs kept in %s\n", dir.c_str());
    else std::filesystem::remove_all(dir);
    TTF_Quit();
    SDL_Quit();
    return allOk ? 0 : 1;
}
