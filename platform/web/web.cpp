// The browser front end. The page (tools/web/index.html) calls these through
// Module.ccall; web_bridge.js wraps them as command(), the tilt bridge and the
// frame figures.
#include "web.hpp"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// platform/web_library.js: brings in the emscripten helpers SDL2 calls from its JavaScript.
extern "C" void gk_web_helpers();

namespace gk {

namespace {

std::unique_ptr<WindowedGame> live;
double lastStepAt = 0;  // when the last step began (ms, the page's clock)
double stepGap = 0;     // the time between steps, as it goes
std::function<void()> quitting;
bool shown = false;
// What the last frame steps cost, in milliseconds, as a ring.
std::vector<double> stepMs;
size_t stepAt = 0;
constexpr size_t kKeptSteps = 600;

void step() {
    if (!live) return;
    double t0 = emscripten_get_now();
    if (lastStepAt > 0) {
        const double gap = std::min(t0 - lastStepAt, 100.0);
        stepGap = stepGap > 0 ? stepGap * 0.9 + gap * 0.1 : gap;
    }
    lastStepAt = t0;
    auto s = live->frame();
    double ms = emscripten_get_now() - t0;
    if (s == WindowedGame::Step::Drew || s == WindowedGame::Step::Idle) {
        // The rest of the game frame goes to the work between frames, here:
        // on a slow phone the browser's frames come too far apart for a
        // step to find the game's next frame not yet due, and a task after
        // this one ran too late to find any time. Never within 3 ms of the
        // next step's time (the steps' own pace, and at most a game frame),
        // so the browser's frames do not come further apart for it.
        const double period = 1000.0 / kFrameRate;
        const double until = t0 + std::min(stepGap > 0 ? stepGap : period, period) - 3;
        const double left = until - emscripten_get_now();
        if (left > 0.5)
            live->between(std::chrono::steady_clock::now() +
                          std::chrono::microseconds(static_cast<long long>(left * 1000)));
    }
    if (s == WindowedGame::Step::Drew) {
        if (stepMs.size() < kKeptSteps)
            stepMs.push_back(ms);
        else
            stepMs[stepAt] = ms;
        stepAt = (stepAt + 1) % kKeptSteps;
        if (!shown) {
            shown = true;
            startMark("first frame");
            // clang-format off
            EM_ASM({ if (Module.onFirstFrame) Module.onFirstFrame(); });
            // clang-format on
        }
    } else if (s == WindowedGame::Step::Quit) {
        emscripten_cancel_main_loop();
        live.reset();
        if (quitting) quitting();
        // clang-format off
        EM_ASM({ if (Module.onQuit) Module.onQuit(); });
        // clang-format on
    }
}

}  // namespace

void startMark(const char* step) {
    // clang-format off
    EM_ASM({ (Module.gkStart = Module.gkStart || {})[UTF8ToString($0)] = performance.now(); }, step);
    // clang-format on
}

bool canvasPixelSize(int& w, int& h) {
    double cw = 0, ch = 0;
    if (emscripten_get_element_css_size("#canvas", &cw, &ch) != EMSCRIPTEN_RESULT_SUCCESS || cw < 1 || ch < 1)
        return false;
    // As SDL sizes it for a resizable high-DPI window: truncated to whole pixels.
    const double ratio = emscripten_get_device_pixel_ratio();
    w = static_cast<int>(cw * ratio);
    h = static_cast<int>(ch * ratio);
    return true;
}

void syncWebFiles() {
    // One copy to IndexedDB at a time; a save made meanwhile is copied right after it.
    // clang-format off
    EM_ASM({
        if (typeof IDBFS === 'undefined' || !Module.gkRecordsMounted) return;
        var s = Module.gkSync || (Module.gkSync = {busy : false, again : false, done : 0});
        var run = function() {
            s.busy = true;
            s.again = false;
            FS.syncfs(false, function(err) {
                if (err) console.warn('records: not kept in the browser store', err);
                s.busy = false;
                if (s.again) return run();
                s.done++;
                if (Module.onRecordsStored) Module.onRecordsStored(s.done);
            });
        };
        if (s.busy) s.again = true;
        else run();
        // clang-format on
    });
}

void runInBrowser(std::unique_ptr<WindowedGame> game, std::function<void()> quit) {
    gk_web_helpers();
    live = std::move(game);
    quitting = std::move(quit);
    // 0: the browser's own display rate; the game's fixed step paces itself inside.
    emscripten_set_main_loop(step, 0, 1);
    __builtin_unreachable();
}

}  // namespace gk

extern "C" {

// One line of the headless runner's vocabulary, run on the live game.
EMSCRIPTEN_KEEPALIVE const char* gk_command(const char* line) {
    static std::string out;
    out = gk::live ? gk::live->command(line ? line : "") : std::string("error: the game is not running");
    return out.c_str();
}

// A device-motion reading (accelerationIncludingGravity x and y, m/s²) and the screen's angle.
EMSCRIPTEN_KEEPALIVE void gk_device_motion(double ax, double ay, int screenAngle) {
    if (gk::live) gk::live->sensorReading(ax, ay, screenAngle);
}

// The page has unpacked the sounds, which it downloads after the first frame.
EMSCRIPTEN_KEEPALIVE void gk_sounds_arrived() {
    if (gk::live) gk::live->soundsArrived();
}

// A finger on the canvas (kind 0 down, 1 moved, 2 up or cancelled), at fractions of
// the canvas's width and height. The page hands fingers on itself: the browser's own
// events through SDL come in whole CSS pixels, nearly two stage pixels on a phone.
// They go through SDL's queue as SDL's own would, so the game reads them one way.
EMSCRIPTEN_KEEPALIVE void gk_touch(int kind, double finger, double fx, double fy) {
    if (!gk::live) return;
    SDL_Event e{};
    e.type = kind == 0 ? SDL_FINGERDOWN : kind == 1 ? SDL_FINGERMOTION : SDL_FINGERUP;
    e.tfinger.timestamp = SDL_GetTicks();
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = static_cast<SDL_FingerID>(finger);
    e.tfinger.x = static_cast<float>(fx);
    e.tfinger.y = static_cast<float>(fy);
    e.tfinger.pressure = kind == 2 ? 0.0f : 1.0f;
    SDL_PushEvent(&e);
}

// The phone's back gesture (a history back the page caught).
EMSCRIPTEN_KEEPALIVE void gk_back() {
    if (gk::live) gk::live->back();
}

// "frames N median M p99 P worst W" over the kept frame steps, in milliseconds.
EMSCRIPTEN_KEEPALIVE const char* gk_frame_figures() {
    static std::string out;
    std::vector<double> v = gk::stepMs;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v.empty() ? 0.0 : v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
    char buf[160];
    std::snprintf(buf, sizeof buf, "frames %zu median %.2f p99 %.2f worst %.2f", v.size(), at(0.5), at(0.99),
                  v.empty() ? 0.0 : v.back());
    out = buf;
    return out.c_str();
}
}
