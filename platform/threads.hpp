#pragma once
// Whether this build runs work on threads of its own. Every build does but the
// browser's single-threaded one: a page that is not cross-origin isolated has
// no shared memory, so there it draws every picture on the page's one thread.
namespace gk {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif
// Whether a file read off the main thread waits for it: in the threaded browser
// build the file system lives on the page's thread, and every read from a worker
// is a round trip to that (busy) thread. There the asset library keeps the
// pictures' texts it reads at load, and the rasterisers draw from them.
#ifdef __EMSCRIPTEN_PTHREADS__
inline constexpr bool kFilesOnMainThread = true;
#else
inline constexpr bool kFilesOnMainThread = false;
#endif
}  // namespace gk
