#include "sdl_app.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <atomic>
#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "ahead.hpp"
#include "early_memory.hpp"
#include "frame_log.hpp"
#include "render.hpp"
#include "stage_view.hpp"
#include "threads.hpp"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "web/web.hpp"
#endif

namespace gk {

namespace {

#ifndef __EMSCRIPTEN__
void startMark(const char*) {}  // the browser's page times the steps of the start
#endif

int gameKeyCode(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return 65 + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return 48 + (k - SDLK_0);
    if (k == SDLK_SPACE) return 32;
    if (k == SDLK_RETURN || k == SDLK_KP_ENTER) return kKeyEnter;
    if (k == SDLK_BACKSPACE) return 8;
    // A device's back key is the desktop's Escape.
    if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) return kKeyEscape;
    if (k == SDLK_TAB) return kKeyTab;
    if (k == SDLK_LSHIFT || k == SDLK_RSHIFT) return kKeyShift;
    if (k == SDLK_LEFT) return kKeyLeft;
    if (k == SDLK_UP) return kKeyUp;
    if (k == SDLK_RIGHT) return kKeyRight;
    if (k == SDLK_DOWN) return kKeyDown;
    return 0;
}

// The session's input as a replayable script, when asked for.
class Recorder {
public:
    explicit Recorder(std::ostream* out) : out_(out), rec_(out ? *out : std::cout) {}
    bool on() const { return out_ != nullptr; }
    void line(Stage& stage, const std::string& text) {
        if (on()) rec_.line(stage, text);
    }
    void started(Stage& stage, uint64_t seed, const std::string& screen) {
        if (on()) rec_.started(stage, seed, screen);
    }
    void finish(Stage& stage) {
        if (on()) rec_.finish(stage);
    }

    // Once a frame: a crashed session's recording keeps what came before it.
    void flush() {
        if (on()) out_->flush();
    }

private:
    std::ostream* out_;
    SessionRecorder rec_;
};

}  // namespace

// Pausing follows the window and the app at once, from SDL's event watch: a browser
// stops calling the frame step while its page is hidden, so the sound must stop right
// when SDL is told, not at the next frame.
struct WindowedGame::Impl {
    Impl(const AssetLibrary& l, const ClassRegistry& r, const GameHooks& h, const WindowOptions& o)
        : lib(l), reg(r), hooks(h), opt(o), rec(o.record) {}
    const AssetLibrary& lib;
    const ClassRegistry& reg;
    GameHooks hooks;
    WindowOptions opt;
    Recorder rec;
    int code = 0;
    SDL_Window* win = nullptr;
    SDL_Renderer* sr = nullptr;
    SDL_Sensor* accel = nullptr;
    SDL_Haptic* haptic = nullptr;  // a phone's vibrator (Android)
    std::unique_ptr<MixerSound> sound;
    std::unique_ptr<Stage> stage;
    std::shared_ptr<Clip> root;
    std::shared_ptr<Clip> edge;  // drawn around the stage, never part of the game's tree
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<MakingAhead> ahead;  // the next screens' pictures and labels, made in the waits
    std::unique_ptr<FrameLog> frameLog;
    FirstPictures firstPictures;
    double idleUs = 0;    // picture work done between the last frame and the next
    int aheadBefore = 0;  // pictures and labels made ahead before the last frame
    // This thread's time in the frame steps since the last present (not its sleeps).
    double busyUs = 0;
    std::chrono::steady_clock::time_point stepStart;
    bool watching = false;

    std::map<SDL_FingerID, int> fingerIds;
    int nextFinger = 1;
    // A demo plays a script's input in the window, paced to its frames.
    size_t demoAt = 0;
    std::unique_ptr<ScriptRunner> demoPlayer;
    // Lines from outside (the web page), answered at once.
    std::ostringstream answers;
    std::unique_ptr<ScriptRunner> asker;

