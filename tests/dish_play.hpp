#pragma once
// Playing a dish the way a player does, for the dish tests: key
// alternations, reading numbers off the screen, holding the heat marker in
// its band by watching the band, and drags onto a target.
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

// A number the screen shows (`print child PATH PROP`).
inline double number(Game& g, const std::string& path, const std::string& prop) {
    const std::string s = g.ask("print child " + path + " " + prop);
    return std::stod(s.substr(s.rfind(' ') + 1));
}

inline std::string screenOf(Game& g) { return g.ask("print screen"); }

// Holds the heat marker of `t` in its band until the heat step ends (the
// screen changes), with the S key or with the touch area; false if it never does.
inline bool holdHeat(Game& g, bool byKey, int maxFrames = 900) {
    const std::string before = screenOf(g);
    bool held = false;
    for (int f = 0; f < maxFrames; ++f) {
        if (screenOf(g) != before) {
            g.run(byKey ? "keyup 83\n" : "up\n");
            return true;
        }
        const bool want = number(g, "t.tabb", "x") < number(g, "t.medd", "x");
        if (want != held) {
            if (byKey) g.run(want ? "keydown 83\n" : "keyup 83\n");
            else g.run(want ? "moveto t.mctouch\ndown\n" : "moveto t.mctouch\nup\n");
            held = want;
        }
        g.run("frames 1\n");
    }
    return false;
}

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

}  // namespace gk::test
