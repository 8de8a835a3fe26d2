// The papaya salad, `game_somtum`: the shredding (whose keys take over for
// good), the beans, six drops into the mortar beside decoys, and two
// poundings, by gestures and by keys.
#include "dish_routes.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::alternate;
using gk::test::Game;
using namespace gk::test::somtum;
using gk::test::repeat;

namespace {

// One stroke of the shredder from left to right across the three lines.
const char* kShred = "move 470 407\nframes 1\nmove 660 407\nframes 1\n";
// The way back crosses the same lines from right to left and must add nothing: for cook 1,
// nineteen strokes with their returns and a twentieth without one bring the counter to exactly 20.
const char* kBack = "move 470 407\nframes 1\n";
// One stroke down across the beans' lines at the knife, and one of the pestle.
const char* kSlice = "move 568 280\nframes 1\nmove 568 500\nframes 1\n";
// The pestle counts on the way down; when strokes are repeated, the first move of the next one
// takes the pointer back up to 200.
const char* kPound = "move 590 200\nframes 1\nmove 590 420\nframes 1\n";

}  // namespace

TEST(SomtumShredding, SwipesForEachCookThenTheBeans) {
    // The last bean stage does not follow the number of slices: cook 2 needs 13 and cook 3 only 4,
    // yet both end on stage 8.
    const std::tuple<int, int, int, int> cases[] = {
        {1, 20, 9, 9}, {2, 30, 13, 8}, {3, 10, 4, 8}};  // cook, shreds, slices, last bean stage
    for (auto [cook, shreds, slices, beans] : cases) {
        Game g;
        // The last stroke comes without its closing frame. The counter fills on the pointer's move
        // but the step changes on a frame, so the full count and the last picture can still be
        // read here.
        g.run(test::startDish("game_somtum", cook) + repeat(std::string(kShred) + kBack, shreds - 1) +
              "move 470 407\nframes 1\nmove 660 407\n");
        EXPECT_EQ(g.run("print child papaya frame\nprint child m1 visible\nprint child slide2 chround2\n"),
                  "papaya.frame 20\nm1.visible false\nslide2.chround2 " + std::to_string(shreds) + "\n")
            << cook;
        g.run("frames 1\n");
        ASSERT_EQ(g.ask("print screen"), "screen game_somtum 2") << cook;
        EXPECT_EQ(g.ask("print handlers"), "handlers frame=2 timers=1 keys=1")
            << "the beans' knife, control and keys; the shredding's are gone";
        // The last slice is again sent without its frame: for cook 1, eight whole slices and a
        // ninth, after which the beans' picture is read before the step changes.
        g.run(repeat(kSlice, slices - 1) + "move 568 280\nframes 1\nmove 568 500\n");
        EXPECT_EQ(g.ask("print child tua frame"), "tua.frame " + std::to_string(beans)) << cook;
        g.run("frames 1\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_somtum 3\nhandlers frame=1 timers=1 keys=1\n")
            << cook;
    }
}

// Five alternations weigh as much as one swipe: cook 1 needs 20 swipes or 100 alternations, cook 2
// 30 or 150, cook 3 10 or 50.
TEST(SomtumShredding, AnyKeyPutsTheShredderAwayAndOnlyAAndDCountThen) {
    const std::pair<int, int> cases[] = {{1, 100}, {2, 150}, {3, 50}};  // cook, alternations
    for (auto [cook, needed] : cases) {
        Game g;
        g.run(test::startDish("game_somtum", cook) +
              "key 90\nframes 5\n");  // not a key of the step: the shredder goes all the same
        // The foreign key removes the shredder but arms nothing: tmpkey stays 0 and the hint m1
        // stays up until the first A.
        EXPECT_EQ(g.run("print child knife1 visible\nprint child m1 visible\nprint field tmpkey\n"),
                  "knife1.visible false\nm1.visible true\nfield.tmpkey 0\n")
            << cook;
        g.run(repeat(std::string(kShred) + kBack, 3));
        EXPECT_EQ(g.ask("print child slide2 chround2"), "slide2.chround2 0") << "swipes no longer count";
        g.run("key 65\n");
        EXPECT_EQ(g.ask("print child m1 visible"), "m1.visible false") << "the first A moves a latch";
        // The text from alternate begins with the arming press, whose line is seven characters
        // with its newline, so substr(7) keeps it from being sent twice. For cook 1 the 99 presses
        // left start and end on D, which makes the A below the hundredth alternation.
        g.run(alternate(kKeyA, kKeyD, needed - 1).substr(7));  // A was the arming press
        EXPECT_EQ(g.run("print screen\nprint child papaya frame\n"), "screen game_somtum 1\npapaya.frame 19\n") << cook;
        g.run("key 65\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_somtum 2") << cook;
    }
}

