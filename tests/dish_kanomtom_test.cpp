// The coconut dumplings, `game_kanomtom`: one cut with W/X and Z, three
// stirring steps (the third by rolling the pointer over its lines, each round
// counting twice), three drops and the boil, by gestures and by keys, for
// each cook.
#include "dish_routes.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::Game;
using namespace gk::test::kanomtom;

namespace {

// A stroke down over the three guide lines of the cut.
const char* kCut = "move 640 220\nframes 1\nmove 640 420\nframes 1\n";
// One circle of the ladle round the pan's middle (606, 330), then off the lines.
const char* kCircle =
    "move 606 230\nframes 1\nmove 706 330\nframes 1\nmove 606 430\nframes 1\nmove 506 330\nframes 1\n";
const char* kMiddle = "move 606 330\nframes 1\n";
// One round of the pointer over the kneading lines round the dough (640, 420).
const char* kRound = "move 640 310\nframes 1\nmove 740 420\nframes 1\nmove 640 520\nframes 1\nmove 540 420\nframes 1\n";

// A file-local form of the harness helper, so that the scripts below can be built with a bare
// `repeat`. It takes a std::string, and its result can therefore be joined to the `const char*`
// pieces with +.
std::string repeat(const std::string& s, int n) { return gk::test::repeat(s, n); }
// n alternations of a key pair (A and D unless told) after the arming press.
std::string alternations(int n, int first = 65, int second = 68) { return gk::test::alternate(first, second, n); }
// `ask` hands back the reply without the closing newline that `run` keeps, so callers compare this
// with plain text such as "screen game_kanomtom 2".
std::string screen(Game& g) { return g.ask("print screen"); }
// Runs frames until the dish shows frame n (at most `limit` frames).
bool until(Game& g, int n, int limit = 400) {
    // The screen is checked before each single frame, so a dish already at n costs no frames and
    // the caller's next gesture starts as soon as n shows. The last comparison decides the result,
    // which is false when the limit runs out.
    const std::string want = "screen game_kanomtom " + std::to_string(n);
    for (int i = 0; i < limit && screen(g) != want; ++i) g.run("frames 1\n");
    return screen(g) == want;
}
}  // namespace

// Each case first sends `notYet`, input that falls just short (W alone, or 19 presses of Z), and
// checks that the cut has not started. `way` then completes it: X after W makes the alternation,
// one more Z makes twenty. For a swipe `notYet` is empty, so the first check covers the idle
// state.
TEST(KanomtomCut, OneSwipeOneAlternationOrTwentyZForCooks1And2AndNoneForCook3) {
    struct Case {
        int cook;
        std::string way;
        std::string notYet;
    };
    const Case cases[] = {{1, kCut, ""},
                          {2, kCut, ""},
                          {1, "key 88\n", "key 87\n"},
                          {2, "key 90\n", repeat("key 90\n", 19)},
                          {1, "key 90\n", repeat("key 90\n", 19)}};
    for (const Case& c : cases) {
        Game g;
        g.run(startAs(c.cook));
        ASSERT_TRUE(until(g, 2));
        g.run(c.notYet + "frames 1\n");
        // The first 23 characters are "namaun.playing false", the newline and "sl". The chround4
        // value after them is left out of the comparison because it depends on the input sent so
        // far.
        EXPECT_EQ(g.run("print child namaun playing\nprint child slide4 chround4\n").substr(0, 23),
                  "namaun.playing false\nsl")
            << c.cook << " " << c.notYet;
        g.run(c.way + "frames 1\n");
        // Once the cut is done its hint m1 is hidden and no key handler remains, so further
        // presses cannot cut again while namaun plays. One timer is still there.
        EXPECT_EQ(g.run("print child namaun playing\nprint child m1 visible\nprint handlers\n"),
                  "namaun.playing true\nm1.visible false\nhandlers frame=0 timers=1 keys=0\n")
            << "cook " << c.cook << ": " << c.way;
        // With the frame already run after the input this makes 208, still on dish frame 2. Two
        // more reach 210, so the pair of checks catches a move that comes too early as well as one
        // that comes too late.
        g.run("frames 207\n");
        EXPECT_EQ(screen(g), "screen game_kanomtom 2");
        g.run("frames 2\n");
        EXPECT_EQ(screen(g), "screen game_kanomtom 3") << "namaun moves the dish on at its frame 210";
    }
    Game g;
    g.run(startAs(3));
    ASSERT_TRUE(until(g, 2));
    g.run("frames 1\n");
    EXPECT_EQ(g.ask("print child namaun playing"), "namaun.playing true") << "cook 3's cut needs nothing";
}

