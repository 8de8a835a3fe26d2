// libFuzzer harness: the headless runner over the whole game. Each input is
// a script; every line it runs is followed by the soak's rules (one screen
// in the holder, no handler left behind, no clock below 0, no number NaN),
// and a broken rule stops the fuzzer as a crash would. Lines that would only
// make a run slow (long waits) or write files (shot) are left out.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/register.hpp"
#include "platform/headless/script.hpp"
#include "tools/soak/rules.hpp"

namespace {
gk::AssetLibrary* g_lib = nullptr;
gk::ClassRegistry* g_reg = nullptr;

// A line worth running here: no file written, no more than a few seconds of game time.
bool quick(const std::string& line) {
    std::istringstream in(line);
    std::string word, value;
    in >> word >> value;
    if (word == "shot") return false;
    double n = 0;
    auto r = std::from_chars(value.data(), value.data() + value.size(), n);
    const bool number = r.ec == std::errc();
    if (word == "frames") return !number || n <= 150;
    if (word == "wait") return !number || n <= 5000;
    return true;
}
}  // namespace

// The game's asset library, from GK_FUZZ_ASSETS (tools/fuzz.sh sets it).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("GK_FUZZ_ASSETS");
    g_lib = new gk::AssetLibrary;
    g_reg = new gk::ClassRegistry;
    gk::registerGame(*g_reg);
    if (!dir || !g_lib->load(dir)) {
        std::fprintf(stderr, "fuzz_script: set GK_FUZZ_ASSETS to the game's asset library\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // a size cap: a few dozen lines find what longer scripts do
    std::ostringstream out;
    gk::ScriptRunner runner(*g_lib, *g_reg, gk::gameHooks(), out, 1);
    std::set<std::string> seen;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    for (std::string line; std::getline(in, line);) {
        if (!quick(line)) continue;
        std::string error;
        if (!runner.line(line, error)) continue;  // a refused line changes nothing
        if (!runner.root()) continue;
        auto* root = static_cast<gk::GameRoot*>(runner.root());
        if (auto fault = gk::soak::check(*root, runner.stage(), seen); !fault.empty()) {
            std::fprintf(stderr, "fuzz_script: after '%s': %s\n", line.substr(0, 80).c_str(), fault.c_str());
            std::abort();
        }
    }
    return 0;
}
