// The drinks played the way a new player plays them, following only what the
// screen shows: the heat hints, strokes wherever the slicing art invites them,
// the keys alone, and a heat control that always answers its latest input.
#include <sstream>

#include "dish_play.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

struct Drink {
    const char* cls;
    const char* area;  // its card on the dish choice
    int heatFrame;
    int result;
};
const Drink kDrinks[] = {{"game_matoom", "hit1", 4, 9}, {"game_takrai", "hit2", 3, 7}};

// Runs frames until the dish leaves its current frame; false after `cap`.
bool untilAdvance(Game& g, int cap = 400) {
    Clip* d = g.screen();
    const int f = d->currentFrame();
    for (int i = 0; i < cap; ++i) {
        g.run("frames 1\n");
        if (g.screen() != d || d->currentFrame() != f) return true;
    }
    return false;
}
// Presses `first` then alternates with `second` until the dish moves on.
bool alternateUntilAdvance(Game& g, int first, int second, int cap = 800) {
    Clip* d = g.screen();
    const int f = d->currentFrame();
    for (int i = 0; i < cap; ++i) {
        g.run("key " + std::to_string(i % 2 == 0 ? first : second) + "\n");
        if (d->currentFrame() != f) return true;
    }
    return false;
}
bool pressUntilAdvance(Game& g, int key, int cap = 10) {
    Clip* d = g.screen();
    const int f = d->currentFrame();
    for (int i = 0; i < cap; ++i) {
        g.run("key " + std::to_string(key) + "\nframes 1\n");
        if (d->currentFrame() != f) return true;
    }
    return false;
}

}  // namespace

// A player who holds while the hint says hold, lets go while it says let go,
// and keeps doing the last thing while it is hidden finishes the heat step
// within a few seconds, with each cook, by touch and by the S key.
TEST(PlayerPaths, TheHeatHintsLeadIntoTheBand) {
    for (const Drink& d : kDrinks)
        for (int cook = 1; cook <= 3; ++cook)
            for (bool byKey : {false, true}) {
                Game g;
                g.run(std::string("start ") + d.cls + "\nset root charSelect " + std::to_string(cook) + "\nframes 1\n");
                g.screen()->gotoAndStop(d.heatFrame);
                g.run("frames 1\n");
                const std::string where =
                    std::string(d.cls) + " cook " + std::to_string(cook) + (byKey ? " by S" : " by touch");
                ASSERT_EQ(test::screenOf(g), std::string("screen ") + d.cls + " " + std::to_string(d.heatFrame))
                    << where;
                int frames = test::heatByHints(g, byKey, 600);
                EXPECT_GT(frames, 0) << where << ": never finished";
                EXPECT_LE(frames, 150) << where << ": took more than five seconds";
            }
}

// Vertical strokes anywhere over the drawn slicing control (its arrow too)
// and over either end of the drawn stalk each count one slice.
TEST(PlayerPaths, StrokesCountWhereverTheSlicingArtIs) {
    Game g;
    g.run("start game_takrai\nset root charSelect 2\nframes 1\n");  // 18 strokes a round
    Rect c = g.screen()->find("slide")->boundsIn(nullptr);
    Rect stalk = g.screen()->find("tt")->boundsIn(nullptr);
    Rect arrow = g.screen()->find("m1")->boundsIn(nullptr);  // the hint hand strokes here
    std::vector<double> xs;
    for (int i = 0; i <= 8; ++i) xs.push_back(c.x + 2 + (c.w - 4) * i / 8);
    xs.push_back(stalk.x + 3);
    xs.push_back(stalk.x + stalk.w - 3);
    xs.push_back(arrow.x + 24);
    int expected = 0;
    for (double x : xs) {
        std::ostringstream s;
        s << "move " << x << " " << c.y - 20 << "\nframes 1\nmove " << x << " " << c.y + c.h + 20 << "\nframes 1\n";
        g.run(s.str());
        ++expected;
        EXPECT_EQ(g.ask("print child slide chround"), "slide.chround " + std::to_string(expected)) << "x " << x;
    }
}

