#pragma once
// A seeded random player: pointer moves, presses, drags and swipes, up to ten
// fingers, keys the game uses and keys it never uses, tilt, trips to the
// background and jumps to any screen, all written as script lines, so a run
// that finds a fault replays exactly.
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "script.hpp"

namespace gk {

class Monkey {
public:
    // `screens`: class names the monkey may jump to now and then.
    Monkey(ScriptRunner& runner, uint64_t seed, std::vector<std::string> screens);

    // Plays up to `events` events, calling `check` after each; stops at the
    // first fault (a `check` answer, or a line the runner refused).
    bool run(long long events, const std::function<std::string()>& check, std::string& fault);

    // The whole run as a script (seed, start, every event's lines).
    std::string script() const;
    long long events() const { return events_; }

private:
    std::string event();
    std::string targetPoint();
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int whole(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    ScriptRunner& runner_;
    uint64_t seed_;
    std::vector<std::string> screens_;
    std::mt19937_64 rng_;
    std::vector<std::string> lines_;
    std::set<int> fingers_;
    long long events_ = 0;
};

}  // namespace gk