    bool running = true, systemPointerHidden = false;
    // Set by SDL's event watch (on Android another thread): the stage hears of it
    // on the game's own thread, at the next frame step.
    std::atomic<bool> paused{false}, wentAway{false};
    bool keyL = false, keyR = false, keyU = false, keyD = false;
    bool sensor = false;  // a motion sensor reports: the arrow keys no longer tilt
    Vec2 lastTilt{0, 0};
    const std::chrono::nanoseconds period{1000000000LL / kFrameRate};
    std::chrono::steady_clock::time_point nextFrame = std::chrono::steady_clock::now();

    // Away (in the background, minimised, out of focus, a hidden page) no frame runs,
    // no input reaches the game, the clock loses no time and the sound pauses, at
    // once: a hidden page may not run another frame step until it is back.
    void setPaused(bool p) {
        paused = p;
        if (!p) return;
        wentAway = true;
        if (sound) sound->pause(true);
    }
    // On the game's thread: the stage goes away or comes back, as a replay of the
    // recording will. A trip away and back between two frame steps is a trip too
    // (what was held down is let go, the sound resumes).
    void followPause() {
        if (wentAway.exchange(false) && !stage->away()) {
            fingerIds.clear();  // the stage lifts every finger
            keyL = keyR = keyU = keyD = false;
            stage->setAway(true);
            rec.line(*stage, "background");
        }
        if (!paused && stage->away()) {
            nextFrame = std::chrono::steady_clock::now();
            stage->setAway(false);
            rec.line(*stage, "foreground");
        }
    }
    static int SDLCALL watchPause(void* self, SDL_Event* e) {
        auto* d = static_cast<Impl*>(self);
        if (e->type == SDL_APP_WILLENTERBACKGROUND)
            d->setPaused(true);
        else if (e->type == SDL_APP_DIDENTERFOREGROUND)
            d->setPaused(false);
        else if (e->type == SDL_WINDOWEVENT) {
            auto w = e->window.event;
#ifdef __EMSCRIPTEN__
            // A page goes away when it is hidden (another tab, another app, the phone
            // locked); a page still on screen that lost the keyboard's focus (to the
            // address bar, or to nothing after a reload) plays on, and a blur with no
            // focus after it must not leave the game frozen under the player's eyes.
            const bool lostFocusIsAway = false;
#else
            const bool lostFocusIsAway = true;
#endif
            if (w == SDL_WINDOWEVENT_MINIMIZED || w == SDL_WINDOWEVENT_HIDDEN ||
                (lostFocusIsAway && w == SDL_WINDOWEVENT_FOCUS_LOST))
                d->setPaused(true);
            else if (w == SDL_WINDOWEVENT_RESTORED || w == SDL_WINDOWEVENT_MAXIMIZED || w == SDL_WINDOWEVENT_SHOWN ||
                     (lostFocusIsAway && w == SDL_WINDOWEVENT_FOCUS_GAINED))
                d->setPaused(false);
        }
        return 0;
    }

    StageView view;
    void updateScale() {
        view = fitStage(sr);
        renderer->setStageOrigin(view.left, view.top);
        // Only the edge's sides the window shows are drawn (and rasterised).
        if (edge)
            for (const char* side : {"left", "right", "top", "bottom"})
                if (DisplayObject* part = edge->child(side))
                    part->visible = side[0] == 'l' || side[0] == 'r' ? view.left >= 0.5 : view.top >= 0.5;
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(sr, &ow, &oh);
        renderer->setOutputScale(std::min(ow / kStageWidth, oh / kStageHeight));
    }
    void tilt(Vec2 t) {
        stage->setTilt(t.x, t.y);
        lastTilt = t;
        rec.line(*stage, "tilt " + formatNumber(t.x) + " " + formatNumber(t.y));
    }
    void sensorTilt(Vec2 t) {
        sensor = true;
        stage->setTiltFallback(false);
        if (std::fabs(t.x - lastTilt.x) > 0.01 || std::fabs(t.y - lastTilt.y) > 0.01) tilt(t);
    }
    void handle(const SDL_Event& e);
    void backKey() {
        const bool keyboard = stage->keyboard();
        stage->keyDown(kKeyEscape);
        stage->keyUp(kKeyEscape);
        stage->setKeyboard(keyboard);  // a back gesture is no keyboard
        rec.line(*stage, "key " + std::to_string(kKeyEscape));
    }
};