TEST(SomtumPounding, EachAlternationCountsAsOneStroke) {
    const std::pair<int, int> cases[] = {{1, 10}, {2, 15}, {3, 5}};
    for (auto [cook, strokes] : cases) {
        // Frames 5 and 10 are the two poundings. They need the same number of strokes but have
        // their own control, counter and hint.
        for (int frame : {5, 10}) {
            Game g;
            g.run(test::startDish("game_somtum", cook) + upTo(frame));
            ASSERT_EQ(g.ask("print screen"), "screen game_somtum " + std::to_string(frame));
            const std::string control = frame == 5 ? "slide3" : "slide4";
            const std::string counter = frame == 5 ? "chround3" : "chround4";
            const std::string hint = frame == 5 ? "m6" : "m11";
            // This leaves one stroke to go: for cook 1, 2 + 7 = 9 of 10. The first W only arms, so
            // an odd number of alternations ends on X and W must follow; an even number, such as
            // cook 2's 12, ends on W and X must follow.
            g.run(repeat(kPound, 2) + alternate(kKeyW, kKeyX, strokes - 3));
            EXPECT_EQ(g.run("print child " + control + " " + counter + "\nprint child " + hint + " visible\n"),
                      control + "." + counter + " " + std::to_string(strokes - 1) + "\n" + hint + ".visible false\n")
                << "cook " << cook << " frame " << frame << ": swipes and alternations mix";
            EXPECT_EQ(g.root().cur()->visible, frame == 10) << "the first pestle hides the cursor, the second does not";
            // the next press of the other key than the last
            g.run(frame == 5 ? kPound : (strokes - 3) % 2 ? "key 87\n" : "key 88\n");
            g.run("frames 1\n");
            EXPECT_EQ(g.ask("print screen"), "screen game_somtum " + std::to_string(frame + 1)) << cook;
        }
    }
}