// Both drinks from their card on the dish choice to the result with keys
// alone, for each cook: W/X or A/D, S by its hints, Q, and P for the pour.
TEST(PlayerPaths, BothDrinksByKeysAlone) {
    for (const Drink& d : kDrinks)
        for (int cook = 1; cook <= 3; ++cook) {
            Game g;
            const std::string where = std::string(d.cls) + " cook " + std::to_string(cook);
            g.run("set root charSelect " + std::to_string(cook) + "\nstart choose_menu_forone\nframes 1\nmoveto " +
                  d.area + "\nclick\nframes 1\n");
            ASSERT_EQ(test::screenOf(g), std::string("screen ") + d.cls + " 1") << where;
            const bool stirs = d.heatFrame == 4;
            ASSERT_TRUE(stirs ? alternateUntilAdvance(g, kKeyA, kKeyD) : alternateUntilAdvance(g, kKeyW, kKeyX))
                << where;
            ASSERT_TRUE(test::untilFrame(g, d.heatFrame)) << where;
            ASSERT_GT(test::heatByHints(g, true, 600), 0) << where;
            while (!g.screen()->find("sugar") || !g.screen()->find("sugar")->visible) ASSERT_TRUE(untilAdvance(g));
            g.run("key 81\n");
            ASSERT_TRUE(untilAdvance(g)) << where << ": the sugar animation";
            ASSERT_EQ(g.ask("print child m4 visible"), "m4.visible true") << where;
            ASSERT_TRUE(pressUntilAdvance(g, kKeyP, 4)) << where << ": four presses of P pour it all";
            ASSERT_TRUE(test::untilFrame(g, d.result)) << where;
            EXPECT_EQ(g.ask("print child charWin frame"), "charWin.frame " + std::to_string(cook)) << where;
        }
}

TEST(PlayerPaths, PourKeyTipsOneStageAPressUntilThePointerMoves) {
    Game g;
    g.run("start game_takrai\nframes 1\n");
    g.screen()->gotoAndStop(5);
    g.run("move 1200 300\nframes 2\n");
    EXPECT_EQ(g.ask("print child pour_takrai frame"), "pour_takrai.frame 1");
    g.run("key 80\nframes 2\n");
    EXPECT_EQ(g.ask("print child pour_takrai frame"), "pour_takrai.frame 5") << "the still pointer does not undo P";
    g.run("key 80\nframes 1\nkey 81\nkey 87\nframes 1\n");
    EXPECT_EQ(g.ask("print child pour_takrai frame"), "pour_takrai.frame 10") << "other keys do nothing";
    g.run("move 1100 300\nframes 1\n");
    EXPECT_EQ(g.ask("print child pour_takrai frame"), "pour_takrai.frame 1") << "a moved pointer takes over";
    g.run("key 80\nkey 80\nkey 80\nframes 1\n");
    EXPECT_EQ(g.ask("print child m4 visible"), "m4.visible true");
    g.run("key 80\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_takrai 6");
}

// The latest input drives the heat marker: a press after a let-go S key
// rises, and S after a let-go touch rises too (neither is cancelled by a
// fall that the other left behind).
TEST(PlayerPaths, HeatAnswersItsLatestInput) {
    struct Case {
        const char* name;
        const char* before;  // leaves the marker falling from one input
        const char* after;   // the other input, then held
    } cases[] = {
        {"touch after S", "keydown 83\nframes 10\nkeyup 83\nframes 1\n", "moveto t.mctouch\ndown\n"},
        {"S after touch", "moveto t.mctouch\ndown\nframes 10\nup\nframes 1\n", "keydown 83\n"},
    };
    for (const Case& c : cases) {
        Game g;
        g.run("start game_takrai\nframes 1\n");
        g.screen()->gotoAndStop(3);
        g.run("frames 1\n");
        g.run(c.before);
        g.run(c.after);
        g.run("frames 1\n");
        double x0 = g.screen()->find("t.tabb")->x;
        g.run("frames 5\n");
        EXPECT_DOUBLE_EQ(g.screen()->find("t.tabb")->x, x0 + 40) << c.name << ": rises 8 px a frame";
    }
}

TEST(PlayerPaths, TheCursorRingWaitsForThePointer) {
    Game g;
    g.run("start\nframes 1\n");
    Clip* cur = g.root().cur();
    ASSERT_TRUE(cur);
    Rect r = cur->boundsIn(nullptr);
    EXPECT_FALSE(r.overlaps(Rect{0, 0, kStageWidth, kStageHeight})) << "no ring over the title before a move";
    EXPECT_FALSE(g.root().drawsPointer());
    g.run("move 300 200\nframes 1\n");
    EXPECT_EQ(g.run("print pointer\n"), "pointer 300 200\n");
    EXPECT_DOUBLE_EQ(cur->x, 300);
    EXPECT_DOUBLE_EQ(cur->y, 200);
    EXPECT_EQ(g.root().drawsPointer(), cur->visible) << "one mark at the pointer, never two";
}

// The pour hint's hand ends its stroke inside the last pour zone (500 to
// 600), so a player who copies it pours all the way.
TEST(PlayerPaths, ThePourHintEndsInTheLastZone) {
    for (const Drink& d : kDrinks) {
        Game g;
        g.run(std::string("start ") + d.cls + "\nframes 1\n");
        g.screen()->gotoAndStop(d.result - 2);  // the pour step
        g.run("move 1200 300\nframes 1\n");
        auto* hint = dynamic_cast<Clip*>(g.screen()->find("m4"));
        ASSERT_TRUE(hint) << d.cls;
        hint->gotoAndStop(28);
        const Rect r = hint->boundsIn(nullptr);
        EXPECT_GT(r.x, 500) << d.cls;
        EXPECT_LT(r.x, 600) << d.cls;
    }
}
