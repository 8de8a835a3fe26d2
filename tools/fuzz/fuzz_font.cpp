// libFuzzer harness: a font file as the asset check opens it, every
// printable character drawn.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/media_check.hpp"

namespace {
std::string g_chars;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDL_SetError("warm-up");  // SDL's error buffer, made before fuzzing (not a leak of the first input)
    for (char c = 33; c < 127; ++c) g_chars += c;
    g_chars += "\xE0\xB8\x81\xE0\xB8\xB1";  // Thai, a consonant and a mark above
    (void)gk::fontProblem("", g_chars);     // the font library starts once
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    (void)gk::fontProblem(std::string(reinterpret_cast<const char*>(data), size), g_chars);
    return 0;
}
