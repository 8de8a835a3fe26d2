// gesture-kitchen: the game's command line.
#include <SDL.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "app/register.hpp"
#include "platform/render.hpp"
#include "platform/script.hpp"
#include "platform/sdl_app.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web.hpp"
#endif
#include "shell/game_root.hpp"

namespace {

void usage() {
    std::cout << "usage: gesture-kitchen [options]\n"
                 "  (no options)              play in a window\n"
                 "  --headless --script FILE  run a script with no window or sound (FILE '-' reads standard input)\n"
                 "  --seed N                  seed the random source (scripts and replays)\n"
                 "  --record FILE             write this session's input as a replayable script\n"
                 "  --trace FILE              write the game's state after every frame (to compare a replay)\n"
                 "  --check-assets [-v]       check the asset library and exit\n"
                 "  --assets DIR              use the asset library in DIR\n"
                 "  --start CLASS             open a screen at once (developer screens)\n"
                 "  --lab                     open the controls lab, where every gesture control can be tried\n"
                 "  --demo FILE               play a script's input in the window, for a viewer\n"
                 "  --fullscreen              start in full screen (F11 toggles)\n"
                 "  --no-feedback             no feedback sounds (ticks, chops, clicks); music and effects play\n"
                 "  --profile-dir DIR         keep the cooks' records and the settings in DIR (headless runs,\n"
                 "                            demos, recordings and measured runs keep none unless given)\n"
                 "  --frames N                quit after N frames\n"
                 "  --frame-log FILE          write one line per presented frame (times, rasters, memory)\n";
}

std::string defaultAssets() {
    if (char* base = SDL_GetBasePath()) {
        std::string dir = std::string(base) + "assets";
        SDL_free(base);
        std::error_code ec;
        if (std::filesystem::is_directory(dir, ec)) return dir;
    }
    return "assets";
}

std::string playerDataFolder() {
#ifdef __EMSCRIPTEN__
    return gk::kWebRecordsFolder;  // the page keeps this folder in the browser's IndexedDB
#else
    std::string dir;
    if (char* p = SDL_GetPrefPath("GestureKitchen", "gesture-kitchen")) {
        dir = p;
        SDL_free(p);
    } else {
        std::cerr << "gesture-kitchen: no folder for the records (" << SDL_GetError() << "); nothing will be kept\n";
    }
    return dir;
#endif
}

bool toNumber(const std::string& s, long long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false, check = false, verbose = false;
    std::string script, assets, record, start, demo, trace, frameLog, profileDir;
    bool profileDirGiven = false;
    long long seed = 0, frames = -1;
    bool fullscreen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "gesture-kitchen: " << a << " needs a value\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--headless") headless = true;
        else if (a == "--check-assets") check = true;
        else if (a == "-v") verbose = true;
        else if (a == "--fullscreen") fullscreen = true;
        else if (a == "--no-feedback") gk::GameRoot::feedbackAtStart = 0;
        else if (a == "--lab") start = "controls_lab";
        else if (a == "--script") { if (!value(script)) return 2; }
        else if (a == "--assets") { if (!value(assets)) return 2; }
        else if (a == "--record") { if (!value(record)) return 2; }
        else if (a == "--trace") { if (!value(trace)) return 2; }
        else if (a == "--start") { if (!value(start)) return 2; }
        else if (a == "--demo") { if (!value(demo)) return 2; }
        else if (a == "--frame-log") { if (!value(frameLog)) return 2; }
        else if (a == "--profile-dir") {
            if (!value(profileDir)) return 2;
            if (profileDir.empty()) {
                std::cerr << "gesture-kitchen: --profile-dir needs a folder\n";
                return 2;
            }
            profileDirGiven = true;
        }
        else if (a == "--seed" || a == "--frames") {
            if (!value(v)) return 2;
            long long n = 0;
            if (!toNumber(v, n) || n < 0) {
                std::cerr << "gesture-kitchen: " << a << " needs a whole number\n";
                return 2;
            }
            (a == "--seed" ? seed : frames) = n;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "gesture-kitchen: unknown option " << a << "\n";
            usage();
            return 2;
        }
    }
    if (headless && script.empty()) {
        std::cerr << "gesture-kitchen: --headless needs --script FILE\n";
        return 2;
    }

    if (!assets.empty() && !std::filesystem::is_directory(assets)) {
        std::cerr << "gesture-kitchen: no asset library folder " << assets << "\n";
        return 2;
    }

    // A player's records live in the platform's folder for the game's own data. Runs that
    // test, replay or measure start from fresh records and write none, unless told where.
    if (profileDirGiven) gk::GameRoot::profileDir = profileDir;
    else if (!headless && !check && demo.empty() && record.empty() && trace.empty() && frameLog.empty() && frames < 0)
        gk::GameRoot::profileDir = playerDataFolder();

    gk::ClassRegistry reg;
    gk::registerGame(reg);
    gk::AssetLibrary lib;
    const std::string root = assets.empty() ? defaultAssets() : assets;
    auto loadLibrary = [&] {
        lib.load(root);
        gk::checkClasses(lib, reg, lib);
        if (check) gk::checkPicturesDraw(lib);
        if (lib.problems().empty()) return true;
        for (auto& p : lib.problems()) std::cerr << p.line() << "\n";
        std::cerr << "gesture-kitchen: the asset library has " << lib.problems().size()
                  << " problem(s); not starting\n";
        return false;
    };
    // The window's game loads its library while the display starts.
    const bool windowed = !check && !headless;
    if (!windowed && !loadLibrary()) return 1;
    if (check) {
        if (verbose)
            for (auto& [name, s] : lib.symbols())
                if (s.placeholder) std::cout << s.file << ": symbol '" << name << "': placeholder art\n";
        std::cout << "assets ok: " << lib.symbols().size() << " symbols, " << reg.all().size() << " classes\n";
        return 0;
    }

    if (headless) {
        gk::ScriptRunner runner(lib, reg, gk::gameHooks(), std::cout, static_cast<uint64_t>(seed ? seed : 1));
        std::ofstream traceFile;
        if (!trace.empty()) {
            traceFile.open(trace);
            if (!traceFile) {
                std::cerr << "gesture-kitchen: cannot write " << trace << "\n";
                return 2;
            }
            runner.traceTo(&traceFile);
        }
        if (script == "-") return runner.run(std::cin);
        std::ifstream in(script);
        if (!in) {
            std::cerr << "gesture-kitchen: cannot read " << script << "\n";
            return 2;
        }
        return runner.run(in);
    }

    // --demo NAME plays the bundled demo of a screen; --demo FILE any script.
    if (!demo.empty() && !std::filesystem::exists(demo)) {
        std::string bundled = root + "/demos/" + demo + ".script";
        if (!std::filesystem::exists(bundled)) {
            std::cerr << "gesture-kitchen: no demo " << demo << " (neither a file nor a bundled demo)\n";
            return 2;
        }
        if (start.empty()) start = demo;
        demo = bundled;
    }
    // A demo is written for the deal of the first seed, as the tests play it.
    if (!demo.empty() && seed == 0) seed = 1;
    gk::WindowOptions opt;
    opt.seed = static_cast<uint64_t>(seed);
    opt.record = record;
    opt.trace = trace;
    opt.startScreen = start;
    opt.demoScript = demo;
    opt.fullscreen = fullscreen;
    opt.maxFrames = frames;
    opt.frameLog = frameLog;
    opt.edge = "stage_edge";
    opt.prepare = loadLibrary;
    return gk::runWindowed(lib, reg, gk::gameHooks(), opt);
}