WindowedGame::WindowedGame(const AssetLibrary& lib, const ClassRegistry& reg, const GameHooks& hooks,
                           const WindowOptions& opt)
    : d_(std::make_unique<Impl>(lib, reg, hooks, opt)) {
    Impl& d = *d_;
#ifdef __GLIBC__
    // Rasters are big and short-lived: their memory goes back to the system
    // when freed (a fixed threshold, not one that grows with every big block
    // freed), so the process's memory follows the picture cache's budget.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    // Mouse and touch reach the game as one pointer: neither is turned into the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
    // The back key reaches the game (it pauses a dish) instead of closing it.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // The software renderer's first textures take memory made ready while the window opens.
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool softwareAsked = driver && SDL_strcasecmp(driver, "software") == 0;
    if (softwareAsked) early_memory::install();
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        std::cerr << "gesture-kitchen: cannot start SDL: " << SDL_GetError() << "\n";
        d.code = 1;
        return;
    }
    TTF_Init();
    startMark("sdl");
    // The library loads while the display starts: each takes tens of ms.
    bool prepared = true;
    auto prepare = [&] { prepared = !opt.prepare || opt.prepare(); };
#ifdef __EMSCRIPTEN__
    prepare();  // one thread in the browser
    startMark("library");
    const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    startMark("video");
#else
    std::thread loading(prepare);
    const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    loading.join();
#endif
    if (!prepared) {
        d.code = 1;
        return;
    }
    const uint64_t seed =
        opt.seed ? *opt.seed : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    d.sound = std::make_unique<MixerSound>(lib);
    d.stage = std::make_unique<Stage>(lib, reg, *d.sound, seed);
#if defined(__ANDROID__)
    d.stage->setKeyboard(false);  // until the first key press
#elif defined(__EMSCRIPTEN__)
    // A phone's or tablet's browser (a finger is its main pointer): no keyboard
    // until the first key press.
    // clang-format off
    if (EM_ASM_INT({ return window.matchMedia && window.matchMedia('(pointer: coarse)').matches ? 1 : 0; }))
        d.stage->setKeyboard(false);
        // clang-format on
#endif
    // Until a motion sensor reports, the game offers a tilt of its own.
    d.stage->setTiltFallback(true);
    SDL_AddEventWatch(Impl::watchPause, &d);
    d.watching = true;
    // The device's buzz: the browser's Vibration API (where the browser has one and
    // allows it), a phone's vibrator through SDL's rumble on Android.
#if defined(__EMSCRIPTEN__)
    d.stage->setVibrator([](int ms) {
        // clang-format off
        EM_ASM({ if (navigator.vibrate) try { navigator.vibrate($0); } catch (e) {} }, ms);
        // clang-format on
    });
#elif defined(__ANDROID__)
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
        d.haptic = SDL_HapticOpen(0);
        if (d.haptic && SDL_HapticRumbleInit(d.haptic) != 0) {
            SDL_HapticClose(d.haptic);
            d.haptic = nullptr;
        }
    }
    if (d.haptic) d.stage->setVibrator([&d](int ms) { SDL_HapticRumblePlay(d.haptic, 0.6f, static_cast<Uint32>(ms)); });
