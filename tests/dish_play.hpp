#pragma once
// Playing a dish the way a player does, for the dish tests: key
// alternations, waiting for a frame, and drags onto a target (the heat step
// by its hints is `heatByHints` of the harness).
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "harness.hpp"

namespace gk::test {

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// n alternations of a key pair, after the press that arms the latches.
inline std::string alternations(int first, int second, int n) {
    std::string out = "key " + std::to_string(first) + "\n";
    for (int i = 0; i < n; ++i) out += "key " + std::to_string(i % 2 == 0 ? second : first) + "\n";
    return out;
}

inline std::string screenOf(Game& g) { return g.ask("print screen"); }

// Runs frames until the screen shows frame `frame` (at most `maxFrames`).
inline bool untilFrame(Game& g, int frame, int maxFrames = 400) {
    const std::string want = " " + std::to_string(frame);
    for (int f = 0; f < maxFrames; ++f) {
        const std::string s = screenOf(g);
        if (s.size() > want.size() && s.compare(s.size() - want.size(), want.size(), want) == 0) return true;
        g.run("frames 1\n");
    }
    return false;
}

// Drags a child of the screen onto another child, frame by frame.
inline std::string dragOnto(const std::string& item, const std::string& target) {
    return "moveto " + item + "\ndown\nframes 1\nmoveto " + target + "\nframes 1\nup\nframes 1\n";
}

// Plays the dish's bundled demo script and tells how it ended: the screen,
// the cook of a won dish, the grade and what handlers are left.
inline std::string playDemo(Game& g, const std::string& dish) {
    std::ifstream in(std::string(GK_GAME_ASSETS) + "/demos/" + dish + ".script");
    if (!in) return "no demo bundled for " + dish;
    std::stringstream demo;
    demo << in.rdbuf();
    g.run(demo.str());
    return g.run("print screen\nprint child charWin visible\nprint child grademt frame\nprint handlers\n");
}

// A seeded monkey: up to `frames` frames of random pointer moves, presses,
// releases, swipes and the game's keys, a few inputs a frame, until the
// screen shows frame `stopAt`; false if it never did.
inline bool monkey(Game& g, uint32_t seed, int frames, int stopAt) {
    std::mt19937 rnd(seed);
    const int keys[] = {65, 68, 69, 80, 81, 82, 83, 87, 88, 90};
    auto pick = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<uint32_t>(n)); };
    for (int f = 0; f < frames; ++f) {
        std::string lines;
        for (int i = pick(4); i > 0; --i) {
            switch (pick(7)) {
                case 0: case 1: lines += "move " + std::to_string(pick(1280)) + " " + std::to_string(pick(720)) + "\n"; break;
                case 2: lines += "down\n"; break;
                case 3: lines += "up\n"; break;
                case 4: lines += "key " + std::to_string(keys[pick(10)]) + "\n"; break;
                case 5: lines += (pick(2) ? "keydown 83\n" : "keyup 83\n"); break;
                default: lines += "swipe " + std::to_string(pick(3) - 1) + " " + std::to_string(pick(3) - 1) + "\n"; break;
            }
        }
        g.run(lines + "frames 1\n");
        if (g.screen() && g.screen()->currentFrame() == stopAt) return true;
    }
    return false;
}

}  // namespace gk::test
