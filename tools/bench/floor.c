/* gk-floor: the least a window costs on this machine. The barest SDL program:
 * it opens its window the way the game does (the same flags, full screen when
 * asked, the same renderer), then clears and presents, 30 times a second.
 * It writes the game's frame log (docs/scripts.md) by itself, with nothing
 * of the game and no C++ runtime, so its start and its memory are SDL's own.
 * With --picture it also copies one opaque texture of the window's size each
 * frame: what a frame with one full-screen picture costs here, at the least. */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long nowNs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static long residentKb(void) {
    long pages = 0, resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int main(int argc, char** argv) {
    const long long start = nowNs();
    const char* logName = NULL;
    int fullscreen = 0, picture = 0;
    long frames = 150;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--fullscreen"))
            fullscreen = 1;
        else if (!strcmp(argv[i], "--picture"))
            picture = 1;
        else if (!strcmp(argv[i], "--frame-log") && i + 1 < argc)
            logName = argv[++i];
        else if (!strcmp(argv[i], "--frames") && i + 1 < argc)
            frames = atol(argv[++i]);
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* win = SDL_CreateWindow(
        "floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!win) return 1;
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return 1;
    FILE* log = logName ? fopen(logName, "w") : NULL;
    SDL_RendererInfo info;
    SDL_GetRendererInfo(r, &info);
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(r, &ow, &oh);
    SDL_Texture* tex = NULL;
    if (picture && ow > 0 && oh > 0) {
        tex = SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, ow, oh);
        Uint32* px = malloc((size_t)ow * (size_t)oh * 4);
        if (!tex || !px) return 1;
        for (long i = 0; i < (long)ow * oh; ++i) px[i] = 0xff000000u | (Uint32)((i / ow) * 0x010203 + (i % ow));
        SDL_UpdateTexture(tex, NULL, px, ow * 4);
        free(px);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    }
    if (log)
        fprintf(log,
                "# renderer %s output %dx%d start_ns %lld\n"
                "# t_ms frame ticks tick_us draw_us present_us rasterised rss_kb pictures_kb screen packed_kb "
                "idle_us unpacked texts busy_us\n",
                info.name ? info.name : "?", ow, oh, start);
    const long long period = 1000000000LL / 30;
    long long next = nowNs();
    for (long f = 1; f <= frames; ++f) {
        const long long t0 = nowNs();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) f = frames;
        SDL_SetRenderDrawColor(r, 24, 16, 12, 255);
        SDL_RenderClear(r);
        if (tex) SDL_RenderCopy(r, tex, NULL, NULL);
        const long long t1 = nowNs();
        SDL_RenderPresent(r);
        const long long t2 = nowNs();
        /* Between two presents this thread only polls, clears and presents. */
        const long long busy = t2 - t0;
        if (log)
            fprintf(log, "%.3f %ld 1 0.0 %.1f %.1f 0 %ld 0 floor 0 0.0 0 0 %.1f\n", (t2 - start) / 1e6, f,
                    (t1 - t0) / 1e3, (t2 - t1) / 1e3, residentKb(), busy / 1e3);
        next += period;
        const long long wait = next - nowNs();
        if (wait > 0) SDL_Delay((Uint32)(wait / 1000000));
    }
    if (log) fclose(log);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