TEST(KanomtomCut, ZMovesTheProgressPictureAndWXDoNot) {
    Game g;
    g.run(startAs(1));
    ASSERT_TRUE(until(g, 2));
    g.run("key 87\nframes 1\n");
    EXPECT_EQ(g.run("print field ss4\nprint child m1 visible\n"), "field.ss4 none\nm1.visible true\n");
    // No frame is run after this press, so the values read next were set by the key itself. The
    // 0.05 is one twentieth, in line with the twenty presses of Z that complete the cut.
    g.run("key 90\n");
    EXPECT_EQ(g.run("print field ss4\nprint child beeb frame\nprint child m1 visible\nprint child slide4 chround4\n"),
              "field.ss4 0\nbeeb.frame 1\nm1.visible false\nslide4.chround4 0.05\n");
}

// The wrong item is pressed first on purpose: it plays wrongg but leaves the dish on frame 3 with
// bb still showing, and R must then still work. Only the right drop hides the hint m2 and leads on
// to frame 4.
TEST(KanomtomDrops, RBringsThePalmSugarEIsTheWrongDrop) {
    Game g;
    g.run(startAs(2));
    keysTo(g, 2, 3);
    g.run("key 69\nframes 1\n");
    EXPECT_EQ(
        g.run("print screen\nprint child ingre_wrong visible\nprint child aa visible\nprint child bb visible\n"
              "print child wrongg playing\n"),
        "screen game_kanomtom 3\ningre_wrong.visible false\naa.visible false\nbb.visible true\nwrongg.playing true\n");
    g.run("key 82\nframes 1\n");
    EXPECT_EQ(
        g.run("print child peep visible\nprint child peepmc playing\nprint child m2 visible\nprint child bb visible\n"),
        "peep.visible false\npeepmc.playing true\nm2.visible false\nbb.visible false\n");
    ASSERT_TRUE(until(g, 4, 60));
}

TEST(KanomtomDrops, TheBlueWaterHidesTheFlourAndPlaysFromItsSecondFrame) {
    Game g;
    g.run(startAs(3));
    keysTo(g, 3, 10);
    EXPECT_EQ(g.ask("print child pang visible"), "pang.visible true");
    g.run("key 81\n");
    EXPECT_EQ(
        g.run("print child see visible\nprint child pang visible\nprint child m7 visible\nprint child seemc frame\n"),
        "see.visible false\npang.visible false\nm7.visible false\nseemc.frame 2\n");
    // seemc stood at frame 2 right after the key, so 104 frames bring it to 106 and the dish must
    // still wait. The limit of 3 below leaves room for the two frames up to 108 and one to spare.
    g.run("frames 104\n");
    EXPECT_EQ(screen(g), "screen game_kanomtom 10");
    EXPECT_TRUE(until(g, 11, 3)) << "seemc moves the dish on at its frame 108";
}

TEST(KanomtomStirring, KeyCountsOfTheThreeStirsForEachCook) {
    for (int cook = 1; cook <= 3; ++cook) {
        const size_t c = static_cast<size_t>(cook - 1);
        const struct {
            int frame, needed;
            const char* next;
        } steps[] = {{4, kFirst[c], "5"}, {7, kSecond[c], "8"}, {11, kThird[c], "12"}};
        for (const auto& s : steps) {
            Game g;
            g.run(startAs(cook));
            keysTo(g, cook, s.frame);
            // The arming press counts for nothing, so needed - 1 alternations are `needed`
            // presses, starting with A. With needed = 7 the seventh press is A and the one still
            // missing is D (68); with an even count it is A (65). The stir must stay put before
            // that press and move on with it.
            g.run(alternations(s.needed - 1));
            EXPECT_EQ(screen(g), "screen game_kanomtom " + std::to_string(s.frame)) << cook << " " << s.frame;
            g.run(s.needed % 2 == 0 ? "key 65\n" : "key 68\n");
            EXPECT_EQ(screen(g), std::string("screen game_kanomtom ") + s.next) << cook << " " << s.frame;
        }
    }
}

