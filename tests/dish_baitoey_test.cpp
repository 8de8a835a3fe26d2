// The pandan drink, `game_baitoey`: three rounds of slicing with a chop on
// every swipe, the boil in frames 2 to 4, the heat, the sugar and the pour.
#include "dish_routes.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::alternate;
using gk::test::Game;
using namespace gk::test::baitoey;
using gk::test::repeat;

namespace {

// One stroke down across the three guide lines at the knife.
const char* kSwipe = "move 568 280\nframes 1\nmove 568 500\nframes 1\n";

// The dish opened for a cook, with the sounds of its opening read.
std::string startAs(int cook) { return test::startDish("game_baitoey", cook) + "print sounds\n"; }

}  // namespace

TEST(BaitoeySlicing, ThreeRoundsOfSwipesForEachCookEachWithAChop) {
    const std::pair<int, int> cases[] = {{1, 10}, {2, 15}, {3, 5}};  // cook, swipes per round
    for (auto [cook, perRound] : cases) {
        Game g;
        g.run(startAs(cook));
        for (int round = 0; round < 3; ++round) {
            // Every swipe starts the chop again; the round's last one leaves the picture on its last stage.
            g.run(repeat(kSwipe, perRound - 1) + "move 568 280\nframes 1\nmove 568 500\n");
            EXPECT_EQ(
                g.run("print field num\nprint child bait frame\nprint sounds\n"),
                "field.num " + std::to_string(round) + "\nbait.frame 10\n" + repeat("sound ef chop_sound\n", perRound))
                << "cook " << cook << " round " << round;
            g.run("frames 1\n");
        }
        EXPECT_EQ(g.run("print screen\nprint handlers\nprint sounds\n"),
                  "screen game_baitoey 2\nhandlers frame=0 timers=1 keys=0\nsound ef boil_sound\n")
            << cook << ": frame 2 starts the boil";
    }
}

TEST(BaitoeySlicing, KeysAreSilentAndARoundTakes100AlternationsForCook1) {
    Game g;
    g.run(startAs(1));
    EXPECT_TRUE(g.root().cur()->visible) << "the pandan's knife leaves the cursor shown";
    g.run(alternate(kKeyW, kKeyX, 99));
    EXPECT_EQ(g.run("print field num\nprint child bait frame\nprint child m1 visible\nprint sounds\n"),
              "field.num 0\nbait.frame 9\nm1.visible false\n");
    g.run("key 88\n");
    EXPECT_EQ(g.ask("print field num"), "field.num 0") << "X again counts nothing";
    g.run("key 87\n");
    EXPECT_EQ(g.run("print field num\nprint child slide chround\n"), "field.num 1\nslide.chround 0\n")
        << "the hundredth alternation of 0.1 makes the ten";
    // Cook 2 and 3: 150 and 50 alternations a round.
    for (auto [cook, needed] : {std::pair{2, 150}, std::pair{3, 50}}) {
        Game h;
        h.run(startAs(cook) + alternate(kKeyW, kKeyX, needed - 1));
        EXPECT_EQ(h.ask("print field num"), "field.num 0") << cook;
        h.run(alternate(needed % 2 == 0 ? kKeyW : kKeyX, kKeyW, 0));  // the next press of the other key
        EXPECT_EQ(h.ask("print field num"), "field.num 1") << cook;
    }
}

TEST(BaitoeySlicing, ASwipeAfterKeysCanSendTheProgressPastItsLastStage) {
    Game g;
    g.run(startAs(3) + alternate(kKeyW, kKeyX, 45));  // 4.5 of the 5 cook 3 needs
    g.run(kSwipe);
    EXPECT_EQ(g.run("print field ss\nprint child bait frame\n"), "field.ss 11\nbait.frame 10\n");
    g.run("frames 1\n");
    EXPECT_EQ(g.ask("print field num"), "field.num 1");
}

TEST(BaitoeySounds, BoilInFramesTwoToFourPourAtTheClose) {
    Game g;
    g.run(startAs(1) + kSliced);
    EXPECT_EQ(g.run("print screen\nprint sounds\n"), "screen game_baitoey 2\nsound ef boil_sound\n");
    EXPECT_TRUE(g.root().cur()->visible);
    g.run("frames 150\n");
    EXPECT_EQ(g.run("print screen\nprint sounds\nprint child m3 visible\nprint child m32 visible\n"),
              "screen game_baitoey 3\nsound ef boil_sound\nm3.visible true\nm32.visible true\n");
    g.run(heatByKey());
    EXPECT_EQ(g.run("print screen\nprint sounds\n"), "screen game_baitoey 4\nsound ef boil_sound\n");
    g.run("frames 95\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_baitoey 5");
    g.run("key 81\n");
    EXPECT_EQ(g.run("print child sugar visible\nprint child m4 visible\nprint child sugarmc playing\n"),
              "sugar.visible false\nm4.visible false\nsugarmc.playing true\n");
    g.run("frames 150\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_baitoey 6");
    g.run("move 650 200\nframes 1\n");
    EXPECT_EQ(g.run("print child pour_takrai frame\nprint child m5 visible\nprint sounds\n"),
              "pour_takrai.frame 15\nm5.visible true\n");
    g.run("move 550 200\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint sounds\nprint handlers\n"),
              "screen game_baitoey 7\nsound ef pour_sound\nhandlers frame=0 timers=0 keys=0\n")
        << "the closing frame pours and stops the clock";
    g.run("frames 60\n");
    EXPECT_EQ(g.run("print screen\nprint child charWin frame\n"), "screen game_baitoey 8\ncharWin.frame 1\n");
}

TEST(BaitoeyChain, KeysWhereKeysStandInForGesturesAndTheBackControl) {
    Game g;
    g.run(startAs(2) + alternate(kKeyW, kKeyX, 3 * 151));  // the latches carry from round to round
    ASSERT_EQ(g.ask("print screen"), "screen game_baitoey 2");
    g.run("frames 150\n" + heatByKey() + "frames 95\nkey 81\nframes 150\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_baitoey 6");
    g.run("key 80\nkey 80\nkey 80\nframes 1\n");
    EXPECT_EQ(g.ask("print child pour_takrai frame"), "pour_takrai.frame 15");
    g.run("key 80\nframes 65\n");  // P tips the pot a stage a press
    EXPECT_EQ(g.run("print screen\nprint child charWin frame\n"), "screen game_baitoey 8\ncharWin.frame 2\n");
    g.run("moveto btback\nclick\nframes 2\n");
    Game fresh;
    fresh.run("start choose_menu_forone\nframes 2\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\nprint root win\n"),
              "screen choose_menu_forone 1\n" + fresh.ask("print handlers") + "\nroot.win 1\n")
        << "nothing of the dish is left: only the dish choice screen's own handlers";
}
