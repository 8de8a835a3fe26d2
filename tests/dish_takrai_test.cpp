// The lemongrass drink, `game_takrai`: three rounds of slicing, the heat,
// the sugar and the pour, by gestures and by keys, for each cook.

#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// One stroke down across the three guide lines at the knife.
const char* kSwipe = "move 568 280\nframes 1\nmove 568 500\nframes 1\n";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// n alternations of W and X after the arming press.
std::string alternations(int n, bool arm = true) {
    std::string out = arm ? "key 87\n" : "";
    for (int i = 0; i < n; ++i) out += (i % 2 == 0) ? "key 88\n" : "key 87\n";
    return out;
}

}  // namespace

TEST(TakraiSlicing, ThreeRoundsOfSwipesForEachCook) {
    const std::pair<int, int> cases[] = {{1, 12}, {2, 18}, {3, 6}};  // cook, swipes per round
    for (auto [cook, perRound] : cases) {
        Game g;
        g.run(test::startDish("game_takrai", cook));
        for (int round = 0; round < 3; ++round) {
            g.run(repeat(kSwipe, perRound - 1));
            EXPECT_EQ(g.ask("print field num"), "field.num " + std::to_string(round)) << cook;
            g.run("move 568 280\nframes 1\nmove 568 500\n");
            EXPECT_EQ(g.ask("print child tt frame"), "tt.frame 12") << "cook " << cook << " round " << round;
            g.run("frames 1\n");
        }
        EXPECT_EQ(g.run("print screen\nprint field num\nprint handlers\n"),
                  "screen game_takrai 2\nfield.num 3\nhandlers frame=0 timers=1 keys=0\n")
            << "cook " << cook << ": the knife, the keys and the control's check are gone";
    }
}

TEST(TakraiSlicing, ProgressAndHintFollowTheSwipes) {
    Game g;
    g.run(test::startDish("game_takrai", 2));
    EXPECT_EQ(g.ask("print child m1 visible"), "m1.visible true");
    g.run(kSwipe);
    EXPECT_EQ(g.run("print field ss\nprint child tt frame\nprint child m1 visible\nprint child slide chround\n"),
              "field.ss 0\ntt.frame 1\nm1.visible false\nslide.chround 1\n")
        << "cook 2's first swipe: progress 0 shows frame 1";
    g.run(kSwipe);
    EXPECT_EQ(g.ask("print child tt frame"), "tt.frame 1");
    g.run(kSwipe);
    EXPECT_EQ(g.ask("print child tt frame"), "tt.frame 2");
    // The knife stays at x 567.9 and follows the pointer's y; it never blocks the lines.
    g.run("move 300 420\nframes 1\n");
    EXPECT_EQ(g.run("print child knife x\nprint child knife y\n"), "knife.x 567.9\nknife.y 420\n");
    // A stroke back up counts nothing.
    g.run("move 568 500\nframes 1\nmove 568 280\nframes 1\n");
    EXPECT_EQ(g.ask("print child slide chround"), "slide.chround 3");
}

TEST(TakraiSlicing, KeysAloneNeed360AlternationsForCook1) {
    Game g;
    g.run(test::startDish("game_takrai", 1));
    g.run(alternations(119));
    EXPECT_EQ(g.run("print field num\nprint child tt frame\nprint child m1 visible\n"),
              "field.num 0\ntt.frame 11\nm1.visible false\n");
    g.run("key 87\n");
    EXPECT_EQ(g.run("print field num\nprint child slide chround\n"), "field.num 1\nslide.chround 0\n")
        << "the 120th increment of 0.1 makes the 12";
    // The latches carry over into the next round.
    g.run("key 88\n");
    EXPECT_EQ(g.ask("print child slide chround"), "slide.chround 0.1");
    std::string rest;
    for (int i = 1; i < 239; ++i) rest += (i % 2 == 0) ? "key 88\n" : "key 87\n";
    g.run(rest);
    EXPECT_EQ(g.run("print screen\nprint field num\n"), "screen game_takrai 1\nfield.num 2\n") << "359 alternations";
    g.run("key 87\n");
    EXPECT_EQ(g.run("print screen\nprint field num\n"), "screen game_takrai 2\nfield.num 3\n");
}

TEST(TakraiSlicing, ASwipeAfterKeysCanOvershootTheLastStage) {
    Game g;
    g.run(test::startDish("game_takrai", 3));
    g.run(alternations(56));  // 5.6 of the 6 cook 3 needs
    EXPECT_EQ(g.ask("print child tt frame"), "tt.frame 11");
    g.run(kSwipe);
    EXPECT_EQ(g.run("print field ss\nprint child tt frame\n"), "field.ss 13\ntt.frame 13\n");
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print field num\nprint child slide chround\nprint child tt frame\n"),
              "field.num 1\nslide.chround 0\ntt.frame 13\n")
        << "the picture keeps its frame until the next round's first swipe";
    g.run(kSwipe);
    EXPECT_EQ(g.ask("print child tt frame"), "tt.frame 2");
}