TEST(KanomtomStirring, LadleCirclesMovePiecesOneAFrame) {
    Game g;
    g.run(startAs(2));
    keysTo(g, 2, 4);
    g.run("frames 1\n");
    g.screen()->child("peep_chin2")->x = 520;  // on top of the first piece
    g.screen()->child("peep_chin2")->y = 300;
    // Both pieces lie under the pointer, yet only peep_chin1 follows it to x 540 while peep_chin2
    // stays at 520. If one frame could carry several pieces, both would have moved.
    g.run("move 520 300\nframes 1\nmove 540 310\nframes 1\n");
    EXPECT_EQ(g.run("print child peep_chin1 x\nprint child peep_chin2 x\n"), "peep_chin1.x 540\npeep_chin2.x 520\n");
    // Exactly six are counted, which also shows that the two moves over the pieces above added
    // nothing.
    g.run(repeat(kCircle, 6));
    EXPECT_EQ(g.ask("print child stirr chround"), "stirr.chround 6");
    g.run(kCircle + std::string(kMiddle));
    EXPECT_EQ(screen(g), "screen game_kanomtom 5") << "cook 2: 7 circles";
}

// Since a round adds 2, the rounds needed are half the cook's count, rounded up: 7 gives 4, 15
// gives 8 and 22 gives 11. One round fewer leaves 6, 14 and 20, each below its count, so the dish
// must still be on frame 11.
TEST(KanomtomStirring, KneadingRoundsCountTwiceAndMoveTheDough) {
    const std::pair<int, int> cases[] = {{1, 4}, {2, 8}, {3, 11}};  // rounds for 7, 15 and 22
    for (auto [cook, rounds] : cases) {
        Game g;
        g.run(startAs(cook));
        keysTo(g, cook, 11);
        g.run("move 640 420\nframes 1\n" + repeat(kRound, rounds - 1));
        // The dough's stage is the count divided by the cook's factor, cut to a whole number: 6 /
        // 0.5 = 12, 14 / 1.0 = 14 and 20 / 1.5 = 13.
        const double factor = std::array{0.5, 1.0, 1.5}[static_cast<size_t>(cook - 1)];
        const int stage = static_cast<int>(2 * (rounds - 1) / factor);
        EXPECT_EQ(g.run("print screen\nprint child stirr3 chround3\nprint field ss3\nprint child pp frame\n"),
                  "screen game_kanomtom 11\nstirr3.chround3 " + std::to_string(2 * (rounds - 1)) + "\nfield.ss3 " +
                      std::to_string(stage) + "\npp.frame " + std::to_string(std::max(stage, 1)) + "\n")
            << cook;
        g.run(kRound + std::string("frames 1\n"));
        const std::string h = g.run("print screen\nprint handlers\n");
        // These 48 characters end right before the timer count, and the next check reads the last
        // seven. The number of timers between them is left open.
        EXPECT_EQ(h.substr(0, 48), "screen game_kanomtom 12\nhandlers frame=0 timers=") << h;
        EXPECT_EQ(h.substr(h.size() - 7), "keys=0\n") << "cook " << cook << ": the keys and the check are gone";
    }
}

