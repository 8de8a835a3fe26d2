#pragma once
// The browser front end beside the SDL one: the page's animation frames call the
// windowed game's frame step, and a few functions let the page talk to the game.
#include <functional>
#include <memory>

#include "sdl/sdl_app.hpp"

namespace gk {

// The folder the page mounts on the browser's IndexedDB before the game starts
// (tools/web/index.html); the records live there.
constexpr const char* kWebRecordsFolder = "/records";
// Copies that folder to IndexedDB (after every save); the browser does it in the background.
void syncWebFiles();

// The size in pixels the page's canvas will have once the window is made: its CSS
// size (the page makes it fill the browser's window) times the device pixel ratio.
// False when the page has no such canvas.
bool canvasPixelSize(int& w, int& h);

// Notes the time a step of the game's start ended (the page keeps them in
// Module.gkStart, milliseconds since navigation), so the browser benchmark can say
// where a first frame's time goes.
void startMark(const char* step);

// Hands the game to the browser's main loop. Never returns: main's stack frame (the
// asset library and the class registry) stays alive while the page runs the game.
// `quit` runs once the game has quit (its window closed).
[[noreturn]] void runInBrowser(std::unique_ptr<WindowedGame> game, std::function<void()> quit);

}  // namespace gk