TEST(TakraiHeat, HintsFollowTheMarker) {
    Game g;
    g.run(
        "start game_takrai\nset child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\n"
        "set child slide chround 99\nframes 1\nframes 100\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 3");
    EXPECT_TRUE(g.root().cur()->visible) << "the heat step shows the cursor";
    EXPECT_EQ(g.run("print child m2 frame\nprint child m2 visible\nprint child m22 visible\n"),
              "m2.frame 1\nm2.visible true\nm22.visible true\n");
    // Held, the marker rises 8 px a frame from -556.8.
    // mm reads the marker before the control moves it in the same frame.
    g.run("moveto t.mctouch\ndown\nframes 56\n");  // mm saw -116.8: between the bounds
    EXPECT_EQ(g.run("print child m2 visible\nprint child m22 visible\n"), "m2.visible false\nm22.visible false\n");
    g.run("frames 12\n");  // mm saw -20.8
    EXPECT_EQ(g.run("print child m2 frame\nprint child m2 visible\n"), "m2.frame 2\nm2.visible true\n");
    // Let go, it falls back into the band; held still there for 1000 ms the
    // heat control completes, and rm removes mm.
    g.run("up\nframes 8\ndown\nkeydown 83\nup\nframes 31\nkeyup 83\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_takrai 4\nhandlers frame=1 timers=1 keys=1\n");
}

TEST(TakraiSugar, QFinishesTheStepAtOnceAndTheDragDoesToo) {
    const char* toSugar =
        "start game_takrai\nset child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\n"
        "set child slide chround 99\nframes 1\nframes 100\n"
        "moveto t.mctouch\ndown\nframes 60\nkeydown 83\nup\nframes 32\nkeyup 83\n";
    {
        Game g;
        g.run(toSugar);
        ASSERT_EQ(g.ask("print screen"), "screen game_takrai 4");
        g.run("key 81\n");
        EXPECT_EQ(
            g.run("print child sugar visible\nprint child m3 visible\nprint child sugarmc playing\nprint handlers\n"),
            "sugar.visible false\nm3.visible false\nsugarmc.playing true\nhandlers frame=0 timers=1 keys=0\n");
        g.run("frames 143\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_takrai 4");
        g.run("frames 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_takrai 5")
            << "the sugar's animation advances the dish at its end";
    }
    {
        Game g;
        g.run(toSugar);
        // No release is needed: the dragged sugar completes the step as it touches the water.
        g.run("moveto sugar\ndown\nmove 900 400\nframes 1\n");
        EXPECT_EQ(g.ask("print child sugarmc playing"), "sugarmc.playing false");
        g.run("move 660 270\nframes 1\n");
        EXPECT_EQ(g.run("print child sugar visible\nprint child sugarmc playing\n"),
                  "sugar.visible false\nsugarmc.playing true\n");
    }
}

TEST(TakraiPour, TheLastZoneFinishesAtOnceAndABoundChangesNothing) {
    Game g;
    g.run(
        "start game_takrai\nset child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\n"
        "set child slide chround 99\nframes 1\nframes 100\n"
        "moveto t.mctouch\ndown\nframes 60\nkeydown 83\nup\nframes 32\nkeyup 83\nkey 81\nframes 150\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 5");
    g.run("move 650 200\nframes 1\n");
    EXPECT_EQ(g.run("print child pour_takrai frame\nprint child m4 visible\n"),
              "pour_takrai.frame 15\nm4.visible true\n");
    g.run("move 600 200\nframes 1\n");
    EXPECT_EQ(g.ask("print child pour_takrai frame"), "pour_takrai.frame 15") << "a pointer on a bound changes nothing";
    g.run("move 1279 200\nframes 1\nmove 550 200\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_takrai 6\nhandlers frame=0 timers=0 keys=0\n")
        << "straight from the right edge to 550: the pour ends at once and the closing frame stops the clock";
    g.run("frames 39\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_takrai 6");
    g.run("frames 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_takrai 7") << "the finishing animation leads to the result";
}

TEST(TakraiChain, KeysOnlyWhereKeysStandInForGestures) {
    Game g;
    g.run(test::startDish("game_takrai", 3));
    g.run(alternations(183));  // three rounds of 61 for cook 3
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 2");
    g.run("frames 100\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 3");
    // S alone: held it rises, let go it falls; pressed and let go in turn it stays in the band.
    g.run("keydown 83\nframes 60\n");
    for (int i = 0; i < 20; ++i) g.run("keyup 83\nframes 1\nkeydown 83\nframes 1\n");
    g.run("keyup 83\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 4");
    g.run("key 81\nframes 150\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 5");
    g.run("key 80\nkey 80\nkey 80\nkey 80\nframes 50\n");  // P tips the pour a stage a press
    EXPECT_EQ(g.run("print screen\nprint child charWin frame\n"), "screen game_takrai 7\ncharWin.frame 3\n");
}

// Swipes that come faster than frames raise the counter past the last stage
// before the control's check runs; the picture's closing animation then
// advances the dish from inside the picture's own goto.
TEST(TakraiSlicing, ProgressPastItsStagesAdvancesTheDishSafely) {
    Game g;
    g.run(test::startDish("game_takrai", 3) + repeat("move 568 280\nmove 568 500\n", 15));
    EXPECT_EQ(g.run("print field ss\nprint screen\nprint handlers\n"),
              "field.ss 30\nscreen game_takrai 2\nhandlers frame=0 timers=1 keys=0\n");
}