TEST(SomtumDrops, TheKeysOfEachDropAndTheWrongOne) {
    for (auto [frame, key] : kDropKeys) {
        Game g;
        g.run(test::startDish("game_somtum", 1) + upTo(frame));
        ASSERT_EQ(g.ask("print screen"), "screen game_somtum " + std::to_string(frame));
        // The suffix counts drops, not frames: frame 3 has none and frame 4 has 2, then frame 5 is
        // a pounding, so frames 6 to 9 have 3 to 6.
        const std::string n = frame == 3 ? "" : std::to_string(frame == 4 ? 2 : frame - 3);
        const std::string decoy = frame == 9 ? "ingre_wrong61" : "ingre_wrong" + n;
        // The aa labels go with E and the bb labels with R, so the decoy's label is the one of the
        // key that is wrong here.
        const std::string wrongLabel = (key == kKeyR ? "aa" : "bb") + n;
        const std::string rightLabel = (key == kKeyR ? "bb" : "aa") + n;
        EXPECT_EQ(g.run("print child wrongg frame\nprint child wrongg visible\nprint child " + decoy + " visible\n"),
                  "wrongg.frame 1\nwrongg.visible true\n" + decoy + ".visible true\n");
        if (frame == 3 || frame == 4 || frame == 6) {
            EXPECT_TRUE(g.root().cur()->visible) << frame << " shows the cursor";
        }
        const int wrong = key == kKeyR ? kKeyE : kKeyR;
        std::vector<int> buzzes;
        // The recorder goes in after upTo has played the earlier steps, so the list holds this
        // drop's buzzes alone, and comparing the whole list also catches a second buzz.
        g.stage().setVibrator([&buzzes](int ms) { buzzes.push_back(ms); });
        g.run("key " + std::to_string(wrong) + "\nframes 1\n");
        EXPECT_EQ(buzzes, std::vector<int>{70}) << "the decoy's buzz";
        EXPECT_EQ(g.run("print screen\nprint child " + decoy + " visible\nprint child wrongg playing\nprint child " +
                        wrongLabel + " visible\nprint child " + rightLabel + " visible\n"),
                  "screen game_somtum " + std::to_string(frame) + "\n" + decoy +
                      ".visible false\nwrongg.playing true\n" + wrongLabel + ".visible false\n" + rightLabel +
                      ".visible true\n")
            << "frame " << frame << ": the wrong key is a wrong drop";
        g.run("frames 30\n");
        EXPECT_EQ(g.run("print child wrongg visible\nprint child wrongg frame\n"),
                  "wrongg.visible false\nwrongg.frame 1\n");
        g.run("key " + std::to_string(key) + "\n");
        EXPECT_EQ(g.run("print child " + rightLabel + " visible\nprint handlers\n"),
                  rightLabel + ".visible false\nhandlers frame=0 timers=1 keys=0\n")
            << frame;
        // The wait has to outlast the longest drop animation; the key-only run below allows up to
        // 106 frames. The next step needs the player, so spare frames cannot carry the dish past
        // it.
        g.run("frames 110\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_somtum " + std::to_string(frame + 1))
            << "its animation moves the dish on";
    }
}

TEST(SomtumDrops, ADraggedDecoyIsAWrongDropAndTheChilliStillGoesIn) {
    Game g;
    g.run(test::startDish("game_somtum", 1) + upTo(3));
    g.run("moveto ingre_wrong\ndown\nmove 900 440\nframes 1\nmove 640 400\nframes 1\nup\nframes 1\n");
    EXPECT_EQ(
        g.run("print screen\nprint child ingre_wrong visible\nprint child wrongg playing\nprint child aa visible\n"),
        "screen game_somtum 3\ningre_wrong.visible false\nwrongg.playing true\naa.visible false\n");
    // No release is sent before the check: the chilli counts once a frame sees it in the mortar,
    // and the step's handlers go while the pointer is still down.
    g.run("moveto prik\ndown\nmove 860 440\nframes 1\nmove 640 400\nframes 1\n");
    EXPECT_EQ(g.run("print child prik visible\nprint child prikmc playing\nprint child bb visible\nprint handlers\n"),
              "prik.visible false\nprikmc.playing true\nbb.visible false\nhandlers frame=0 timers=1 keys=0\n");
}

TEST(SomtumChain, KeysAloneForCook3) {
    Game g;
    // Cook 3 finishes the shredding with 50 alternations, so the fifty-first press, a D, falls on
    // the beans' step and must do no harm there.
    g.run(test::startDish("game_somtum", 3) + alternate(kKeyA, kKeyD, 51) + alternate(kKeyW, kKeyX, 41));
    ASSERT_EQ(g.ask("print screen"), "screen game_somtum 3");
    // Each wait lets a drop's animation finish, because no key handler is left while it plays and
    // an early key would be lost. The five alternations are cook 3's strokes for one pounding.
    g.run("key 82\nframes 50\nkey 82\nframes 80\n" + alternate(kKeyW, kKeyX, 5) +
          "key 69\nframes 70\nkey 82\nframes 56\nkey 82\nframes 106\nkey 69\nframes 92\n" + alternate(kKeyW, kKeyX, 5));
    EXPECT_EQ(g.ask("print screen"), "screen game_somtum 11");
    g.run("wait 2000\n");
    EXPECT_EQ(g.run("print screen\nprint child charWin frame\nprint handlers\n"),
              "screen game_somtum 12\ncharWin.frame 3\nhandlers frame=0 timers=0 keys=0\n");
}