#endif
    d.root = hooks.start(*d.stage);
    if (!opt.edge.empty()) d.edge = d.stage->create(opt.edge);
    if (opt.trace && d.root)
        d.stage->onTicked([&d] { *d.opt.trace << stateLine(*d.stage, d.root.get(), d.hooks.screen(*d.root)) << "\n"; });
    if (d.root) {
        if (!opt.startScreen.empty()) hooks.open(*d.root, opt.startScreen);
        d.stage->tick();
        d.rec.started(*d.stage, seed, opt.startScreen);
    }
    startMark("game");
    // The first screen's pictures are rasterised while the window opens, at
    // the scale the window will have: full screen takes the desktop's size,
    // the browser's the size of the page's canvas (which fills the page).
    double firstScale = 1;
    SDL_DisplayMode desktop{};
    if (video && opt.fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        firstScale = std::min(desktop.w / kStageWidth, desktop.h / kStageHeight);
#ifdef __EMSCRIPTEN__
    int canvasW = 0, canvasH = 0;
    if (video && canvasPixelSize(canvasW, canvasH))
        firstScale = std::min(canvasW / kStageWidth, canvasH / kStageHeight);
#endif
    FirstPictures& warmJobs = d.firstPictures;
    if (d.root) warmJobs.split(picturesOf(d.stage->root(), firstScale));
    // Its labels too: at 2560x1440 rendering the menu's four took 7 to 10 ms
    // of its first frame.
    std::vector<LabelJob> warmLabels = d.root ? labelsOf(d.stage->root(), firstScale) : std::vector<LabelJob>{};
    Fonts warmFonts(lib);
    // Made while the window and its renderer are (in the threaded browser build too:
    // its pictures' texts and fonts are in memory, so the workers read no file; the
    // window took 100 to 140 ms at a phone's speed, the title's pictures about as long).
    std::thread labelling;
    if constexpr (kThreads) {
        std::vector<size_t> firstSizes;
        for (auto* list : {&warmJobs.quick, &warmJobs.big})
            for (auto& j : *list) firstSizes.push_back(bytesOf(j.pw, j.ph));
#ifdef __EMSCRIPTEN__
        // In the threaded page all in one batch, waited for: a page's thread
        // that waits cannot give a worker the threads of a second one.
        warmJobs.start(lib, false);
#else
        warmJobs.start(lib);
#endif
        labelling = std::thread([&, firstSizes] {
            renderLabels(warmFonts, warmLabels);
            // and the memory of the software renderer's first textures
            if (softwareAsked) early_memory::prepare(firstSizes);
        });
    } else {
        warmJobs.make(lib);  // one thread in the browser
        renderLabels(warmFonts, warmLabels);
    }
    if (video)
        d.win = SDL_CreateWindow(
            "Gesture Kitchen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(kStageWidth),
            static_cast<int>(kStageHeight),
            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (opt.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (d.win) {
        d.sr = SDL_CreateRenderer(d.win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!d.sr) d.sr = SDL_CreateRenderer(d.win, -1, SDL_RENDERER_SOFTWARE);
    }
    startMark("window");
    if (labelling.joinable()) labelling.join();
    warmJobs.waitForSmall();
    startMark("pictures and labels");
    if (!d.win || !d.sr) {
        std::cerr << "gesture-kitchen: cannot open a window: " << SDL_GetError() << "\n";
        warmJobs.drop();
        d.code = 1;
        return;
    }
    if (!d.root) {
        std::cerr << "gesture-kitchen: the game root could not be made\n";
        warmJobs.drop();
        d.code = 1;
        return;
    }
    // An accelerometer, where the device has one.
    SDL_InitSubSystem(SDL_INIT_SENSOR);
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            d.accel = SDL_SensorOpen(i);
            break;
        }
    d.renderer = std::make_unique<Renderer>(d.sr, lib);
    d.ahead = std::make_unique<MakingAhead>(lib, reg);
    d.renderer->pictures().setIdleWork(true);
    d.updateScale();
    early_memory::serve(true);
    warmJobs.adopt(d.renderer->pictures());
    early_memory::serve(false);
    early_memory::releaseUnused();
    d.renderer->adoptLabels(warmLabels, warmFonts);
    startMark("textures");
    d.frameLog = std::make_unique<FrameLog>(opt.frameLog);
    if (d.frameLog->on()) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(d.sr, &info);
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(d.sr, &ow, &oh);
        d.frameLog->header(info.name ? info.name : "?", ow, oh);
    }

    if (!opt.demo.empty()) {
        d.demoPlayer = std::make_unique<ScriptRunner>(*d.stage, d.root, hooks, std::cout);
        d.demoPlayer->onInput = [&d](const std::string& l) { d.rec.line(*d.stage, l); };
    }
    d.nextFrame = std::chrono::steady_clock::now();
}

