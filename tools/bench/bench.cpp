// gk-bench: what the game costs where players have it, beside the targets it must meet.
//
//   tools/bench.sh [--quick] [--sizes 1920x1080,...] [--renderers default,software]
//                  [--starts N] [--sessions N (0: the first frames alone)] [--markdown FILE] [--keep]
//
// For each size a virtual X display (Xvfb) of that size runs a small window
// manager (openbox), so a full-screen window covers the display as on a
// desktop; the window's real size is read from the X server while each
// program runs, printed beside its figures, and a configuration whose window
// is not the size it names is refused. The game runs beside gk-floor, the
// barest SDL program (clear and present), in turns, in the same run. Both
// write the frame log (--frame-log); the figures come from it and from the
// processes' peak memory. The game plays a scripted session that visits
// every screen (fun stuff and versus to their results, the cook chain, every
// page of the dish choice) and every dish through its result, then every
// screen again (the later visits). Logic per tick and the cost of a pointer
// move are timed on the same session headless, in this process.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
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
#include "platform/headless/script.hpp"
#include "shell/front_screens.hpp"

// Last: Xlib's macros (None, Bool, Status...) reach no header of the game.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
    size_t i = static_cast<size_t>(std::ceil(p / 100.0 * v.size()));
    return v[std::min(i == 0 ? 0 : i - 1, v.size() - 1)];
}
double maxOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
double minOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// printf into a string (a figure and its unit, a row of figures).
__attribute__((format(printf, 1, 2))) std::string fmt(const char* f, ...) {
    char b[128];
    va_list args;
    va_start(args, f);
    std::vsnprintf(b, sizeof b, f, args);
    va_end(args);
    return b;
}

// The machine's load averages (1, 5 and 15 minutes), as /proc/loadavg has them.
std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a.empty() ? "?" : a + " " + b + " " + c;
}
double load1() {
    std::ifstream in("/proc/loadavg");
    double a = 0;
    in >> a;
    return a;
}

// ---------------------------------------------------------------- the session

struct Step {
    std::string line;
    std::string expect;   // the screen the line leads to ("" to not check)
    bool result = false;  // the screen must then be on its last frame (its result)
};

std::vector<std::string> demoLines(const std::string& screen) {
    std::vector<std::string> out;
    std::ifstream in(assets().fullPath("demos/" + screen + ".script"));
    for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::string c;
        w >> c;
        if (c.empty() || c[0] == '#' || c == "start" || c == "seed" || c == "print" || c == "shot") continue;
        out.push_back(l);
    }
    return out;
}

struct Session {
    std::vector<Step> steps;
    size_t secondPass = 0;            // index of the first step of the second pass
    std::vector<std::string> dishes;  // every dish a card opens
    std::vector<std::string> absent;  // on a card, but not in the game
    int pages = 1;

    void add(std::string line, std::string expect = "", bool result = false) {
        steps.push_back({std::move(line), std::move(expect), result});
    }
    void addLines(const std::string& text, const std::string& expectLast = "") {
        std::istringstream in(text);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        for (size_t i = 0; i < lines.size(); ++i) add(lines[i], i + 1 == lines.size() ? expectLast : "");
    }
    // A screen's demo, played (to its result, when its last line shows it).
    void playDemo(const std::string& screen, bool endsOnResult) {
        auto lines = demoLines(screen);
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            add(lines[i], last ? screen : "", last && endsOnResult);
        }
    }
};

// Opening a dish from its card, its demo through the result, and back to the menu.
void dish(Session& s, const gk::DishCard& card) {
    s.addLines("moveto btmain\nclick\nframes 25", "choose_menu_forone");
    s.add("wait 700");
    for (int p = 2; p <= card.page; ++p) s.addLines("moveto nextt\nclick\nframes 20");
    s.add(card.area == 0 ? "moveto hit1" : "moveto hit2");
    s.add("click");
    s.add("frames 2", card.dish);
    s.playDemo(card.dish, false);
    s.add("wait 1500", card.dish, true);
    s.addLines("moveto btback\nclick\nframes 25", "choose_menu_forone");
    s.add("wait 700");
    s.addLines("moveto btback\nclick\nframes 30", "menu");
}

