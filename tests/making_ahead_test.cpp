// Making ahead: the pictures and labels of the screens a player can reach
// next, made in the waits between frames, so the first frame of the next
// screen unpacks instead of drawing, and shows what it showed before.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "canvas.hpp"
#include "harness.hpp"
#include "platform/ahead.hpp"
#include "platform/headless/monkey.hpp"
#include "platform/render.hpp"

namespace gk::test {
namespace {

// The browser's single-threaded build: every picture made in the frame
// that asks for it, and made ahead here, between frames.
struct ThreadlessCanvas : test::Canvas {
    explicit ThreadlessCanvas(double scale) : test::Canvas(scale, SDL_PIXELFORMAT_RGBA32) {
        renderer->pictures().setBackground(false);
    }
};

// Waits between frames, each a generous one, until nothing more is made ahead.
void makeAheadFully(MakingAhead& ahead, ThreadlessCanvas& c, Game& g) {
    int last = -1;
    for (int i = 0; i < 400; ++i) {
        ahead.idle(*c.renderer, g.screen(), std::chrono::steady_clock::now() + std::chrono::seconds(2), false);
        const int now = c.renderer->pictures().madeAhead() + c.renderer->labelsMadeAhead();
        if (now == last && i > 2) return;
        last = now;
    }
}

struct Made {
    int drawn = 0, unpacked = 0, labels = 0;
};
// What the next frame drawn makes.
Made drawNext(ThreadlessCanvas& c, Game& g) {
    PictureCache& p = c.renderer->pictures();
    const int r0 = p.rasterised(), u0 = p.unpacked(), t0 = c.renderer->textsMade();
    c.draw(g.stage());
    return {p.rasterised() - r0 - (p.unpacked() - u0), p.unpacked() - u0, c.renderer->textsMade() - t0};
}

}  // namespace

// From a screen, by the way a player goes: the next screen's first frame,
// drawn with the waits before it spent making ahead, and without.
TEST(MakingAhead, TheNextScreenFindsItsPicturesAndLabelsMade) {
    struct Case {
        const char* from;
        const char* go;
        const char* to;
    } cases[] = {
        {"start\nwait 700\n", "moveto btplay\nclick\nframes 2\n", "screen menu 1"},
        {"start menu\nframes 2\n", "moveto btmain\nclick\nframes 2\n", "screen choose_menu_forone 1"},
        {"start menu\nframes 2\n", "moveto btcook\nclick\nframes 2\n", "screen login 1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.to);
        // One game at a time: a stage is the current one while it lives.
        auto play = [&](bool makeAhead, Made& made, std::vector<uint8_t>& pixels) {
            Game g;
            g.run(k.from);
            ThreadlessCanvas c(1.5);
            c.draw(g.stage());
            if (makeAhead) {
                MakingAhead ahead(gameAssets(), gameClasses());
                const size_t shown = c.renderer->pictures().bytes();
                makeAheadFully(ahead, c, g);
                EXPECT_GT(c.renderer->pictures().madeAhead(), 0);
                // Made into packs: not one texture more, nothing shown let go of.
                EXPECT_EQ(c.renderer->pictures().bytes(), shown);
            }
            g.run(k.go);
            ASSERT_EQ(g.ask("print screen"), k.to);
            made = drawNext(c, g);
            pixels = c.pixels();
        };
        Made plain, ahead;
        std::vector<uint8_t> plainPixels, aheadPixels;
        play(false, plain, plainPixels);
        play(true, ahead, aheadPixels);
        EXPECT_GT(ahead.unpacked, 0);
        EXPECT_LT(ahead.drawn, plain.drawn) << "drawn in the first frame, of " << plain.drawn;
        EXPECT_LE(ahead.labels, plain.labels);
        EXPECT_TRUE(aheadPixels == plainPixels) << "the first frame shows what it showed without making ahead";
        std::cerr << k.to << " drawn " << plain.drawn << " -> " << ahead.drawn << ", unpacked " << ahead.unpacked
                  << ", labels " << plain.labels << " -> " << ahead.labels << "\n";
    }
}

// A wait with no time left makes nothing (not even the list); the time of
// each step is measured against the deadline before it starts.
TEST(MakingAhead, NothingIsMadeWithoutTimeLeft) {
    Game g;
    g.run("start menu\nframes 2\n");
    ThreadlessCanvas c(1.5);
    c.draw(g.stage());
    MakingAhead ahead(gameAssets(), gameClasses());
    for (int i = 0; i < 5; ++i)
        ahead.idle(*c.renderer, g.screen(), std::chrono::steady_clock::now() - std::chrono::milliseconds(1), false);
    EXPECT_EQ(ahead.lists(), 0);
    EXPECT_EQ(c.renderer->pictures().madeAhead(), 0);
    EXPECT_EQ(c.renderer->labelsMadeAhead(), 0);
    makeAheadFully(ahead, c, g);
    EXPECT_GT(ahead.lists(), 0);
    EXPECT_GT(c.renderer->pictures().madeAhead(), 0);
}

// The screens a class says it leads to are the ones a player reaches from
// it: a random player over the game (never jumping), every change checked.
TEST(MakingAhead, EveryScreenLeadsWhereItsClassSays) {
    std::set<std::pair<std::string, std::string>> ways;
    for (uint64_t seed : {21u, 22u, 23u}) {
        std::ostringstream out;
        ScriptRunner runner(gameAssets(), gameClasses(), gameHooks(), out, seed);
        Monkey monkey(runner, seed, {});
        std::string last;
        std::string fault;
        monkey.run(
            4000,
            [&]() -> std::string {
                Clip* screen = static_cast<GameRoot*>(runner.root())->screen();
                const std::string now = screen ? screen->className() : "";
                if (!last.empty() && now != last) {
                    const ClassInfo* info = gameClasses().find(last);
                    const auto& to = info ? info->leadsTo : std::vector<std::string>{};
                    if (std::find(to.begin(), to.end(), now) == to.end())
                        return last + " opened " + now + ", which it does not say it leads to";
                    ways.insert({last, now});
                }
                last = now;
                return {};
            },
            fault);
        EXPECT_EQ(fault, "") << "seed " << seed;
    }
    // The player got around: the menu's ways, dishes and back.
    EXPECT_GE(ways.size(), 8u);
    // And each screen named is one the game has.
    for (const auto& [name, info] : gameClasses().all())
        for (const std::string& to : info.leadsTo)
            EXPECT_TRUE(gameClasses().find(to) || gameAssets().symbol(to)) << name << " leads to " << to;
}

}  // namespace gk::test
