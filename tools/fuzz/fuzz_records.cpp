// libFuzzer harness: the records file as the game reads it. Whatever the file
// holds, reading it gives records or a reason; records read back from what
// the game writes of them are the same records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;  // a size cap: a records file of many cooks is a few KB
    std::string why;
    auto got = gk::parseRecords(std::string_view(reinterpret_cast<const char*>(data), size), why);
    if (!got) {
        if (why.empty()) {
            std::fprintf(stderr, "fuzz_records: refused with no reason\n");
            std::abort();
        }
        return 0;
    }
    const std::string written = gk::writeRecords(*got);
    std::string again;
    auto back = gk::parseRecords(written, again);
    if (!back || !(*back == *got)) {
        std::fprintf(stderr, "fuzz_records: what was written does not read back (%s)\n", again.c_str());
        std::abort();
    }
    return 0;
}