// One pass from the main menu: fun stuff and versus to their results, the
// cook chain (name entry, style, cook choice) into the dish choice, the
// settings, every page of the cookbook, the intro, every dish-choice page,
// then dishes through their results.
void onePass(Session& s, const std::vector<gk::DishCard>& cards, bool quick, size_t dishesToPlay) {
    if (classes().find("funstuff_random")) {
        s.addLines("moveto btfun\nclick\nframes 45", "funstuff_random");
        s.playDemo("funstuff_random", true);
        s.addLines("moveto btback2\nclick\nframes 30", "menu");
    }
    if (classes().find("vsMode")) {
        s.addLines("moveto btvs\nclick\nframes 45", "vsMode");
        s.playDemo("vsMode", true);
        // The result starts a fresh versus screen; its setup page leads home.
        s.addLines("moveto btback1\nclick\nframes 30", "vsMode");
        s.addLines("wait 700\nmoveto btback\nclick\nframes 30", "menu");
    }
    if (classes().find("login")) {
        s.addLines("moveto btcook\nclick\nframes 45", "login");
        for (const char* key : {"k24", "k25", "k21"}) s.addLines(std::string("moveto ") + key + "\nclick\nframes 8");
        // The done control presses once the cursor has rested on it.
        s.addLines("moveto btdone\nframes 90", "choose_style");
        s.addLines("wait 700\nmoveto hitmain\nclick\nframes 30", "choose_char");
        // The second cook slides in and back: the demos are played by the first.
        s.addLines("wait 700\nmoveto bt_nextchar\nclick\nframes 30\nmoveto bt_prevchar\nclick\nframes 30");
        s.addLines("moveto char\nclick\nframes 30", "choose_menu_forone");
        s.addLines("wait 700\nmoveto btback\nclick\nframes 30", "menu");
    }
    if (classes().find("settings")) {
        s.addLines("moveto btsettings\nclick\nframes 45", "settings");
        s.addLines("moveto btback\nclick\nframes 30", "menu");
    }
    if (classes().find("cookbook")) {
        // Every page of the cookbook, and a page's steps.
        s.addLines("moveto btbook\nclick\nframes 45", "cookbook");
        s.addLines("moveto tabsteps\nclick\nframes 15\nmoveto tabing\nclick\nframes 15");
        for (int p = 1; p < 9; ++p) s.addLines("moveto nextt\nclick\nframes 15");
        s.addLines("moveto btback\nclick\nframes 30", "menu");
    }
    s.addLines("moveto btintro\nclick\nframes 45", "introoo_12");
    s.addLines("moveto btskip\nclick\nframes 30", "menu");
    s.addLines("moveto btmain\nclick\nframes 25", "choose_menu_forone");
    s.add("wait 700");
    for (int p = 2; p <= s.pages; ++p) s.addLines("moveto nextt\nclick\nframes 20");
    for (int p = s.pages; p > 1; --p) s.addLines("moveto prevv\nclick\nframes 20");
    s.addLines("moveto btback\nclick\nframes 30", "menu");
    if (quick) return;
    size_t played = 0;
    for (auto& c : cards) {
        if (played == dishesToPlay) break;
        if (std::find(s.dishes.begin(), s.dishes.end(), c.dish) == s.dishes.end()) continue;
        dish(s, c);
        ++played;
    }
}

Session makeSession(bool quick) {
    Session s;
    auto cards = gk::dishCards();
    for (auto& c : cards) {
        s.pages = std::max(s.pages, c.page);
        (classes().find(c.dish) ? s.dishes : s.absent).push_back(c.dish);
    }
    s.add("wait 700", "menu_first");
    s.addLines("moveto btplay\nclick\nframes 30", "menu");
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
    int64_t secondPassFrame = 0;
    int64_t frames = 0;
    std::vector<double> dishTicks;                       // µs per tick while a dish screen plays
    std::vector<double> moves;                           // µs per pointer move command, every screen
    std::map<std::string, std::vector<double>> movesOn;  // the same, by screen
    std::vector<std::string> screens;                    // the screens shown, in turn
};

// The screens a frame log shows, in turn.
std::vector<std::string> screensShown(const std::vector<std::string>& perFrame) {
    std::vector<std::string> out;
    for (auto& s : perFrame)
        if (out.empty() || out.back() != s) out.push_back(s);
    return out;
}