WindowedGame::~WindowedGame() {
    Impl& d = *d_;
    if (d.renderer) d.rec.finish(*d.stage);
    if (d.watching) SDL_DelEventWatch(Impl::watchPause, &d);
    d.asker.reset();
    d.demoPlayer.reset();
    d.firstPictures.drop();  // before the cache it may still hand rasters to
    d.renderer.reset();
    d.root.reset();
    d.stage.reset();
    d.sound.reset();
    if (d.accel) SDL_SensorClose(d.accel);
    if (d.haptic) SDL_HapticClose(d.haptic);
    if (d.sr) SDL_DestroyRenderer(d.sr);
    if (d.win) SDL_DestroyWindow(d.win);
    TTF_Quit();
    SDL_Quit();
}

int WindowedGame::failed() const { return d_->code; }

Vec2 tiltFromAccelerometer(double ax, double ay, int screenAngle) {
    constexpr double g = 9.80665;
    // gravity on the device's right and down axes
    double right = -ax / g, down = ay / g;
    Vec2 t;
    switch (((screenAngle % 360) + 360) % 360) {
        case 90:
            t = {down, -right};
            break;  // turned left: the device's bottom is the screen's right
        case 180:
            t = {-right, -down};
            break;
        case 270:
            t = {-down, right};
            break;  // turned right
        default:
            t = {right, down};
            break;
    }
    return {std::clamp(t.x, -2.0, 2.0), std::clamp(t.y, -2.0, 2.0)};
}

void WindowedGame::sensorReading(double ax, double ay, int screenAngle) {
    if (d_->stage && std::isfinite(ax) && std::isfinite(ay)) d_->sensorTilt(tiltFromAccelerometer(ax, ay, screenAngle));
}

void WindowedGame::soundsArrived() {
    if (d_->sound) d_->sound->soundsArrived();
}

void WindowedGame::back() {
    Impl& d = *d_;
    if (d.code || !d.stage) return;
    d.backKey();
}

std::string WindowedGame::command(const std::string& line) {
    Impl& d = *d_;
    if (d.code) return "error: the game is not running";
    if (!d.asker) {
        d.asker = std::make_unique<ScriptRunner>(*d.stage, d.root, d.hooks, d.answers);
        d.asker->answersPrints = true;
        d.asker->onInput = [&d](const std::string& l) { d.rec.line(*d.stage, l); };
    }
    d.answers.str("");
    std::string err;
    if (!d.asker->line(line, err)) return "error: " + err;
    return d.answers.str();
}

