#pragma once
// Playing a dish the way a player does, for the dish tests: waiting for a
// frame, drags onto a target and a seeded monkey (key alternations, the
// heat step by its hints and the demos are the harness's).
#include <cstdint>
#include <random>
#include <string>

#include "dishes/dish_frame.hpp"
#include "harness.hpp"

namespace gk::test {

// Runs frames until the screen shows frame `frame` (at most `maxFrames`).
inline std::string screenOf(Game& g) { return g.ask("print screen"); }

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

// A seeded monkey: up to `frames` frames of random pointer moves, presses,
// releases, swipes and the game's keys, a few inputs a frame, until the
// screen shows frame `stopAt`; false if it never did.
inline bool monkey(Game& g, uint32_t seed, int frames, int stopAt) {
    std::mt19937 rnd(seed);
    const int keys[] = {65, 68, 69, 80, 81, 82, 83, 87, 88, 90};
    auto pick = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<uint32_t>(n)); };
    const std::string dish = g.screen() ? g.screen()->className() : "";
    for (int f = 0; f < frames; ++f) {
        std::string lines;
        for (int i = pick(4); i > 0; --i) {
            switch (pick(7)) {
                case 0:
                case 1:
                    lines += "move " + std::to_string(pick(1280)) + " " + std::to_string(pick(720)) + "\n";
                    break;
                case 2:
                    lines += "down\n";
                    break;
                case 3:
                    lines += "up\n";
                    break;
                case 4:
                    lines += "key " + std::to_string(keys[pick(10)]) + "\n";
                    break;
                case 5:
                    lines += (pick(2) ? "keydown 83\n" : "keyup 83\n");
                    break;
                default:
                    lines += "swipe " + std::to_string(pick(3) - 1) + " " + std::to_string(pick(3) - 1) + "\n";
                    break;
            }
        }
        g.run(lines + "frames 1\n");
        // A player who paused by a stray tap resumes; one who left has not finished.
        if (g.screen() && g.screen()->className() != dish) return false;
        if (g.screen() && dish::numberOf(g.screen(), "paused").value_or(0) == 1) g.run("key 27\n");
        if (g.screen() && g.screen()->currentFrame() == stopAt) return true;
    }
    return false;
}

// Random play of one dish, one cook per seed, until its clock runs out or
// its steps are done: it must end on its result frame with nothing of its
// steps left, and back must lead to the dish choice.
inline void expectRandomPlayEnds(const std::string& dish, int resultFrame) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        Game g(seed);
        g.run("set root charSelect " + std::to_string(seed) + "\nstart " + dish + "\nframes 1\n");
        ASSERT_TRUE(monkey(g, seed, 4500, resultFrame)) << dish << " seed " << seed;
        g.run("up\nkeyup 83\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"),
                  "screen " + dish + " " + std::to_string(resultFrame) + "\nhandlers frame=0 timers=0 keys=0\n")
            << "seed " << seed;
        g.run("moveto btback\nclick\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1") << dish << " seed " << seed;
    }
}

}  // namespace gk::test