// Plays the session headless through the script runner, as the window's demo
// player will: checks that it reaches every screen and result it claims,
// times each tick in the dishes and each pointer move.
Headless playHeadless(const Session& s) {
    Headless h;
    std::ostringstream out;
    gk::ScriptRunner runner(assets(), classes(), gk::gameHooks(), out, 1);
    std::string err;
    runner.line("start", err);
    auto screen = [&]() { return gk::gameHooks().screen(*runner.root()); };
    auto screenName = [&]() -> std::string {
        gk::Clip* c = screen();
        return c ? c->className() : "none";
    };
    runner.stage().onTicked([&] {
        if (h.screens.empty() || h.screens.back() != screenName()) h.screens.push_back(screenName());
    });
    for (size_t i = 0; i < s.steps.size(); ++i) {
        if (i == s.secondPass) h.secondPassFrame = runner.stage().frameCount();
        const Step& st = s.steps[i];
        std::istringstream w(st.line);
        std::string c;
        long n = 0;
        w >> c >> n;
        const bool inDish = std::find(s.dishes.begin(), s.dishes.end(), screenName()) != s.dishes.end();
        bool ok = true;
        if (c == "frames" && inDish) {
            // The frames of a dish run one by one through the runner, each timed.
            for (long f = 0; f < n && ok; ++f) {
                double t0 = threadMicros();
                ok = runner.line("frames 1", err);
                h.dishTicks.push_back(threadMicros() - t0);
            }
        } else {
            double t0 = threadMicros();
            ok = runner.line(st.line, err);
            if (c == "move" || c == "moveto") {
                h.moves.push_back(threadMicros() - t0);
                h.movesOn[screenName()].push_back(h.moves.back());
            }
        }
        const std::string where = "session line " + std::to_string(i + 1) + " '" + st.line + "'";
        if (!ok) {
            h.ok = false;
            h.problem = where + " on " + screenName() + ": " + err;
            return h;
        }
        if (!st.expect.empty() && screenName() != st.expect) {
            h.ok = false;
            h.problem = where + ": on " + screenName() + ", not " + st.expect;
            return h;
        }
        if (st.result && screen() && screen()->currentFrame() != screen()->totalFrames()) {
            h.ok = false;
            h.problem = where + ": " + screenName() + " is on frame " + std::to_string(screen()->currentFrame()) +
                        " of " + std::to_string(screen()->totalFrames()) + ", short of its result";
            return h;
        }
    }
    h.frames = runner.stage().frameCount();
    return h;
}

// ---------------------------------------------------------------- displays and windows

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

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

// The programs this benchmark started and has not yet waited for: stopped
// with it when it is interrupted, so no display or window manager is left.
pid_t g_children[8] = {};
void remember(pid_t pid, bool on) {
    for (auto& c : g_children)
        if (on ? c == 0 : c == pid) {
            c = on ? pid : 0;
            return;
        }
}
extern "C" void stopChildren(int sig) {
    for (pid_t c : g_children)
        if (c > 0) kill(c, SIGTERM);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Starts a program with its output streams going nowhere; 0 when it cannot start.
pid_t spawnQuiet(const std::string& bin, std::vector<std::string> args, char* const* envp) {
    args.insert(args.begin(), bin);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, bin.c_str(), &fa, nullptr, argv.data(), envp) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&fa);
    if (pid) remember(pid, true);
    return pid;
}

// Where a program's window is on the screen, as the X server has it.
struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Geometry& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    std::string text() const {
        return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    }
};

// A window can go between reading the manager's list and asking about it: that
// error is only a window no longer there (its reads come back empty).
int ignoreXError(::Display*, XErrorEvent*) { return 0; }