TEST(KanomtomChain, EveryCookByKeysAloneFromTheDishChoiceToTheResult) {
    for (int cook = 1; cook <= 3; ++cook) {
        Game g;
        g.run("set root charSelect " + std::to_string(cook) +
              "\nstart choose_menu_forone\nframes 2\n"
              "moveto nextt\nclick\nframes 12\nmoveto nextt\nclick\nframes 12\n");
        g.run("move 950 360\nclick\nframes 2\nmove 20 700\nframes 1\n");
        ASSERT_EQ(screen(g), "screen game_kanomtom 1") << "page 3's second card opens the coconut dumplings";
        keysTo(g, cook, 13);
        EXPECT_GT(gk::test::heatByHints(g, /*byKey=*/true, 600, "t", "m9"), 0) << cook;
        ASSERT_EQ(screen(g), "screen game_kanomtom 14") << cook;
        ASSERT_TRUE(until(g, 16, 340));
        // `wait` counts milliseconds, where `frames` counts frames. 1900 stays inside the pause
        // and 140 more makes 2040, just past its 2000.
        g.run("wait 1900\n");
        EXPECT_EQ(screen(g), "screen game_kanomtom 16") << "the pause waits 2000 ms";
        g.run("wait 140\n");
        EXPECT_EQ(
            g.run("print screen\nprint child charWin frame\nprint handlers\n"),
            "screen game_kanomtom 17\ncharWin.frame " + std::to_string(cook) + "\nhandlers frame=0 timers=0 keys=0\n");
        g.run("moveto btback\nclick\nframes 2\n");
        Game fresh;
        fresh.run("start choose_menu_forone\nframes 2\n");
        // Comparing with a newly started game avoids writing down the menu's own handler counts
        // here, and a timer or key handler left behind by the dish would show as a difference.
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), fresh.run("print screen\nprint handlers\n"))
            << "nothing of the dish is left";
    }
}

// Each gesture is sent only when its step is on screen, and ASSERT stops at the first step missed,
// since later moves would land on the wrong picture. Frames 5, 8, 9 and 12 need no input, so the
// waits run straight through them to 6, 10 and 13.
TEST(KanomtomChain, Cook2ByGesturesWithEightKneadingRounds) {
    Game g;
    g.run(startAs(2));
    ASSERT_TRUE(until(g, 2));
    g.run(kCut);
    ASSERT_TRUE(until(g, 3));
    g.run("moveto peep\ndown\nmove 600 330\nframes 1\nup\n");
    ASSERT_TRUE(until(g, 4, 60));
    g.run(repeat(kCircle, 7) + kMiddle);
    ASSERT_TRUE(until(g, 6, 60));
    g.run("moveto coco\ndown\nmove 600 330\nframes 1\nup\n");
    ASSERT_TRUE(until(g, 7, 60));
    g.run(repeat(kCircle, 10) + kMiddle);
    ASSERT_TRUE(until(g, 10, 100));
    g.run("moveto see\ndown\nmove 640 400\nframes 1\nup\n");
    ASSERT_TRUE(until(g, 11, 120));
    g.run("move 640 420\nframes 1\n" + repeat(kRound, 8) + "frames 1\n");
    ASSERT_TRUE(until(g, 13, 80));
    EXPECT_GT(gk::test::heatByHints(g, /*byKey=*/false, 600, "t", "m9"), 0) << "holding the heat area as its hints say";
    // The long limit has to cover the rest of the dish after the heat, including the pause on
    // frame 16 that is measured in milliseconds.
    ASSERT_TRUE(until(g, 17, 500));
    EXPECT_EQ(g.ask("print child charWin frame"), "charWin.frame 2");
}

TEST(KanomtomDrops, DraggedAlongTheirHintsEachItemReachesItsTarget) {
    const std::pair<int, const char*> cases[] = {{3, "m2"}, {6, "m4"}, {10, "m7"}};
    for (auto [frame, hint] : cases) {
        Game g;
        g.run(startAs(1));
        keysTo(g, 1, frame);
        // The hint's position is read from the game before the drag. A reply such as "m2.x 870" is
        // cut after its last space, leaving 870 for stoi.
        const std::string hx = g.ask(std::string("print child ") + hint + " x"),
                          hy = g.ask(std::string("print child ") + hint + " y");
        const int x = std::stoi(hx.substr(hx.rfind(' ') + 1)), y = std::stoi(hy.substr(hy.rfind(' ') + 1));
        // The drag is relative to the hint, 230 to the left and 90 up, so one path serves all
        // three items. A frame runs while the button is held and another after the release.
        g.run("move " + std::to_string(x) + " " + std::to_string(y) + "\ndown\nframes 1\nmove " +
              std::to_string(x - 230) + " " + std::to_string(y - 90) + "\nframes 1\nup\nframes 1\n");
        EXPECT_EQ(g.ask(std::string("print child ") + hint + " visible"), std::string(hint) + ".visible false")
            << frame;
        EXPECT_TRUE(until(g, frame + 1, 120)) << frame;
    }
}
