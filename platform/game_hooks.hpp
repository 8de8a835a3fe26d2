#pragma once
// What the back ends (the window, the browser, the headless runner) need of
// the game, so the platform knows no game code.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "stage.hpp"

namespace gk {

struct GameHooks {
    // Creates the game root on the stage and runs its start.
    std::function<std::shared_ptr<Clip>(Stage&)> start;
    // Switches screens (the game's callMC).
    std::function<void(Clip& root, const std::string& screen)> open;
    // The screen now shown, or nullptr.
    std::function<Clip*(Clip& root)> screen;
    // Whether the game draws its own mark at the pointer now (a window then
    // hides the system pointer).
    std::function<bool(Clip& root)> drawsPointer;
    // `print WHAT ...` for what the game itself answers (its records): true
    // when it knew WHAT, with `error` set when the line was wrong all the same.
    std::function<bool(Clip& root, const std::vector<std::string>& words, std::ostream& out, std::string& error)> print;
};

}  // namespace gk