// A virtual X display of a size with a window manager on it, for as long as it lives.
class XDisplay {
public:
    XDisplay(int w, int h) {
        XSetErrorHandler(ignoreXError);
        // A display number of our own: one no lock file claims, away from the low
        // numbers other sessions take.
        for (int n = 300 + getpid() % 300, tries = 0; tries < 200 && !dpy_; ++n, ++tries) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") ||
                std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            std::string size = std::to_string(w) + "x" + std::to_string(h) + "x24";
            xvfb_ = spawnQuiet("Xvfb", {":" + std::to_string(n), "-screen", "0", size, "-nolisten", "tcp"}, environ);
            if (!xvfb_) return;
            const std::string name = ":" + std::to_string(n);
            // Ready once it takes a connection.
            for (int i = 0; i < 250 && !dpy_; ++i) {
                int st = 0;
                if (waitpid(xvfb_, &st, WNOHANG) == xvfb_) break;  // lost the number to someone else
                usleep(20000);
                dpy_ = XOpenDisplay(name.c_str());
            }
            if (!dpy_) {
                stopXvfb();
                continue;
            }
            name_ = name;
        }
        if (!dpy_) return;
        std::vector<std::string> store;
        auto env = envWith(store, {"DISPLAY=" + name_});
        wm_ = spawnQuiet("openbox", {"--sm-disable"}, env.data());
        // The manager is up once it names itself on the root window.
        Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 500 && wm_ && !wmReady_; ++i) {
            usleep(20000);
            wmReady_ = windowProperty(DefaultRootWindow(dpy_), check, XA_WINDOW).has_value();
        }
        // And it manages windows once one mapped now is shown: a window mapped
        // while it was still starting could be left unmapped for good.
        wmReady_ = wmReady_ && probeWindowShown();
        pidAtom_ = XInternAtom(dpy_, "_NET_WM_PID", False);
        clientsAtom_ = XInternAtom(dpy_, "_NET_CLIENT_LIST", False);
    }
    ~XDisplay() {
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
            remember(wm_, false);
        }
        if (dpy_) XCloseDisplay(dpy_);
        stopXvfb();
    }
    const std::string& name() const { return name_; }
    bool ready() const { return dpy_ && wmReady_; }

    // The window of a process (by its _NET_WM_PID) while it is shown, in root coordinates.
    std::optional<Geometry> windowOf(pid_t pid) {
        std::optional<Geometry> g;
        Window root = DefaultRootWindow(dpy_);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy_, root, clientsAtom_, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) != Success ||
            !data)
            return g;
        const Window* wins = reinterpret_cast<const Window*>(data);
        for (unsigned long i = 0; i < count && !g; ++i) {
            auto p = windowProperty(wins[i], pidAtom_, XA_CARDINAL);
            if (!p || static_cast<pid_t>(*p) != pid) continue;
            XWindowAttributes a{};
            if (!XGetWindowAttributes(dpy_, wins[i], &a) || a.map_state != IsViewable) continue;
            int rx = 0, ry = 0;
            Window child = 0;
            XTranslateCoordinates(dpy_, wins[i], root, 0, 0, &rx, &ry, &child);
            g = Geometry{rx, ry, a.width, a.height};
        }
        XFree(data);
        return g;
    }

private:
    bool probeWindowShown() {
        Window root = DefaultRootWindow(dpy_);
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            Window probe = XCreateSimpleWindow(dpy_, root, 0, 0, 16, 16, 0, 0, 0);
            XMapWindow(dpy_, probe);
            XFlush(dpy_);
            for (int i = 0; i < 100 && !shown; ++i) {
                usleep(20000);
                XWindowAttributes a{};
                shown = XGetWindowAttributes(dpy_, probe, &a) && a.map_state == IsViewable;
            }
            XDestroyWindow(dpy_, probe);
            XSync(dpy_, False);
        }
        return shown;
    }
    std::optional<unsigned long> windowProperty(Window w, Atom prop, Atom want) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> v;
        if (XGetWindowProperty(dpy_, w, prop, 0, 1, False, want, &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            v = *reinterpret_cast<unsigned long*>(data);
        if (data) XFree(data);
        return v;
    }
    void stopXvfb() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
            remember(xvfb_, false);
        }
        xvfb_ = 0;
    }
    pid_t xvfb_ = 0, wm_ = 0;
    ::Display* dpy_ = nullptr;
    bool wmReady_ = false;
    Atom pidAtom_ = 0, clientsAtom_ = 0;
    std::string name_;
};

struct Sample {
    int64_t ns = 0;
    std::optional<Geometry> window;
};

struct Proc {
    int status = -1;
    long peakKb = 0;
    int64_t spawnNs = 0;
    std::vector<Sample> samples;  // the program's window, read while it ran
};

// Runs a program to its end, reading where its window is every `everyMs`; one
// still running after `limitS` seconds is stopped (and has failed).
Proc run(XDisplay& x, const std::string& bin, const std::vector<std::string>& args, const std::vector<std::string>& env,
         int everyMs, double limitS) {
    Proc p;
    std::vector<std::string> store;
    auto envp = envWith(store, env);
    p.spawnNs = nowNs();
    pid_t pid = spawnQuiet(bin, args, envp.data());
    if (!pid) return p;
    struct rusage ru {};
    for (;;) {
        pid_t done = wait4(pid, &p.status, WNOHANG, &ru);
        if (done == pid) break;
        if (done < 0) {
            p.status = -1;
            break;
        }
        if (nowNs() - p.spawnNs > static_cast<int64_t>(limitS * 1e9)) {
            std::fprintf(stderr, "gk-bench: %s still running after %.0f s: stopped\n", bin.c_str(), limitS);
            kill(pid, SIGKILL);
            wait4(pid, &p.status, 0, &ru);
            p.status = -1;
            break;
        }
        p.samples.push_back({nowNs(), x.windowOf(pid)});
        usleep(static_cast<useconds_t>(everyMs) * 1000);
    }
    remember(pid, false);
    p.peakKb = ru.ru_maxrss;
    return p;
}

