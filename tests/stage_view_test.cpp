// The drawing area fills windows of every shape from 4:3 to 21:9 (turned from
// portrait too), and a pointer lands on the stage where it is drawn: fingers
// and the mouse alike, through SDL's own event queue and renderer, as the
// windowed game reads them.
#include "platform/stage_view.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/stage.hpp"

namespace gk::test {
namespace {

struct Shape {
    const char* name;
    int w, h;                  // the window, in pixels
    int fromW = 0, fromH = 0;  // the size it opened at, before it was turned or resized
};

// Phone and tablet screens in landscape, at their browser size and at their
// pixels, and desktop windows.
const std::vector<Shape> kShapes = {
    {"20:9 phone 915x412", 915, 412},
    {"20:9 phone at 2.6", 2379, 1071},
    {"19.5:9 phone 844x390", 844, 390},
    {"19.5:9 phone at 3", 2532, 1170},
    {"4:3 tablet 1024x768", 1024, 768},
    {"4:3 tablet at 2", 2048, 1536},
    {"tablet 1180x820", 1180, 820},
    {"16:10 1280x800", 1280, 800},
    {"16:10 at 2", 2560, 1600},
    {"16:9 1280x720", 1280, 720},
    {"16:9 1920x1080", 1920, 1080},
    {"21:9 2560x1080", 2560, 1080},
    {"21:9 3440x1440", 3440, 1440},
    {"20:9 phone turned from portrait", 915, 412, 412, 915},
    {"4:3 tablet turned from portrait", 2048, 1536, 1536, 2048},
};

// Where players press: the corners' buttons, the middle, and the edges.
const std::vector<Vec2> kPoints = {{640, 360},  {1228, 52}, {52, 52},    {1228, 668},    {52, 668},
                                   {1100, 600}, {3, 3},     {1276, 716}, {320.5, 180.25}};

struct LitRun {
    int from = 0, len = 0;
};

class Window {
public:
    explicit Window(const Shape& s) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        win = SDL_CreateWindow("stage view", 0, 0, s.fromW ? s.fromW : s.w, s.fromH ? s.fromH : s.h,
                               SDL_WINDOW_RESIZABLE);
        if (win) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        if (r && s.fromW) {
            fitStage(r);
            SDL_SetWindowSize(win, s.w, s.h);
            SDL_PumpEvents();  // the renderer hears of the new size
        }
    }
    ~Window() {
        if (r) SDL_DestroyRenderer(r);
        if (win) SDL_DestroyWindow(win);
        SDL_Quit();
    }
    // Sends the event through SDL's queue (its renderer's watch sees it) and takes it back out.
    SDL_Event through(SDL_Event e) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (SDL_PushEvent(&e) != 1) ADD_FAILURE() << "not queued: " << SDL_GetError();
        SDL_Event out{};
        if (SDL_PeepEvents(&out, 1, SDL_GETEVENT, e.type, e.type) == 1) return out;
        ADD_FAILURE() << "the event did not come back";
        return e;
    }
    // The first lit pixel and the count of lit ones along the window's middle row (or column).
    LitRun litRun(bool row) {
        int ww = 0, wh = 0;
        SDL_GetRendererOutputSize(r, &ww, &wh);
        const SDL_Rect line = row ? SDL_Rect{0, wh / 2, ww, 1} : SDL_Rect{ww / 2, 0, 1, wh};
        std::vector<Uint32> px(static_cast<size_t>(line.w) * static_cast<size_t>(line.h));
        SDL_RenderReadPixels(r, &line, SDL_PIXELFORMAT_ARGB8888, px.data(), line.w * 4);
        LitRun run;
        for (size_t i = 0; i < px.size(); ++i)
            if ((px[i] & 0xff) > 128) {
                if (run.len == 0) run.from = static_cast<int>(i);
                ++run.len;
            }
        return run;
    }
    SDL_Window* win = nullptr;
    SDL_Renderer* r = nullptr;
};