void WindowedGame::Impl::handle(const SDL_Event& e) {
    // Away, the player's input reaches nothing (the key-ups SDL sends as the
    // window loses focus among it: the stage lets go of every key itself).
    const bool input = e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                       e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION || e.type == SDL_FINGERUP ||
                       e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEWHEEL;
    if (input && paused) return;
    switch (e.type) {
        case SDL_QUIT:
            running = false;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateScale();
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.type == SDL_MOUSEMOTION ? e.motion.which == SDL_TOUCH_MOUSEID
                                          : e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                break;
            Vec2 p = pointerOnStage(e, view);
            stage->pointerMove(p.x, p.y);
            if (e.type == SDL_MOUSEBUTTONDOWN)
                stage->pointerDown();
            else if (e.type == SDL_MOUSEBUTTONUP)
                stage->pointerUp();
            rec.line(*stage, "move " + formatNumber(p.x) + " " + formatNumber(p.y));
            if (e.type != SDL_MOUSEMOTION) rec.line(*stage, e.type == SDL_MOUSEBUTTONDOWN ? "down" : "up");
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            Vec2 p = pointerOnStage(e, view);
            // A finger puts the key hints away again, until the next key.
            if (e.type == SDL_FINGERDOWN) stage->setKeyboard(false);
            if (e.type == SDL_FINGERDOWN) fingerIds[e.tfinger.fingerId] = nextFinger++;
            auto it = fingerIds.find(e.tfinger.fingerId);
            if (it == fingerIds.end()) break;
            int id = it->second;
            const char* verb = e.type == SDL_FINGERDOWN ? "begin" : e.type == SDL_FINGERUP ? "end" : "move";
            if (e.type == SDL_FINGERDOWN)
                stage->touchBegin(id, p.x, p.y);
            else if (e.type == SDL_FINGERUP)
                stage->touchEnd(id, p.x, p.y);
            else
                stage->touchMove(id, p.x, p.y);
            rec.line(*stage, std::string("touch ") + verb + " " + std::to_string(id) + " " + formatNumber(p.x) + " " +
                                 formatNumber(p.y));
            if (e.type == SDL_FINGERUP) fingerIds.erase(it);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            SDL_Keycode k = e.key.keysym.sym;
            if (down && k == SDLK_F11) {
                bool fs = SDL_GetWindowFlags(win) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(win, fs ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                break;
            }
            if (k == SDLK_LEFT) keyL = down;
            if (k == SDLK_RIGHT) keyR = down;
            if (k == SDLK_UP) keyU = down;
            if (k == SDLK_DOWN) keyD = down;
            if (e.key.repeat) break;
            if (k == SDLK_AC_BACK) {  // a device's back button
                if (down) backKey();
                break;
            }
            int c = gameKeyCode(k);
            if (!c) break;
            if (down)
                stage->keyDown(c);
            else
                stage->keyUp(c);
            rec.line(*stage, std::string(down ? "keydown " : "keyup ") + std::to_string(c));
            break;
        }
        case SDL_SENSORUPDATE:
            if (accel && e.sensor.which == SDL_SensorGetInstanceID(accel)) {
                int angle = 0;
                switch (SDL_GetDisplayOrientation(0)) {
                    case SDL_ORIENTATION_LANDSCAPE:
                        angle = 90;
                        break;  // the device's right side up
                    case SDL_ORIENTATION_PORTRAIT_FLIPPED:
                        angle = 180;
                        break;
                    case SDL_ORIENTATION_LANDSCAPE_FLIPPED:
                        angle = 270;
                        break;
                    default:
                        break;
                }
                sensorTilt(tiltFromAccelerometer(e.sensor.data[0], e.sensor.data[1], angle));
            }
            break;
        default:
            break;
    }
}

WindowedGame::Step WindowedGame::frame() {
    Impl& d = *d_;
    d.stepStart = std::chrono::steady_clock::now();
    const Step step = frameStep();
    d.busyUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - d.stepStart).count();
    return step;
}