// ---------------------------------------------------------------- frame logs

struct Frame {
    double tMs = 0;
    int64_t frame = 0;
    double busyMs = 0;  // the game thread's time between the last present and this one's end
    std::string screen;
};
struct Log {
    std::string renderer, output;
    int64_t startNs = 0;
    std::vector<Frame> frames;
    int64_t firstPresentNs() const { return startNs + static_cast<int64_t>(frames.front().tMs * 1e6); }
    int64_t lastPresentNs() const { return startNs + static_cast<int64_t>(frames.back().tMs * 1e6); }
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
        std::string skip;
        double busyUs = -1;
        w >> f.tMs >> f.frame;
        for (int i = 0; i < 7; ++i) w >> skip;  // ticks .. pictures_kb
        w >> f.screen;
        for (int i = 0; i < 4; ++i) w >> skip;  // packed_kb .. texts
        w >> busyUs;
        if (!w || busyUs < 0) return std::nullopt;  // a log without the busy column
        f.busyMs = busyUs / 1000;
        log.frames.push_back(f);
    }
    if (log.frames.empty()) return std::nullopt;
    return log;
}

// What the window was from the first present to the last (a closing window
// leaves full screen): its one geometry, or what was seen instead.
struct WindowCheck {
    bool ok = false;
    std::string text;  // "2560x1440+0+0", or what was seen instead
};
WindowCheck checkWindow(const Proc& p, const Log& log, int w, int h) {
    WindowCheck c;
    std::vector<std::string> seen;
    int shown = 0;
    bool allRight = true;
    for (auto& s : p.samples) {
        if (s.ns < log.firstPresentNs() || s.ns > log.lastPresentNs()) continue;
        std::string t = s.window ? s.window->text() : "no window";
        if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
        shown += s.window ? 1 : 0;
        allRight = allRight && s.window && *s.window == Geometry{0, 0, w, h};
    }
    if (seen.empty()) {
        c.text = "not seen while it presented";
        return c;
    }
    for (size_t i = 0; i < seen.size(); ++i) c.text += (i ? ", " : "") + seen[i];
    c.ok = allRight && shown > 0;
    return c;
}

// Spawn to first present, in ms.
double firstFrameMs(const Proc& p, const Log& log) { return (log.firstPresentNs() - p.spawnNs) / 1e6; }

// ---------------------------------------------------------------- the table

