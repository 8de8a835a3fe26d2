// gesture-kitchen: the game's command line.
#include <SDL.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/register.hpp"
#include "platform/files.hpp"
#include "platform/headless/script.hpp"
#include "platform/media_check.hpp"
#include "platform/render.hpp"
#include "platform/sdl/sdl_app.hpp"
#ifdef __EMSCRIPTEN__
#include "platform/web/web.hpp"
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
// A demo is a short script, read whole: one longer than this is no demo.
constexpr size_t kMaxDemoBytes = 64u << 20;

bool toNumber(const std::string& s, long long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    gk::startMark("main");
#endif
    bool headless = false, check = false, verbose = false;
    std::string script, assets, record, start, demo, trace, frameLog, profileDir;
    bool profileDirGiven = false;
    std::optional<long long> seed;
    long long frames = -1;
    bool fullscreen = false;
    std::vector<std::string> windowOnly;  // options that mean something in a window only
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
        static const char* forTheWindow[] = {"--fullscreen", "--lab",    "--record",   "--start",
                                             "--demo",       "--frames", "--frame-log"};
        for (const char* w : forTheWindow)
            if (a == w) windowOnly.push_back(a);
        if (a == "--headless")
            headless = true;
        else if (a == "--check-assets")
            check = true;
        else if (a == "-v")
            verbose = true;
        else if (a == "--fullscreen")
            fullscreen = true;
        else if (a == "--no-feedback")
            gk::GameRoot::feedbackAtStart = 0;
        else if (a == "--lab")
            start = "controls_lab";
        else if (a == "--script") {
            if (!value(script)) return 2;
        } else if (a == "--assets") {
            if (!value(assets)) return 2;
        } else if (a == "--record") {
            if (!value(record)) return 2;
        } else if (a == "--trace") {
            if (!value(trace)) return 2;
        } else if (a == "--start") {
            if (!value(start)) return 2;
        } else if (a == "--demo") {
            if (!value(demo)) return 2;
        } else if (a == "--frame-log") {
            if (!value(frameLog)) return 2;
        } else if (a == "--profile-dir") {
            if (!value(profileDir)) return 2;
            if (profileDir.empty()) {
                std::cerr << "gesture-kitchen: --profile-dir needs a folder\n";
                return 2;
            }
            profileDirGiven = true;
        } else if (a == "--seed" || a == "--frames") {
            if (!value(v)) return 2;
            long long n = 0;
            if (!toNumber(v, n) || n < 0) {
                std::cerr << "gesture-kitchen: " << a << " needs a whole number\n";
                return 2;
            }
            if (a == "--seed")
                seed = n;
            else
                frames = n;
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
    if (headless && !windowOnly.empty()) {
        std::cerr << "gesture-kitchen: " << windowOnly.front() << " is for the window, not --headless\n";
        return 2;
    }
    if (verbose && !check) {
        std::cerr << "gesture-kitchen: -v goes with --check-assets\n";
        return 2;
    }

    if (!assets.empty() && !std::filesystem::is_directory(assets)) {
        std::cerr << "gesture-kitchen: no asset library folder " << assets << "\n";
        return 2;
    }

    // A player's records live in the platform's folder for the game's own data. Runs that
    // test, replay or measure start from fresh records and write none, unless told where.
    if (profileDirGiven)
        gk::GameRoot::profileDir = profileDir;
    else if (!headless && !check && demo.empty() && record.empty() && trace.empty() && frameLog.empty() && frames < 0)
        gk::GameRoot::profileDir = playerDataFolder();
#ifdef __EMSCRIPTEN__
    // Every save is copied on to the browser's store.
    gk::Records::afterSave = gk::syncWebFiles;
#endif

    gk::ClassRegistry reg;
    gk::registerGame(reg);
    gk::AssetLibrary lib;
    const std::string root = assets.empty() ? defaultAssets() : assets;

    // Every input is opened, and a demo read whole, before any output is
    // opened: an input that cannot be read costs no file.
    std::unique_ptr<gk::InputFile> scriptFile;
    if (headless && script != "-") {
        std::string err;
        if (!(scriptFile = gk::InputFile::open(script, err))) {
            std::cerr << "gesture-kitchen: " << err << "\n";
            return 2;
        }
    }
    // --demo NAME plays the bundled demo of a screen; --demo FILE any script.
    std::vector<std::string> demoLines;
    if (!demo.empty()) {
        if (!std::filesystem::exists(demo)) {
            std::string bundled = root + "/demos/" + demo + ".script";
            if (!std::filesystem::exists(bundled)) {
                std::cerr << "gesture-kitchen: no demo " << demo << " (neither a file nor a bundled demo)\n";
                return 2;
            }
            if (start.empty()) start = demo;
            demo = bundled;
        }
        std::string err;
        auto in = gk::InputFile::open(demo, err);
        if (in && !gk::readLines(*in, gk::kMaxScriptLine, kMaxDemoBytes, demoLines, err))
            err = "demo " + demo + ": " + err;
        if (in && err.empty()) err = in->error();
        if (!err.empty()) {
            std::cerr << "gesture-kitchen: " << err << "\n";
            return 2;
        }
    }
    // No output may overwrite an input of the run, the asset library or another output.
    const std::pair<const char*, std::string*> outputs[] = {
        {"--trace", &trace}, {"--record", &record}, {"--frame-log", &frameLog}};
    for (size_t i = 0; i < std::size(outputs); ++i) {
        const auto& [option, path] = outputs[i];
        if (path->empty()) continue;
        std::string clash;
        if (scriptFile && gk::sameFile(*path, script))
            clash = "is the script";
        else if (!demo.empty() && gk::sameFile(*path, demo))
            clash = "is the demo";
        else if (gk::insideFolder(*path, root))
            clash = "lies in the asset library";
        for (size_t k = 0; k < i && clash.empty(); ++k)
            if (!outputs[k].second->empty() && gk::sameFile(*path, *outputs[k].second))
                clash = std::string("is also the ") + outputs[k].first + " file";
        if (!clash.empty()) {
            std::cerr << "gesture-kitchen: " << option << " " << *path << " " << clash << "; not overwriting it\n";
            return 2;
        }
    }

    auto loadLibrary = [&] {
#ifdef __EMSCRIPTEN__
        // The page downloads the sounds after the first frame (tools/web/build.sh packs them apart).
        lib.setSoundsLater(true);
        lib.setPictureCostLater(true);
#endif
        lib.load(root);
        gk::checkClasses(lib, reg, lib);
        if (check) {
            gk::checkPicturesDraw(lib);
            gk::checkFontsAndSounds(lib);
        }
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

    // The outputs are written beside their files and put in place once the run has ended well.
    gk::OutputFile traceOut(trace), recordOut(record), frameLogOut(frameLog);
    gk::OutputFile* const files[] = {&traceOut, &recordOut, &frameLogOut};
    for (gk::OutputFile* f : files) {
        std::string err;
        if (!f->target().empty() && !f->open(err)) {
            std::cerr << "gesture-kitchen: " << err << "\n";
            return 2;
        }
    }
    auto finishOutputs = [&] {
        int failed = 0;
        for (gk::OutputFile* f : files) {
            std::string err;
            if (!f->target().empty() && !f->finish(err)) {
                std::cerr << "gesture-kitchen: " << err << "\n";
                failed = 1;
            }
        }
        return failed;
    };
    int code = 0;
    if (headless) {
        gk::ScriptRunner runner(lib, reg, gk::gameHooks(), std::cout, static_cast<uint64_t>(seed.value_or(1)));
        if (!trace.empty()) runner.traceTo(&traceOut.out());
        if (scriptFile) {
            std::istream in(scriptFile.get());
            code = runner.run(in);
        } else {
            code = runner.run(std::cin);
        }
        std::string readError = scriptFile ? scriptFile->error() : "";
        if (!scriptFile && std::ferror(stdin)) readError = "cannot read standard input";
        if (code == 0 && !readError.empty()) {
            std::cerr << "gesture-kitchen: " << readError << "\n";
            code = 2;
        }
    } else {
        // A demo is written for the deal of the first seed, as the tests play it.
        if (!demoLines.empty() && !seed) seed = 1;
        gk::WindowOptions opt;
        if (seed) opt.seed = static_cast<uint64_t>(*seed);
        if (!record.empty()) opt.record = &recordOut.out();
        if (!trace.empty()) opt.trace = &traceOut.out();
        if (!frameLog.empty()) opt.frameLog = &frameLogOut.out();
        opt.startScreen = start;
        opt.demo = std::move(demoLines);
        opt.fullscreen = fullscreen;
        opt.maxFrames = frames;
        opt.edge = "stage_edge";
        opt.prepare = loadLibrary;
        opt.quitInBrowser = [&] { finishOutputs(); };
        code = gk::runWindowed(lib, reg, gk::gameHooks(), opt);
    }
    // A run that failed leaves what it wrote beside the old files, unfinished.
    if (code != 0) return code;
    return finishOutputs();
}
