// The picture cache under the game's own screens: its byte budget over a
// session, the first screen's rasters at the window's scale, background
// rasters that end up showing what a direct draw shows; and pointer paths
// whose skipped samples change no event.
#include <SDL.h>

#include <fstream>
#include <random>

#include "harness.hpp"
#include "platform/render.hpp"

namespace gk::test {
namespace {

// A software renderer drawing the stage into a surface of the window's size.
struct Canvas {
    explicit Canvas(double scale)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kStageWidth * scale),
                                                 static_cast<int>(kStageHeight * scale), 32, SDL_PIXELFORMAT_RGBA32)),
          sr(SDL_CreateSoftwareRenderer(surface)) {
        SDL_RenderSetLogicalSize(sr, static_cast<int>(kStageWidth), static_cast<int>(kStageHeight));
        renderer = std::make_unique<Renderer>(sr, gameAssets());
        renderer->setOutputScale(scale);
    }
    ~Canvas() {
        renderer.reset();
        SDL_DestroyRenderer(sr);
        SDL_FreeSurface(surface);
    }
    void draw(Stage& stage) {
        renderer->drawFrame(stage.root());
        SDL_RenderPresent(sr);
    }
    std::vector<uint8_t> pixels() const {
        auto* p = static_cast<const uint8_t*>(surface->pixels);
        return {p, p + static_cast<size_t>(surface->pitch) * surface->h};
    }
    SDL_Surface* surface;
    SDL_Renderer* sr;
    std::unique_ptr<Renderer> renderer;
};

std::string demoOf(const std::string& dish) {
    std::ifstream in(std::string(GK_GAME_ASSETS) + "/demos/" + dish + ".script");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Title, menu, the dish choice's pages and back, then a whole dish: every
// frame drawn. Returns the most bytes the cache held and the frames with a hole.
struct SessionResult {
    size_t peak = 0;
    int framesWithHoles = 0;
    int frames = 0;
};
SessionResult drawSession(Canvas& c) {
    SessionResult r;
    auto play = [&](Game& g, const std::string& lines) {
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);) {
            std::istringstream w(l);
            std::string cmd;
            long n = 0;
            w >> cmd >> n;
            int frames = cmd == "frames" ? static_cast<int>(n) : cmd == "wait" ? static_cast<int>(n * 30 / 1000) : 0;
            if (cmd == "frames" || cmd == "wait") {
                for (int f = 0; f < frames; ++f) {
                    g.run("frames 1");
                    c.draw(g.stage());
                    r.peak = std::max(r.peak, c.renderer->pictures().bytes());
                    r.framesWithHoles += c.renderer->holes() > 0;
                    ++r.frames;
                }
            } else if (!cmd.empty() && cmd[0] != '#') {
                g.run(l);
            }
        }
    };
    Game menus;
    play(menus,
         "start\nframes 1\nwait 700\nmoveto btplay\nclick\nframes 20\nmoveto btmain\nclick\nframes 20\nwait 700\n"
         "moveto nextt\nclick\nframes 15\nmoveto nextt\nclick\nframes 15\nmoveto nextt\nclick\nframes 15\n"
         "moveto btback\nclick\nframes 20\n");
    Game dish;
    play(dish, demoOf("game_takrai"));
    return r;
}

TEST(PictureCache, StaysWithinItsBudgetOverASessionAndNeverShowsAHole) {
    size_t unbounded = 0;
    {
        Canvas c(2);
        c.renderer->pictures().setBudget(0);
        SessionResult r = drawSession(c);
        unbounded = r.peak;
        EXPECT_EQ(r.framesWithHoles, 0);
    }
    // A budget the session overruns when nothing is let go, but that holds
    // the biggest screen.
    const size_t budget = unbounded / 2;
    Canvas c(2);
    c.renderer->pictures().setBudget(budget);
    SessionResult r = drawSession(c);
    ASSERT_GT(r.frames, 300);
    EXPECT_GT(unbounded, budget);
    EXPECT_LE(r.peak, budget);
    EXPECT_LE(c.renderer->pictures().peakBytes(), budget);
    EXPECT_EQ(r.framesWithHoles, 0) << "a picture was drawn with nothing to show";
}

