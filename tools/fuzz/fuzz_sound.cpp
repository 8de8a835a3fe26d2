// libFuzzer harness: a sound file as the asset check opens it: its header
// read through, then decoded whole as an effect and opened as a track.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/media_check.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SDL_SetError("warm-up");  // SDL's error buffer, made before fuzzing (not a leak of the first input)
    std::string error;
    if (!gk::openDecodingMixer(error)) {
        std::fprintf(stderr, "fuzz_sound: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 18)) return 0;
    (void)gk::soundProblem(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