WindowedGame::Step WindowedGame::frameStep() {
    Impl& d = *d_;
    if (d.code) return Step::Quit;
    SDL_Event e;
    while (SDL_PollEvent(&e)) d.handle(e);
    d.followPause();
    if (!d.sensor) {
        // On a desktop the arrow keys tilt the device.
        Vec2 t{(d.keyR ? 0.6 : 0.0) - (d.keyL ? 0.6 : 0.0), (d.keyD ? 0.6 : 0.0) - (d.keyU ? 0.6 : 0.0)};
        if (t.x != d.lastTilt.x || t.y != d.lastTilt.y) d.tilt(t);
    }
    if (!d.running) return Step::Quit;
    if (d.stage->away()) return Step::Paused;
    // Fixed step: the game clock moves one frame period per frame, paced to real time.
    auto now = std::chrono::steady_clock::now();
    using Micros = std::chrono::duration<double, std::micro>;
    int steps = 0;
    double tickUs = 0;
    while (now >= d.nextFrame && steps < 4) {
        // Demo input falls due at frame boundaries, as a script's does headless.
        while (d.demoPlayer && d.demoAt < d.opt.demo.size() && !d.demoPlayer->waiting()) {
            std::string err;
            if (!d.demoPlayer->line(d.opt.demo[d.demoAt], err))
                std::cerr << "gesture-kitchen: demo line " << d.demoAt + 1 << ": " << err << "\n";
            ++d.demoAt;
        }
        auto t0 = std::chrono::steady_clock::now();
        d.stage->tick();
        tickUs += Micros(std::chrono::steady_clock::now() - t0).count();
        d.nextFrame += d.period;
        ++steps;
        if (d.opt.maxFrames >= 0 && d.stage->frameCount() >= d.opt.maxFrames) d.running = false;
    }
    if (now - d.nextFrame > d.period * 8) d.nextFrame = now;  // after a stall, do not race to catch up
    if (steps == 0) {
        // Between frames the picture cache uploads what its workers finished
        // and lets go of what is beyond its budget, as far as the time left
        // before the next frame allows.
        between(d.nextFrame - std::chrono::milliseconds(3));
        return d.running ? Step::Idle : Step::Quit;
    }
    // One mark at the pointer: the game's own, or the system's.
    const bool gameMark = d.hooks.drawsPointer && d.hooks.drawsPointer(*d.root);
    if (gameMark != d.systemPointerHidden) {
        SDL_ShowCursor(gameMark ? SDL_DISABLE : SDL_ENABLE);
        d.systemPointerHidden = gameMark;
    }
    const int rastersBefore = d.renderer->pictures().rasterised();
    const int unpackedBefore = d.renderer->pictures().unpacked(), textsBefore = d.renderer->textsMade();
    const int aheadNow = d.renderer->pictures().madeAhead() + d.renderer->labelsMadeAhead();
    auto t0 = std::chrono::steady_clock::now();
    d.renderer->showKeyHints(d.stage->keyboard());
    d.renderer->drawFrame(d.stage->root(), d.edge.get());
    auto t1 = std::chrono::steady_clock::now();
    SDL_RenderPresent(d.sr);
    d.rec.flush();
    if (d.frameLog && d.frameLog->on()) {
        Clip* screen = d.hooks.screen ? d.hooks.screen(*d.root) : nullptr;
        d.frameLog->frame(
            d.stage->frameCount(), steps, tickUs, Micros(t1 - t0).count(),
            Micros(std::chrono::steady_clock::now() - t1).count(), d.renderer->pictures().rasterised() - rastersBefore,
            d.renderer->pictures().bytes(), screen ? screen->className() : "", d.renderer->pictures().packedBytes(),
            d.idleUs, d.renderer->pictures().unpacked() - unpackedBefore, d.renderer->textsMade() - textsBefore,
            d.busyUs + Micros(std::chrono::steady_clock::now() - d.stepStart).count(), aheadNow - d.aheadBefore);
        d.idleUs = 0;
        d.aheadBefore = aheadNow;
    }
    // What this thread does from here on belongs to the next frame.
    d.busyUs = 0;
    d.stepStart = std::chrono::steady_clock::now();
    return Step::Drew;
}

void WindowedGame::between(std::chrono::steady_clock::time_point until) {
    Impl& d = *d_;
    if (d.code || !d.running || !d.renderer || d.stage->away()) return;
    const auto now = std::chrono::steady_clock::now(), deadline = until;
    if (now >= deadline) return;
    d.renderer->idle(deadline);
    // Then what the screens to come will need, in the time still left.
    Clip* screen = d.hooks.screen ? d.hooks.screen(*d.root) : nullptr;
    const bool gesture = d.stage->pointerIsDown() || !d.stage->touchPoints().empty();
    d.ahead->idle(*d.renderer, screen, deadline, gesture);
    d.idleUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - now).count();
}

int runWindowed(const AssetLibrary& lib, const ClassRegistry& reg, const GameHooks& hooks, const WindowOptions& opt) {
    auto game = std::make_unique<WindowedGame>(lib, reg, hooks, opt);
    if (int code = game->failed()) return code;
#ifdef __EMSCRIPTEN__
    runInBrowser(std::move(game), opt.quitInBrowser);
    return 0;
#else
    for (;;) {
        auto step = game->frame();
        if (step == WindowedGame::Step::Quit) break;
        if (step == WindowedGame::Step::Paused)
            SDL_Delay(50);
        else if (step == WindowedGame::Step::Idle)
            SDL_Delay(1);
    }
    return 0;
#endif
}

}  // namespace gk