TEST(PictureCache, BudgetGrowsWithTheWindowAndHoldsAScreen) {
    const double screenBytes2x = kStageWidth * kStageHeight * 4 * 4;
    EXPECT_GE(pictureBudget(1), 12u << 20);
    EXPECT_GE(pictureBudget(2), static_cast<size_t>(screenBytes2x));
    EXPECT_GT(pictureBudget(2), pictureBudget(1.5));
}

TEST(PictureCache, FirstScreenIsRasterisedAtTheWindowsScale) {
    for (double scale : {1.0, 1.5, 2.0}) {
        Game g;
        g.run("start");
        std::vector<RasterJob> jobs = picturesOf(g.stage().root(), scale);
        ASSERT_FALSE(jobs.empty());
        bool background = false;
        for (auto& j : jobs)
            if (j.path == "art/shell/kitchen_bg.svg") {
                background = true;
                EXPECT_EQ(j.pw, static_cast<int>(kStageWidth * scale)) << scale;
                EXPECT_EQ(j.ph, static_cast<int>(kStageHeight * scale)) << scale;
            }
        EXPECT_TRUE(background) << "the title's background is among the first rasters";
        rasterise(gameAssets(), jobs);
        Canvas c(scale);
        c.renderer->adopt(jobs);
        const int adopted = c.renderer->pictures().rasterised();
        c.draw(g.stage());
        // The first frame draws from what was made ahead: nothing more is rasterised for it.
        EXPECT_EQ(c.renderer->pictures().rasterised(), adopted) << scale;
        EXPECT_EQ(c.renderer->holes(), 0);
    }
}

// Stand-ins and background rasters are a way to get there, never a
// different picture: once the background is done the frame is the one a
// direct draw makes, pixel for pixel.
TEST(PictureCache, BackgroundRastersShowWhatADirectDrawShows) {
    const char* screens[] = {"start", "start choose_menu_forone", "start game_takrai", "start game_matoom"};
    for (const char* s : screens) {
        Game g;
        g.run(std::string(s) + "\nframes 3");
        Canvas direct(1.5), later(1.5);
        direct.renderer->pictures().setBackground(false);
        direct.draw(g.stage());
        later.draw(g.stage());
        later.renderer->pictures().finishBackground();
        later.draw(g.stage());  // the sharp rasters are in
        later.renderer->pictures().finishBackground();
        later.draw(g.stage());
        EXPECT_EQ(later.renderer->pictures().busy(), false) << s;
        EXPECT_TRUE(later.pixels() == direct.pixels()) << s << ": the frame differs from a direct draw";
    }
}

// Every listening object of the tree logs its roll-overs and roll-outs with
// the position they came at.
void logRolls(DisplayObject& o, std::vector<std::string>& log) {
    if (o.listens()) {
        std::string name = o.name.empty() ? "?" : o.name;
        o.on(Ev::RollOver, "log", [&log, name](const Event& e) {
            log.push_back("over " + name + " " + formatNumber(e.stage.x) + " " + formatNumber(e.stage.y));
        });
        o.on(Ev::RollOut, "log", [&log, name](const Event& e) {
            log.push_back("out " + name + " " + formatNumber(e.stage.x) + " " + formatNumber(e.stage.y));
        });
    }
    for (auto& c : o.children()) logRolls(*c, log);
}

TEST(PointerPath, SkippedSamplesChangeNoEventOnTheGamesScreens) {
    const char* screens[] = {"start menu", "start choose_menu_forone", "start choose_style", "start game_takrai"};
    for (const char* s : screens) {
        std::vector<std::string> logs[2];
        std::string states[2];
        for (int skip = 0; skip < 2; ++skip) {
            Game g;
            g.stage().setSampleSkipping(skip == 1);
            g.run(std::string(s) + "\nframes 25");
            logRolls(g.stage().root(), logs[skip]);
            std::mt19937 rng(7);
            std::uniform_real_distribution<double> x(-20, kStageWidth + 20), y(-20, kStageHeight + 20);
            for (int i = 0; i < 60; ++i) {
                g.stage().pointerMove(x(rng), y(rng));
                if (i % 10 == 9) g.run("frames 1");
            }
            states[skip] = g.ask("print screen") + " " + g.ask("print pointer");
        }
        EXPECT_GT(logs[0].size(), 10u) << s << ": the moves cross listening objects";
        EXPECT_EQ(logs[0], logs[1]) << s;
        EXPECT_EQ(states[0], states[1]) << s;
    }
}

}  // namespace
}  // namespace gk::test