TEST(StageView, FillsEveryShapeAndPointersLandWhereTheStageIsDrawn) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        Window w(s);
        ASSERT_TRUE(w.win && w.r) << SDL_GetError();
        const StageView v = fitStage(w.r);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w.win, &ww, &wh);
        ASSERT_EQ(ww, s.w);
        // The drawing area covers the window: no bars beside or above the stage.
        SDL_SetRenderDrawColor(w.r, 0, 0, 0, 255);
        SDL_RenderClear(w.r);
        SDL_SetRenderDrawColor(w.r, 255, 255, 255, 255);
        const SDL_Rect area{0, 0, v.areaW, v.areaH};
        SDL_RenderFillRect(w.r, &area);
        EXPECT_GE(w.litRun(true).len, ww - 2);
        EXPECT_GE(w.litRun(false).len, wh - 2);
        EXPECT_TRUE(v.left >= 0 && v.top >= 0 && (v.left < 0.5 || v.top < 0.5)) << v.left << ", " << v.top;

        // Where the renderer draws the stage: its lit run across the middle row and column.
        SDL_SetRenderDrawColor(w.r, 0, 0, 0, 255);
        SDL_RenderClear(w.r);
        SDL_SetRenderDrawColor(w.r, 255, 255, 255, 255);
        const SDL_FRect stageRect{static_cast<float>(v.left), static_cast<float>(v.top), 1280, 720};
        SDL_RenderFillRectF(w.r, &stageRect);
        const LitRun across = w.litRun(true), down = w.litRun(false);
        ASSERT_GT(across.len, 0);
        ASSERT_GT(down.len, 0);
        for (Vec2 p : kPoints) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
            const double wx = across.from + p.x * across.len / kStageWidth;
            const double wy = down.from + p.y * down.len / kStageHeight;

            SDL_Event finger{};
            finger.type = SDL_FINGERDOWN;
            finger.tfinger.touchId = 1;
            finger.tfinger.fingerId = 1;
            finger.tfinger.x = static_cast<float>(wx / ww);
            finger.tfinger.y = static_cast<float>(wy / wh);
            const Vec2 f = pointerOnStage(w.through(finger), v);
            // Within a stage pixel, and the half window pixel the lit run is measured to.
            const double near = 1 + 0.5 * kStageWidth / across.len;
            EXPECT_NEAR(f.x, p.x, near);
            EXPECT_NEAR(f.y, p.y, near);

            SDL_Event mouse{};
            mouse.type = SDL_MOUSEBUTTONDOWN;
            mouse.button.windowID = SDL_GetWindowID(w.win);
            mouse.button.button = SDL_BUTTON_LEFT;
            mouse.button.x = static_cast<int>(std::lround(wx));
            mouse.button.y = static_cast<int>(std::lround(wy));
            const Vec2 m = pointerOnStage(w.through(mouse), v);
            // The mouse arrives in whole pixels of the window and of the drawing area.
            const double pixel = 1 + kStageWidth / across.len;
            EXPECT_NEAR(m.x, p.x, pixel);
            EXPECT_NEAR(m.y, p.y, pixel);
        }
    }
}

}  // namespace
}  // namespace gk::test

namespace gk::test {
namespace {

// A finger comes as float fractions of the drawing area: 650 / 720 is not a float,
// and a stage point of 650.0000095 would print so in every answer that shows it.
TEST(StageView, AFingerOnAWholePixelReadsThatPixel) {
    const StageView v;
    for (Vec2 p : {Vec2{150, 650}, Vec2{1130, 650}, Vec2{640, 360}, Vec2{1, 719}}) {
        SDL_Event finger{};
        finger.type = SDL_FINGERDOWN;
        finger.tfinger.x = static_cast<float>(p.x / v.areaW);
        finger.tfinger.y = static_cast<float>(p.y / v.areaH);
        const Vec2 f = pointerOnStage(finger, v);
        EXPECT_EQ(f.x, p.x);
        EXPECT_EQ(f.y, p.y);
    }
}

}  // namespace
}  // namespace gk::test
