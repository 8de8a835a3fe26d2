// gk-floor: the least a window can cost on this machine, timed the way the
// game is. It opens its window the way the game does (full screen when asked,
// the same renderer flags, letterboxed to 1280×720), then clears, fills one
// rectangle and presents, 30 times a second, writing the game's frame log.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/frame_log.hpp"

int main(int argc, char** argv) {
    std::string log;
    bool fullscreen = false;
    long frames = 150;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--fullscreen")) fullscreen = true;
        else if (!std::strcmp(argv[i], "--frame-log") && i + 1 < argc) log = argv[++i];
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::atol(argv[++i]);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* win = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                                           (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!win) return 1;
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return 1;
    SDL_RenderSetLogicalSize(r, 1280, 720);
    gk::FrameLog frameLog(log);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(r, &info);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(r, &ow, &oh);
    frameLog.header(info.name ? info.name : "?", ow, oh);
    using Clock = std::chrono::steady_clock;
    using Micros = std::chrono::duration<double, std::micro>;
    auto next = Clock::now();
    for (long f = 1; f <= frames; ++f) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) f = frames;
        auto t0 = Clock::now();
        SDL_SetRenderDrawColor(r, 24, 16, 12, 255);
        SDL_RenderClear(r);
        SDL_SetRenderDrawColor(r, 230, 160, 60, 255);
        SDL_Rect box{100 + static_cast<int>(f % 600), 200, 300, 200};
        SDL_RenderFillRect(r, &box);
        auto t1 = Clock::now();
        SDL_RenderPresent(r);
        frameLog.frame(f, 1, 0, Micros(t1 - t0).count(), Micros(Clock::now() - t1).count(), 0, 0, "floor");
        next += std::chrono::nanoseconds(1000000000LL / 30);
        std::this_thread::sleep_until(next);
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
