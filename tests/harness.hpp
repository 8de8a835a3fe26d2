#pragma once
// Test helpers: the whole game driven by script lines, as the headless
// runner does, with what it printed returned for checking.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/register.hpp"
#include "platform/headless/script.hpp"
#include "shell/game_root.hpp"

namespace gk::test {

// The game's own asset library, loaded once per test binary.
inline const AssetLibrary& gameAssets() {
    static AssetLibrary lib = [] {
        AssetLibrary l;
        l.load(GK_GAME_ASSETS);
        return l;
    }();
    return lib;
}

inline const ClassRegistry& gameClasses() {
    static ClassRegistry reg = [] {
        ClassRegistry r;
        registerGame(r);
        return r;
    }();
    return reg;
}

// The lines the class check (as --check-assets runs it) prints for `lib`
// against the game's classes; with `about`, only the lines whose problem
// names one of those words.
inline std::vector<std::string> classCheckLines(const AssetLibrary& lib, std::vector<std::string> about = {}) {
    AssetLibrary report;
    checkClasses(lib, gameClasses(), report);
    std::vector<std::string> lines;
    for (auto& p : report.problems()) {
        bool named = about.empty();
        for (auto& w : about) named = named || p.what.find(w) != std::string::npos;
        if (named) lines.push_back(p.line());
    }
    return lines;
}

// Opens a dish for a cook (chosen before the dish opens, as the cook choice
// does) and runs its first frame, with `first` (input lines) played before it.
inline std::string startDish(const std::string& dish, int cook = 1, const std::string& first = "") {
    return "set root charSelect " + std::to_string(cook) + "\nstart " + dish + "\n" + first + "frames 1\n";
}

// The bundled demo script of a screen ("" when it is missing).
inline std::string bundledDemo(const std::string& screen) {
    std::ifstream in(std::string(GK_GAME_ASSETS) + "/demos/" + screen + ".script");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Game {
public:
    explicit Game(uint64_t seed = 1) : runner_(gameAssets(), gameClasses(), gameHooks(), out_, seed) {}

    // Runs script lines (one command per line); returns what they printed.
    // A bad line fails the test.
    std::string run(const std::string& lines) {
        out_.str("");
        std::istringstream in(lines);
        std::string l;
        int n = 0;
        while (std::getline(in, l)) {
            ++n;
            std::string err;
            if (!runner_.line(l, err)) {
                ADD_FAILURE() << "script line " << n << " '" << l << "': " << err;
                break;
            }
        }
        return out_.str();
    }
    // One print command's answer without its trailing newline.
    std::string ask(const std::string& printLine) {
        std::string s = run(printLine);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    Stage& stage() { return runner_.stage(); }
    RecordingSound& sound() { return runner_.sound(); }
    GameRoot& root() { return *static_cast<GameRoot*>(runner_.root()); }
    Clip* screen() { return root().screen(); }
    ScriptRunner& runner() { return runner_; }

private:
    std::ostringstream out_;
    ScriptRunner runner_;
};

// Script text: `s` n times.
inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A key alternation: the arming press of `first`, then n presses of the
// other key than the one pressed last (`second` first).
inline std::string alternate(int first, int second, int n) {
    std::string out = "key " + std::to_string(first) + "\n";
    for (int i = 0; i < n; ++i) out += "key " + std::to_string(i % 2 == 0 ? second : first) + "\n";
    return out;
}

// A clockwise circle drawn round `centre` the way the stirring hints show it:
// one pointer move a frame, `framesPerTurn` frames a turn (15 is two circles
// a second), from `startDeg` (clockwise from 12 o'clock) on for `degrees`.
inline std::string circleAround(double cx, double cy, double radius, double startDeg, double degrees,
                                int framesPerTurn) {
    const double pi = 3.14159265358979323846;
    std::string out;
    const int steps = static_cast<int>(std::lround(degrees / 360.0 * framesPerTurn));
    for (int i = 0; i <= steps; ++i) {
        const double a = (startDeg + 360.0 * i / framesPerTurn) * pi / 180.0;
        out += "move " + formatNumber(cx + radius * std::sin(a)) + " " + formatNumber(cy - radius * std::cos(a)) +
               "\nframes 1\n";
    }
    return out;
}

// Plays the heat step in front of it as a player who reads only its hint:
// holds the touch area while the hint says hold (frame 1), lets go while it
// says let go (frame 2), and keeps doing the last thing while it is hidden.
// With byKey it holds and lets go of the S key instead of the touch area.
// Returns the frames it took the dish to move on, or -1 after maxFrames.
inline int heatByHints(Game& g, bool byKey = false, int maxFrames = 600, const std::string& control = "t",
                       const std::string& hint = "m2") {
    Clip* dish = g.screen();
    if (!dish || !dish->find(control + ".mctouch")) return -1;
    const int frame = dish->currentFrame();
    if (!byKey) g.run("moveto " + control + ".mctouch\n");
    const std::string hold = byKey ? "keydown 83\n" : "down\n", letGo = byKey ? "keyup 83\n" : "up\n";
    bool holding = false;
    for (int n = 1; n <= maxFrames; ++n) {
        auto* h = dynamic_cast<Clip*>(dish->find(hint));
        if (h && h->visible && h->currentFrame() == 1 && !holding) {
            g.run(hold);
            holding = true;
        } else if (h && h->visible && h->currentFrame() == 2 && holding) {
            g.run(letGo);
            holding = false;
        }
        g.run("frames 1\n");
        if (g.screen() != dish || dish->currentFrame() != frame) {
            if (holding) g.run(letGo);
            return n;
        }
    }
    return -1;
}

}  // namespace gk::test
