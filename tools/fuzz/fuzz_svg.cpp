// libFuzzer harness: the SVG path the game draws with. A picture passes the
// library's check first (size, features, what it costs to draw), then
// SDL_image's vector loader rasterises it, at a size capped as the game caps it.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/assets.hpp"
#include "platform/rasterise.hpp"

// SDL keeps its error text in a buffer made at the first error: make it
// before fuzzing, so it is not taken for a leak of the first failing input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDL_SetError("warm-up");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 32768) return 0;  // a size cap: the game's pictures are a few KB
    const std::string text(reinterpret_cast<const char*>(data), size);
    gk::SvgInfo info;
    if (!gk::inspectSvg(text, info).empty()) return 0;
    // The game never rasterises a side past 4096; here a smaller cap keeps runs quick.
    const int w = std::clamp(static_cast<int>(std::min(info.w, 256.0)), 1, 256);
    const int h = std::clamp(static_cast<int>(std::min(info.h, 256.0)), 1, 256);
    // Drawn as the game draws it: its cost bounded again at the size asked for.
    if (SDL_Surface* s = gk::drawSvgText(text, w, h)) SDL_FreeSurface(s);
    return 0;
}
