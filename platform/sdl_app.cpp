#include "sdl_app.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "render.hpp"

namespace gk {

namespace {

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
    explicit Recorder(const std::string& file) {
        if (!file.empty()) out_.open(file);
        if (!file.empty() && !out_) std::cerr << "gesture-kitchen: cannot write " << file << "\n";
    }
    bool on() const { return out_.is_open(); }
    void line(Stage& stage, const std::string& text) {
        if (on()) rec_.line(stage, text);
    }
    void started(Stage& stage, uint64_t seed, const std::string& screen) {
        if (on()) rec_.started(stage, seed, screen);
    }
    void finish(Stage& stage) {
        if (on()) rec_.finish(stage);
    }

private:
    std::ofstream out_;
    SessionRecorder rec_{out_};
};

}  // namespace

int runWindowed(const AssetLibrary& lib, const ClassRegistry& reg, const GameHooks& hooks,
                const WindowOptions& opt) {
    // Mouse and touch reach the game as one pointer: neither is turned into the other.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
    // The back key reaches the game (it pauses a dish) instead of closing it.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_Init(SDL_INIT_EVENTS) != 0) {
        std::cerr << "gesture-kitchen: cannot start SDL: " << SDL_GetError() << "\n";
        return 1;
    }
    TTF_Init();
    uint64_t seed = opt.seed ? opt.seed
                             : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    int code = 0;
    SDL_Window* win = nullptr;
    SDL_Renderer* sr = nullptr;
    SDL_Sensor* accel = nullptr;
    {
        MixerSound sound(lib);
        Stage stage(lib, reg, sound, seed);
#ifdef __ANDROID__
        stage.setKeyboard(false);  // until the first key press
#endif
        Recorder rec(opt.record);
        auto root = hooks.start(stage);
        std::ofstream traceFile;
        if (!opt.trace.empty()) traceFile.open(opt.trace);
        if (traceFile && root)
            stage.onTicked([&] { traceFile << stateLine(stage, root.get(), hooks.screen(*root)) << "\n"; });
        if (root) {
            if (!opt.startScreen.empty()) hooks.open(*root, opt.startScreen);
            stage.tick();
            rec.started(stage, seed, opt.startScreen);
        }
        // The first screen's pictures are rasterised while the window opens.
        std::vector<RasterJob> warmJobs = root ? picturesOf(stage.root(), 1.0) : std::vector<RasterJob>{};
        std::thread warm([&] { rasterise(lib, warmJobs); });
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            win = SDL_CreateWindow("Gesture Kitchen", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   static_cast<int>(kStageWidth), static_cast<int>(kStageHeight),
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                       (opt.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
        if (win) {
            sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
            if (!sr) sr = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        }
        warm.join();
        if (!win || !sr) {
            std::cerr << "gesture-kitchen: cannot open a window: " << SDL_GetError() << "\n";
            for (auto& j : warmJobs)
                if (j.surface) SDL_FreeSurface(j.surface);
            code = 1;
        } else if (!root) {
            std::cerr << "gesture-kitchen: the game root could not be made\n";
            code = 1;
        } else {
            SDL_RenderSetLogicalSize(sr, static_cast<int>(kStageWidth), static_cast<int>(kStageHeight));
            // An accelerometer, where the device has one.
            SDL_InitSubSystem(SDL_INIT_SENSOR);
            for (int i = 0; i < SDL_NumSensors(); ++i)
                if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                    accel = SDL_SensorOpen(i);
                    break;
                }
            Renderer renderer(sr, lib);
            auto updateScale = [&] {
                int ow = 0, oh = 0;
                SDL_GetRendererOutputSize(sr, &ow, &oh);
                renderer.setOutputScale(std::min(ow / kStageWidth, oh / kStageHeight));
            };
            updateScale();
            renderer.adopt(warmJobs);

            // Finger positions arrive in window fractions; map them through the letterbox.
            auto fingerToStage = [&](float fx, float fy) {
                int ww = 0, wh = 0;
                SDL_GetWindowSize(win, &ww, &wh);
                double s = std::min(ww / kStageWidth, wh / kStageHeight);
                double ox = (ww - kStageWidth * s) / 2, oy = (wh - kStageHeight * s) / 2;
                double x = (fx * ww - ox) / s, y = (fy * wh - oy) / s;
                return Vec2{std::clamp(x, 0.0, kStageWidth - 1), std::clamp(y, 0.0, kStageHeight - 1)};
            };
            std::map<SDL_FingerID, int> fingerIds;
            int nextFinger = 1;

            // A demo plays a script's input in the window, paced to its frames.
            std::vector<std::string> demo;
            size_t demoAt = 0;
            std::unique_ptr<ScriptRunner> demoPlayer;
            if (!opt.demoScript.empty()) {
                if (auto text = readFile(opt.demoScript)) {
                    std::istringstream in(*text);
                    for (std::string l; std::getline(in, l);) demo.push_back(l);
                    demoPlayer = std::make_unique<ScriptRunner>(stage, root, hooks, std::cout);
                    demoPlayer->onInput = [&](const std::string& l) { rec.line(stage, l); };
                } else {
                    std::cerr << "gesture-kitchen: cannot read " << opt.demoScript << "\n";
                }
            }
            bool running = true, paused = false, systemPointerHidden = false;
            bool keyL = false, keyR = false, keyU = false, keyD = false;
            Vec2 lastTilt{0, 0};
            const auto period = std::chrono::nanoseconds(1000000000LL / kFrameRate);
            auto nextFrame = std::chrono::steady_clock::now();
            while (running) {
                SDL_Event e;
                while (SDL_PollEvent(&e)) {
                    switch (e.type) {
                        case SDL_QUIT: running = false; break;
                        // Away (in the background, minimised, out of focus) no
                        // frame runs: the clock loses no time and the sound pauses.
                        case SDL_APP_WILLENTERBACKGROUND:
                            paused = true;
                            stage.setAway(true);
                            break;
                        case SDL_APP_DIDENTERFOREGROUND:
                            paused = false;
                            stage.setAway(false);
                            nextFrame = std::chrono::steady_clock::now();
                            break;
                        case SDL_WINDOWEVENT:
                            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
                                e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                                paused = true;
                                stage.setAway(true);
                            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED ||
                                       e.window.event == SDL_WINDOWEVENT_MAXIMIZED ||
                                       e.window.event == SDL_WINDOWEVENT_SHOWN ||
                                       e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                                if (paused) nextFrame = std::chrono::steady_clock::now();
                                paused = false;
                                stage.setAway(false);
                            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                                updateScale();
                            }
                            break;
                        case SDL_MOUSEMOTION:
                            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                            stage.pointerMove(e.motion.x, e.motion.y);
                            rec.line(stage, "move " + std::to_string(e.motion.x) + " " + std::to_string(e.motion.y));
                            break;
                        case SDL_MOUSEBUTTONDOWN:
                        case SDL_MOUSEBUTTONUP:
                            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
                            stage.pointerMove(e.button.x, e.button.y);
                            if (e.type == SDL_MOUSEBUTTONDOWN) stage.pointerDown();
                            else stage.pointerUp();
                            rec.line(stage, "move " + std::to_string(e.button.x) + " " + std::to_string(e.button.y));
                            rec.line(stage, e.type == SDL_MOUSEBUTTONDOWN ? "down" : "up");
                            break;
                        case SDL_FINGERDOWN:
                        case SDL_FINGERMOTION:
                        case SDL_FINGERUP: {
                            Vec2 p = fingerToStage(e.tfinger.x, e.tfinger.y);
                            if (e.type == SDL_FINGERDOWN) fingerIds[e.tfinger.fingerId] = nextFinger++;
                            auto it = fingerIds.find(e.tfinger.fingerId);
                            if (it == fingerIds.end()) break;
                            int id = it->second;
                            const char* verb = e.type == SDL_FINGERDOWN ? "begin" : e.type == SDL_FINGERUP ? "end" : "move";
                            if (e.type == SDL_FINGERDOWN) stage.touchBegin(id, p.x, p.y);
                            else if (e.type == SDL_FINGERUP) stage.touchEnd(id, p.x, p.y);
                            else stage.touchMove(id, p.x, p.y);
                            rec.line(stage, std::string("touch ") + verb + " " + std::to_string(id) + " " +
                                                formatNumber(p.x) + " " + formatNumber(p.y));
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
                            int c = gameKeyCode(k);
                            if (!c) break;
                            if (down) stage.keyDown(c);
                            else stage.keyUp(c);
                            rec.line(stage, std::string(down ? "keydown " : "keyup ") + std::to_string(c));
                            break;
                        }
                        case SDL_SENSORUPDATE:
                            if (accel && e.sensor.which == SDL_SensorGetInstanceID(accel)) {
                                Vec2 t{e.sensor.data[0] / SDL_STANDARD_GRAVITY, e.sensor.data[1] / SDL_STANDARD_GRAVITY};
                                if (std::fabs(t.x - lastTilt.x) > 0.01 || std::fabs(t.y - lastTilt.y) > 0.01) {
                                    stage.setTilt(t.x, t.y);
                                    lastTilt = t;
                                    rec.line(stage, "tilt " + formatNumber(t.x) + " " + formatNumber(t.y));
                                }
                            }
                            break;
                        default: break;
                    }
                }
                if (!accel) {
                    // On a desktop the arrow keys tilt the device.
                    Vec2 t{(keyR ? 0.6 : 0.0) - (keyL ? 0.6 : 0.0), (keyD ? 0.6 : 0.0) - (keyU ? 0.6 : 0.0)};
                    if (t.x != lastTilt.x || t.y != lastTilt.y) {
                        stage.setTilt(t.x, t.y);
                        lastTilt = t;
                        rec.line(stage, "tilt " + formatNumber(t.x) + " " + formatNumber(t.y));
                    }
                }
                if (!running) break;
                if (paused) {
                    SDL_Delay(50);
                    continue;
                }
                // Fixed step: the game clock moves one frame period per frame, paced to real time.
                auto now = std::chrono::steady_clock::now();
                int steps = 0;
                while (now >= nextFrame && steps < 4) {
                    // Demo input falls due at frame boundaries, as a script's does headless.
                    while (demoPlayer && demoAt < demo.size() && !demoPlayer->waiting()) {
                        std::string err;
                        if (!demoPlayer->line(demo[demoAt], err))
                            std::cerr << "gesture-kitchen: demo line " << demoAt + 1 << ": " << err << "\n";
                        ++demoAt;
                    }
                    stage.tick();
                    nextFrame += period;
                    ++steps;
                    if (opt.maxFrames >= 0 && stage.frameCount() >= opt.maxFrames) running = false;
                }
                if (now - nextFrame > period * 8) nextFrame = now;  // after a stall, do not race to catch up
                if (steps > 0) {
                    // One mark at the pointer: the game's own, or the system's.
                    const bool gameMark = hooks.drawsPointer && hooks.drawsPointer(*root);
                    if (gameMark != systemPointerHidden) {
                        SDL_ShowCursor(gameMark ? SDL_DISABLE : SDL_ENABLE);
                        systemPointerHidden = gameMark;
                    }
                    renderer.drawFrame(stage.root());
                    SDL_RenderPresent(sr);
                } else {
                    SDL_Delay(1);
                }
            }
            rec.finish(stage);
        }
        root.reset();
    }
    if (accel) SDL_SensorClose(accel);
    if (sr) SDL_DestroyRenderer(sr);
    if (win) SDL_DestroyWindow(win);
    TTF_Quit();
    SDL_Quit();
    return code;
}

}  // namespace gk
