#pragma once
// The browser front end beside the SDL one: the page's animation frames call the
// windowed game's frame step, and a few functions let the page talk to the game.
#include <memory>

#include "sdl_app.hpp"

namespace gk {

// Hands the game to the browser's main loop. Never returns: main's stack frame (the
// asset library and the class registry) stays alive while the page runs the game.
[[noreturn]] void runInBrowser(std::unique_ptr<WindowedGame> game);

}  // namespace gk