struct Row {
    std::string figure, value, target;
    bool ok = true;
    bool judged = true;  // false: printed for information, no target here
    bool refused = false;
};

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
    int starts = 7, sessions = 2;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--quick")
            quick = true;
        else if (a == "--keep")
            keep = true;
        else if (a == "--markdown")
            markdown = next();
        else if (a == "--write-session")
            sessionOnly = next();
        else if (a == "--starts")
            starts = std::max(1, std::atoi(next().c_str()));
        else if (a == "--sessions")
            sessions = std::max(0, std::atoi(next().c_str()));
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
                         "[--starts N] [--sessions N] [--markdown FILE] [--keep] [--write-session FILE]\n");
            return 2;
        }
    }
    SDL_Init(0);
    TTF_Init();
    signal(SIGINT, stopChildren);
    signal(SIGTERM, stopChildren);

    // --sessions 0 measures the first frames alone (a few minutes a row, not half an hour).
    const bool firstOnly = sessions == 0;
    Session session = makeSession(quick || firstOnly);
    Headless hl = playHeadless(session);
    if (!hl.ok) {
        std::fprintf(stderr, "gk-bench: the scripted session does not play: %s\n", hl.problem.c_str());
        return 1;
    }
    std::printf(
        "session: %zu lines, %lld frames (%.0f s); later visits from frame %lld; dishes played:", session.steps.size(),
        static_cast<long long>(hl.frames), hl.frames / 30.0, static_cast<long long>(hl.secondPassFrame));
    if (!quick)
        for (auto& d : session.dishes) std::printf(" %s", d.c_str());
    if (!session.absent.empty()) {
        std::printf("; on cards but not in the game:");
        for (auto& d : session.absent) std::printf(" %s", d.c_str());
    }
    std::printf("%s\n", quick ? " (quick: no dishes)" : "");
    std::printf("screens: %zu in turn\n", hl.screens.size());
    // The browser's benchmark (tools/web/bench.py) plays the same session in the page.
    if (!sessionOnly.empty()) {
        std::ofstream out(sessionOnly);
        for (auto& s : session.steps) out << s.line << "\n";
        return out ? 0 : 1;
    }
    std::printf("load at the start: %s\n", load().c_str());
    std::fflush(stdout);

    std::string dir = std::filesystem::temp_directory_path() / ("gk-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string script = dir + "/session.script";
    {
        std::ofstream out(script);
        for (auto& s : session.steps) out << s.line << "\n";
    }
    const std::string game = g_binDir + "/gesture-kitchen", floorBin = g_binDir + "/gk-floor";
    // Every run of the game is a first-time player's: no records, no settings
    // (and nothing written where the machine's player keeps them).
    auto freshProfile = [&dir] {
        const std::string p = dir + "/profile";
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        return p;
    };

    std::vector<Row> rows;
    bool allOk = true;
    auto row = [&](std::string figure, std::string value, std::string target, bool ok, bool judged = true) {
        rows.push_back({std::move(figure), std::move(value), std::move(target), ok, judged, false});
        if (judged) allOk = allOk && ok;
    };
    // The headless figures are the median of three passes of the session:
    // one pass's p99 moved by half between runs with no change to the code
    // it times (a burst on the machine lands in one pass, not in all three).
    std::vector<double> tickP50s, tickP99s, tickMaxes, moveP50s, moveP99s;
    for (int pass = 0; pass < (firstOnly ? 1 : 3); ++pass) {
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
    auto passes = [](const std::vector<double>& v) { return fmt("%.1f, %.1f", v[0], v[1]) + fmt(", %.1f us", v[2]); };
    if (!firstOnly) {
        noise.push_back("logic per tick p99 over 3 headless passes: " + passes(tickP99s));
        noise.push_back("one pointer move p99 over 3 headless passes: " + passes(moveP99s));

        std::vector<std::pair<double, std::string>> by;
        for (auto& [screen, v] : hl.movesOn)
            by.push_back({pct(v, 99), screen + fmt(" (%.0f moves)", static_cast<double>(v.size()))});
        std::sort(by.rbegin(), by.rend());
        std::string worst;
        for (size_t i = 0; i < by.size() && i < 4; ++i)
            worst += (i ? ", " : "") + by[i].second + fmt(" %.1f us", by[i].first);
        noise.push_back("one pointer move p99 by screen, the slowest (last pass): " + worst);
    }

    for (auto [w, h] : sizes) {
        XDisplay display(w, h);
        if (!display.ready()) {
            std::fprintf(stderr,
                         "gk-bench: cannot start Xvfb with openbox (tools/install-deps.sh --test installs them)\n");
            return 1;
        }
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        for (auto& rend : renderers) {
            const std::string label = size + " " + rend;
            std::vector<std::string> env = {"DISPLAY=" + display.name(), "SDL_AUDIODRIVER=dummy"};
            if (rend != "default") env.push_back("SDL_RENDER_DRIVER=" + rend);
            std::vector<double> loads;
            std::vector<std::string> refusals;
            auto windowOk = [&](const char* what, const Proc& p, const Log& log) {
                WindowCheck c = checkWindow(p, log, w, h);
                if (!c.ok) refusals.push_back(std::string(what) + "'s window was " + c.text);
                return c.text;
            };
            // First presented frame: the floor and the game started in turns.
            std::vector<double> floorFirst, gameFirst, floorFrames;
            long floorPeak = 0;
            std::string rendererName = "?", floorWindow, gameWindow;
            for (int i = 0; i < starts; ++i) {
                std::string fl = dir + "/floor.log", gl = dir + "/first.log";
                std::filesystem::remove(fl);
                std::filesystem::remove(gl);
                loads.push_back(load1());
                Proc f = run(display, floorBin, {"--fullscreen", "--frames", "90", "--frame-log", fl}, env, 10, 60);
                auto flog = readLog(fl);
                Proc g = run(display, game,
                             {"--fullscreen", "--frames", "12", "--seed", "1", "--frame-log", gl, "--profile-dir",
                              freshProfile()},
                             env, 10, 60);
                auto glog = readLog(gl);
                if (!flog || !glog || f.status != 0 || g.status != 0) {
                    std::fprintf(stderr, "gk-bench: %s: a first-frame run failed (floor %d, game %d)\n", label.c_str(),
                                 f.status, g.status);
                    return 1;
                }
                for (size_t k = 1; k < flog->frames.size(); ++k) floorFrames.push_back(flog->frames[k].busyMs);
                floorFirst.push_back(firstFrameMs(f, *flog));
                gameFirst.push_back(firstFrameMs(g, *glog));
                floorPeak = std::max(floorPeak, f.peakKb);
                rendererName = glog->renderer;
                floorWindow = windowOk("the floor", f, *flog);
                gameWindow = windowOk("the game", g, *glog);
                std::printf("  %s start %d/%d: first frame floor %.0f ms, game %.0f ms; windows %s / %s; load %s\n",
                            label.c_str(), i + 1, starts, floorFirst.back(), gameFirst.back(), floorWindow.c_str(),
                            gameWindow.c_str(), load().c_str());
                std::fflush(stdout);
            }
            // What one full-screen picture a frame costs here, at the least (for
            // reading the frame times: no target).
            std::vector<double> pictureFrames;
            if (!firstOnly) {
                std::string pl = dir + "/picture.log";
                std::filesystem::remove(pl);
                Proc f = run(display, floorBin, {"--fullscreen", "--picture", "--frames", "150", "--frame-log", pl},
                             env, 100, 60);
                if (auto plog = readLog(pl); plog && f.status == 0)
                    for (size_t k = 1; k < plog->frames.size(); ++k) pictureFrames.push_back(plog->frames[k].busyMs);
            }
            // The sessions: the worst frames and the percentiles are taken over all of them.
            std::vector<double> first, later;
            long gamePeak = 0;
            std::vector<std::string> sessionWindows;
            for (int k = 0; k < sessions; ++k) {
                std::string sl = dir + "/session-" + size + "-" + rend + "-" + std::to_string(k + 1) + ".log";
                loads.push_back(load1());
                Proc g = run(display, game,
                             {"--fullscreen", "--seed", "1", "--demo", script, "--frames",
                              std::to_string(hl.frames + 2), "--frame-log", sl, "--profile-dir", freshProfile()},
                             env, 500, hl.frames / 30.0 * 2 + 60);
                auto slog = readLog(sl);
                if (!slog || g.status != 0) {
                    std::fprintf(stderr, "gk-bench: %s: session %d failed (status %d)\n", label.c_str(), k + 1,
                                 g.status);
                    return 1;
                }
                if (slog->frames.back().frame < hl.frames) {
                    std::fprintf(stderr, "gk-bench: %s: session %d ended at frame %lld of %lld\n", label.c_str(), k + 1,
                                 static_cast<long long>(slog->frames.back().frame), static_cast<long long>(hl.frames));
                    return 1;
                }
                // The window played the session the headless runner did.
                std::vector<std::string> perFrame;
                for (auto& f : slog->frames) perFrame.push_back(f.screen);
                if (screensShown(perFrame) != hl.screens) {
                    std::fprintf(stderr,
                                 "gk-bench: %s: session %d went through %zu screens in turn, not the %zu "
                                 "the headless session did\n",
                                 label.c_str(), k + 1, screensShown(perFrame).size(), hl.screens.size());
                    return 1;
                }
                std::vector<double> f1, f2;
                for (size_t i = 1; i < slog->frames.size(); ++i)  // the very first frame is the start-up's
                    (slog->frames[i].frame < hl.secondPassFrame ? f1 : f2).push_back(slog->frames[i].busyMs);
                first.insert(first.end(), f1.begin(), f1.end());
                later.insert(later.end(), f2.begin(), f2.end());
                gamePeak = std::max(gamePeak, g.peakKb);
                std::string win = windowOk("the game", g, *slog);
                sessionWindows.push_back(win);
                std::printf(
                    "  %s session %d/%d: %zu frames presented; worst %.1f / %.1f ms (first / later visits), "
                    "later p99 %.2f ms; peak %.0f MB; window %s; load %s\n",
                    label.c_str(), k + 1, sessions, slog->frames.size(), maxOf(f1), maxOf(f2), pct(f2, 99),
                    g.peakKb / 1024.0, win.c_str(), load().c_str());
                std::fflush(stdout);
            }
            double ff = pct(floorFirst, 50), gf = pct(gameFirst, 50);
            noise.push_back(label + ": first frame over " + std::to_string(starts) + " starts, floor " +
                            fmt("%.0f..%.0f ms", minOf(floorFirst), maxOf(floorFirst)) + ", game " +
                            fmt("%.0f..%.0f ms", minOf(gameFirst), maxOf(gameFirst)));
            const bool def = rend == "default";
            const std::string tag = label + " (" + rendererName + ", window " + gameWindow + ", load " +
                                    fmt("%.1f..%.1f", minOf(loads), maxOf(loads)) + ")";
            const size_t firstRow = rows.size();
            row(tag + ": first presented frame, game / floor (median of " + std::to_string(starts) + ")",
                fmt("%.0f / %.0f ms", gf, ff), fmt("game - floor <= +50 ms (now %+.0f)", gf - ff), gf - ff <= 50);
            if (firstOnly) {
                if (!refusals.empty()) {
                    rows.back().refused = true;
                    allOk = false;
                    for (auto& r : refusals) noise.push_back(label + ": REFUSED, " + r + ", not " + size + "+0+0");
                }
                continue;
            }
            row(tag + ": worst frame, first visits", fmt("%.1f ms", maxOf(first)), def ? "<= 50 ms" : "-",
                maxOf(first) <= 50, def);
            row(tag + ": worst frame, later visits", fmt("%.1f ms", maxOf(later)), def ? "<= 50 ms" : "-",
                maxOf(later) <= 50, def);
            const bool swTarget = rend == "software" && w == 1920 && h == 1080;
            const double p99 = pct(later, 99);
            row(tag + ": frame time p50 / p99, later visits (floor's)",
                fmt("%.2f / %.2f ms", pct(later, 50), p99) +
                    fmt(" (%.2f / %.2f)", pct(floorFrames, 50), pct(floorFrames, 99)),
                def        ? "p99 <= 8 ms"
                : swTarget ? "p99 <= 16.7 ms"
                           : "-",
                def ? p99 <= 8 : p99 <= 16.7, def || swTarget);
            row(tag + ": the floor with one full-screen picture a frame, p50 / p99",
                fmt("%.2f / %.2f ms", pct(pictureFrames, 50), pct(pictureFrames, 99)), "-", true, false);
            row(tag + ": peak RSS, game / floor", fmt("%.0f / %.0f MB", gamePeak / 1024.0, floorPeak / 1024.0),
                fmt("game - floor <= +60 MB (now %+.0f)", (gamePeak - floorPeak) / 1024.0),
                gamePeak - floorPeak <= 60 * 1024);
            if (!refusals.empty()) {
                // Figures from a window that is not the size it names measure nothing.
                for (size_t i = firstRow; i < rows.size(); ++i) rows[i].refused = true;
                allOk = false;
                for (auto& r : refusals) noise.push_back(label + ": REFUSED, " + r + ", not " + size + "+0+0");
            }
        }
    }
    if (!hl.dishTicks.empty() && !firstOnly)
        row("logic per tick in the dishes, p50 / p99 / max (headless)",
            fmt("%.1f / %.1f", tickP50, tickP99) + fmt(" / %.1f us", tickMax), "p99 <= 20 us", tickP99 <= 20);
    if (!firstOnly)
        row("one pointer move, path-sampled, p99 (headless, every screen)",
            fmt("%.1f us (p50 %.1f us)", moveP99, moveP50), "<= 50 us", moveP99 <= 50);

    size_t wf = 0;
    for (auto& r : rows) wf = std::max(wf, r.figure.size());
    std::string md = "| figure | measured | target | |\n|---|---|---|---|\n";
    for (auto& r : rows) {
        const char* verdict = r.refused ? "REFUSED" : !r.judged ? "" : r.ok ? "ok" : "OVER";
        std::printf("%-*s  %-26s %-34s %s\n", static_cast<int>(wf), r.figure.c_str(), r.value.c_str(), r.target.c_str(),
                    verdict);
        md += "| " + r.figure + " | " + r.value + " | " + r.target + " | " + verdict + " |\n";
    }
    for (auto& n : noise) std::printf("noise: %s\n", n.c_str());
    std::printf("load at the end: %s\n", load().c_str());
    if (!markdown.empty()) std::ofstream(markdown) << md;
    if (keep)
        std::printf("frame logs kept in %s\n", dir.c_str());
    else
        std::filesystem::remove_all(dir);
    TTF_Quit();
    SDL_Quit();
    return allOk ? 0 : 1;
}
