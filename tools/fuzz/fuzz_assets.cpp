// libFuzzer harness: the asset library's loader over every JSON file kind.
// The first byte picks the kind: library.json, or one clip file (with an
// empty library), or the input split at a NUL into library.json and a clip
// file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;  // a size cap: clip files are a few KB
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    gk::AssetLibrary lib;
    switch (data[0] % 3) {
        case 0:
            lib.loadTexts(text, {});
            break;
        case 1:
            lib.loadTexts(R"({ "fonts": {}, "sounds": {} })", {{"clips/fuzz.json", text}});
            break;
        default: {
            auto nul = text.find('\0');
            lib.loadTexts(text.substr(0, nul),
                          {{"clips/fuzz.json", nul == std::string::npos ? "" : text.substr(nul + 1)}});
        }
    }
    for (auto& p : lib.problems()) (void)p.line();
    return 0;
}
