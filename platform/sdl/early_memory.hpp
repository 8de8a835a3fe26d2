#pragma once
// Memory for the first screen's software textures, made ready while the
// window opens. The software renderer keeps a texture as plain memory that it
// allocates and clears when the texture is made; at 2560x1440 the first
// screen's 21 MB of it took 13 to 17 ms to make on the drawing thread, nearly
// all of it the system handing over new pages. Blocks of the sizes the first
// screen will ask for are mapped ahead (on any thread), and the library's
// allocations of those sizes are served from them.
#include <cstddef>
#include <vector>

namespace gk::early_memory {

// Routes the library's allocations through the blocks (before its first big allocation).
void install();
// Maps and fills blocks for allocations of these byte sizes (at least 256 KiB each).
void prepare(const std::vector<size_t>& sizes);
// While serving, allocations of those sizes take the blocks. Only the
// drawing thread's first textures are served: other allocations of a block's
// size (the library makes a buffer of the window's size it never touches)
// would hold its memory for nothing.
void serve(bool on);
// Lets go of the blocks no allocation took.
void releaseUnused();
// Blocks handed to allocations so far, and blocks still waiting.
int taken();
int waiting();

}  // namespace gk::early_memory
