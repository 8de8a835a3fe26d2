// gk-soak: the long random-play soak. Plays many seeds of random events over
// every screen, checks the game's rules after each event, and saves a failing
// seed's run as a replay script.
#include <charconv>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/register.hpp"
#include "platform/headless/monkey.hpp"
#include "tools/soak/rules.hpp"

namespace {
bool whole(const std::string& s, long long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 0;
}
}  // namespace

int main(int argc, char** argv) {
    long long events = 1000000, first = 1, last = 50;
    std::string assets = "assets", save = ".";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], v = i + 1 < argc ? argv[i + 1] : "";
        bool ok = true;
        if (a == "--events")
            ok = whole(v, events), ++i;
        else if (a == "--seeds") {
            auto dash = v.find('-');
            ok = dash != std::string::npos && whole(v.substr(0, dash), first) && whole(v.substr(dash + 1), last) &&
                 first <= last;
            ++i;
        } else if (a == "--assets")
            assets = v, ++i;
        else if (a == "--save")
            save = v, ++i;
        else
            ok = false;
        if (!ok) {
            std::cerr << "usage: gk-soak [--events N] [--seeds A-B] [--assets DIR] [--save DIR]\n";
            return 2;
        }
    }
    gk::ClassRegistry reg;
    gk::registerGame(reg);
    gk::AssetLibrary lib;
    if (!lib.load(assets)) {
        std::cerr << "gk-soak: the asset library in " << assets << " has problems\n";
        return 2;
    }
    const auto screens = gk::soak::screens(reg);
    const long long seeds = last - first + 1, perSeed = (events + seeds - 1) / seeds;
    std::set<std::string> seen;
    long long survived = 0, failures = 0, leaked = 0;
    for (long long seed = first; seed <= last && survived < events; ++seed) {
        std::ostringstream out;
        gk::ScriptRunner runner(lib, reg, gk::gameHooks(), out, static_cast<uint64_t>(seed));
        gk::Monkey monkey(runner, static_cast<uint64_t>(seed), screens);
        std::string fault;
        bool ok = monkey.run(
            std::min(perSeed, events - survived),
            [&] { return gk::soak::check(*static_cast<gk::GameRoot*>(runner.root()), runner.stage(), seen); }, fault);
        survived += monkey.events();
        if (!ok) {
            ++failures;
            if (fault.rfind("handler left behind", 0) == 0) ++leaked;
            std::string file = save + "/soak_seed_" + std::to_string(seed) + ".script";
            std::ofstream(file) << monkey.script();
            std::cout << "seed " << seed << ": " << fault << " (after " << monkey.events()
                      << " events; replay: " << file << ")\n";
        }
    }
    std::cout << "events survived " << survived << ", screens visited " << seen.size() << " of " << screens.size()
              << ", handlers leaked " << leaked << ", failures " << failures << "\n";
    return failures ? 1 : 0;
}
