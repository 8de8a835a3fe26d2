// The massaman curry, `game_masman`: the drops beside their decoys, the
// heat, the pause and the stirring, by gestures and by keys for each cook.
#include "dish_play.hpp"
#include "dish_routes.hpp"

using namespace gk;
using gk::test::alternate;
using gk::test::dragOnto;
using gk::test::Game;
using gk::test::key;
using namespace gk::test::masman;
using gk::test::repeat;

namespace {

// The values are the ASCII codes of the capital letters. A and D stir by turns, Q adds the sugar,
// and E and R choose between ingredient and decoy, with their roles swapped for `namprik`.
constexpr int kA = 65, kD = 68, kE = 69, kR = 82, kQ = 81;

// One circle of the ladle round the wok's middle (640, 354) through the
// four spokes: top, right, bottom, left; then off the lines in the middle.
const char* kCircle =
    "move 640 256\nframes 1\nmove 738 354\nframes 1\nmove 640 452\nframes 1\nmove 542 354\nframes 1\n";
// The spoke points of the circle all lie 98 pixels from this middle, for example 354 - 98 = 256 at
// the top. Coming back here takes the ladle off the left spoke before the next check.
const char* kMiddle = "move 640 354\nframes 1\n";

}  // namespace

TEST(MasmanStirring, CirclesWithTheLadleForEachCook) {
    // Cook and the circles needed. The key test asks ten presses for each circle: 30, 70 and 100
    // against 3, 7 and 10.
    const std::pair<int, int> cases[] = {{1, 3}, {2, 7}, {3, 10}};
    for (auto [cook, circles] : cases) {
        Game g;
        toStirring(g, cook);
        // Starting in the middle keeps the move in from the last step out of the first circle. One
        // circle is held back, so the step must still be open with a count one below the need.
        g.run(kMiddle + repeat(kCircle, circles - 1) + kMiddle);
        EXPECT_EQ(g.run("print screen\nprint child stirr2 chround2\nprint child cir playing\n"),
                  "screen game_masman 11\nstirr2.chround2 " + std::to_string(circles - 1) + "\ncir.playing true\n")
            << "cook " << cook << ": each circle plays the stirring picture";
        EXPECT_EQ(g.ask("print child talil2 visible"), "talil2.visible false") << "the ladle hides while it plays";
        g.run(kCircle);
        g.run(kMiddle);
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_masman 12\nhandlers frame=0 timers=2 keys=0\n")
            << "cook " << cook << ": the ladle, the keys and the control's check are gone; the closing wait and"
            << " the hint's one-shot run";
    }
}

TEST(MasmanStirring, KeysAloneForEachCook) {
    const std::pair<int, int> cases[] = {{1, 30}, {2, 70}, {3, 100}};
    for (auto [cook, needed] : cases) {
        Game g;
        toStirring(g, cook);
        // The pointer is put in a corner, away from the wok, so that only the keys can stir.
        g.run("move 20 700\nframes 1\n" + alternate(kA, kD, needed - 1));
        EXPECT_EQ(g.run("print screen\nprint child m8 visible\nprint child cir playing\n"),
                  "screen game_masman 11\nm8.visible false\ncir.playing true\n")
            << cook;
        // All three counts are even, so the closing press is A for each cook. Sending it alone
        // pins the exact count.
        g.run(key(needed % 2 == 0 ? kA : kD));
        EXPECT_EQ(g.ask("print screen"), "screen game_masman 12") << cook;
    }
}

TEST(MasmanStirring, TheHintGoes2000MsAfterTheStepStartsOrAtTheFirstAlternation) {
    Game g;
    // Cook 2 needs seven circles or 70 presses, so the little stirring done here cannot end the
    // step while the hint is being watched.
    toStirring(g, 2);
    g.run(kCircle);
    g.run("wait 1833\n");  // the circle's four frames came first
    EXPECT_EQ(g.ask("print child m8 visible"), "m8.visible true") << "circles with the ladle do not hide it";
    // 1833 + 34 is 1867 ms, which leaves 133 ms of the 2000 for the circle's four frames, about 33
    // each. The hint must still show before this last wait and be gone after it.
    g.run("wait 34\n");
    EXPECT_EQ(g.run("print child m8 visible\nprint field ti\n"), "m8.visible false\nfield.ti 0\n");
    // The keys need a fresh game, because in the first one the timer has already hidden the hint.
    Game h;
    toStirring(h, 2);
    h.run(key(kA));
    EXPECT_EQ(h.ask("print child m8 visible"), "m8.visible true") << "the arming press counts nothing";
    h.run(key(kD));
    EXPECT_EQ(h.ask("print child m8 visible"), "m8.visible false");
}

TEST(MasmanPause, TheDishWaits2500MsWithTheClockRunning) {
    Game g;
    g.run(toHeat(1));
    ASSERT_TRUE(heatByItsHints(g, false));
    g.run(afterHeat());
    ASSERT_TRUE(gk::test::untilFrame(g, 10));
    // The 12 characters cut off are "field.timee " with its space, which leaves the number for
    // stod.
    const double timee = std::stod(g.ask("print field timee").substr(12));
    EXPECT_EQ(g.ask("print handlers"), "handlers frame=0 timers=2 keys=0") << "the clock and the pause";
    // 2466 + 34 makes the 2500 ms, so the two checks stand on either side of the moment the pause
    // ends.
    g.run("wait 2466\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_masman 10");
    g.run("wait 34\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_masman 11");
    EXPECT_EQ(g.ask("print field timerrr"), "field.timerrr 0");
    EXPECT_LT(std::stod(g.ask("print field timee").substr(12)), timee - 2) << "the clock kept running";
}

// Each drop: which key brings the ingredient, which label a wrong drop hides.
TEST(MasmanDrops, EBringsTheIngredientAndRDoesTheWrongDropExceptForTheCurryPaste) {
    // One row for each step with a decoy. `wrongLabel` goes with the decoy and `otherLabel` stays
    // until the ingredient is dropped, so the two must not be swapped.
    struct Case {
        int frame;
        const char* ingredient;
        const char* decoy;
        int right, wrong;
        const char* wrongLabel;
        const char* otherLabel;
        const char* hint;
        const char* starter;
        int from, to;  // the decoy's pictures
    };
    // In the `namprik` row R is right and E is wrong, and the labels trade places too: `aa2`
    // belongs to the decoy there, where the other rows have a `bb`.
    const Case cases[] = {
        {2, "chick", "ingre_wrongm", kE, kR, "bb", "aa", "m1", "chickmc", 1, 4},
        {3, "namprik", "ingre_wrong2", kR, kE, "aa2", "bb2", "m2", "namprikmc", 2, 4},
        {6, "nampla", "ingre_wrong3", kE, kR, "bb3", "aa3", "m5", "namplamc", 1, 3},
        {7, "makarm", "ingre_wrong34", kE, kR, "bb4", "aa4", "m6", "makarmmc", 1, 3},
        {8, "lemon", "ingre_wrong4", kE, kR, "bb5", "aa5", "m7", "lemonmc", 3, 5},
    };
    // One game runs through all the rows, so their order is the order of the dish, and each row
    // relies on the one before having finished its step.
    Game g;
    g.run(test::startDish("game_masman", 1) + kOpening);
    for (const Case& c : cases) {
        // Frames 4 and 5, the heat and the sugar, have no decoy and so no row. They are played
        // here to reach frame 6.
        if (c.frame == 6) {
            ASSERT_TRUE(heatByItsHints(g, true));
            g.run("frames 1\n" + key(kQ) + kStarter);
        }
        const std::string at = "screen game_masman " + std::to_string(c.frame);
        ASSERT_EQ(g.ask("print screen"), at);
        const std::string d = c.decoy;
        const int pic = g.screen()->childClip(d)->currentFrame();
        EXPECT_TRUE(pic >= c.from && pic <= c.to) << d << " shows picture " << pic;
        // The wrong drop's picture was hidden in the step before, so this also checks that each
        // step begins with it back at frame 1.
        EXPECT_EQ(g.run("print child wrongg visible\nprint child wrongg frame\nprint child " + d + " visible\n"),
                  "wrongg.visible true\nwrongg.frame 1\n" + d + ".visible true\n");
        // The wrong key goes first, because the right one removes the step's keys.
        g.run(key(c.wrong));
        EXPECT_EQ(g.run("print screen\nprint child " + d + " visible\nprint child " + c.wrongLabel +
                        " visible\nprint child " + c.otherLabel + " visible\nprint child wrongg playing\n"),
                  at + "\n" + d + ".visible false\n" + c.wrongLabel + ".visible false\n" + c.otherLabel +
                      ".visible true\nwrongg.playing true\n")
            << "frame " << c.frame << ": the wrong drop hides the decoy and its label; the step goes on";
        g.run("frames 31\n");
        EXPECT_EQ(g.ask("print child wrongg visible"), "wrongg.visible false") << "hidden at its frame 30";
        g.run(key(c.right));
        EXPECT_EQ(g.run("print child " + std::string(c.ingredient) + " visible\nprint child " + c.hint +
                        " visible\nprint child " + c.otherLabel + " visible\nprint child " + c.starter +
                        " playing\nprint handlers\n"),
                  std::string(c.ingredient) + ".visible false\n" + c.hint + ".visible false\n" + c.otherLabel +
                      ".visible false\n" + c.starter + ".playing true\nhandlers frame=0 timers=1 keys=0\n")
            << "frame " << c.frame;
        // This lets the ingredient's own picture play out, which brings the dish to the next row's
        // frame.
        g.run(kStarter);
    }
    EXPECT_EQ(g.ask("print screen"), "screen game_masman 9");
}

TEST(MasmanDrops, DraggingTheDecoyIsAWrongDropAndTheIngredientStillCounts) {
    Game g;
    g.run(test::startDish("game_masman", 1) + kOpening);
    const std::string pic = g.ask("print child ingre_wrongm frame");
    // This compares text, and the one-digit bounds make its order that of the numbers 1 to 4.
    EXPECT_TRUE(pic >= "ingre_wrongm.frame 1" && pic <= "ingre_wrongm.frame 4") << pic;
    g.run(dragOnto("ingre_wrongm", "krati"));
    EXPECT_EQ(
        g.run("print screen\nprint child ingre_wrongm visible\nprint child bb visible\nprint child wrongg playing\n"),
        "screen game_masman 2\ningre_wrongm.visible false\nbb.visible false\nwrongg.playing true\n");
    g.run(dragOnto("chick", "krati"));
    EXPECT_EQ(g.run("print child chick visible\nprint child chickmc playing\nprint handlers\n"),
              "chick.visible false\nchickmc.playing true\nhandlers frame=0 timers=1 keys=0\n");
    // A dragged ingredient starts the same `chickmc` picture as the key does, and the dish moves
    // on only when that has played.
    g.run("frames 40\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_masman 3") << "add_chicken_231 advances at its frame 40";
}

TEST(MasmanChain, ByGesturesForEachCook) {
    for (int cook : {1, 2, 3}) {
        Game g;
        g.run(test::startDish("game_masman", cook) + kOpening);
        g.run(dragOnto("chick", "krati") + kStarter);
        g.run(dragOnto("namprik", "krati") + kStarter);
        ASSERT_EQ(g.ask("print screen"), "screen game_masman 4") << cook;
        ASSERT_TRUE(heatByItsHints(g, false)) << cook;
        // One frame is run after the heat before the sugar is dragged, as the key version does
        // before Q.
        g.run("frames 1\n" + dragOnto("sugar", "krati") + kStarter);
        // The order matters: these are the drops of frames 6, 7 and 8.
        for (const char* item : {"nampla", "makarm", "lemon"}) g.run(dragOnto(item, "krati") + kStarter);
        ASSERT_TRUE(gk::test::untilFrame(g, 11)) << cook;
        // The circle counts must agree with CirclesWithTheLadleForEachCook; the last move to the
        // middle closes the final circle.
        g.run(std::string(kMiddle) + repeat(kCircle, cook == 1 ? 3 : cook == 2 ? 7 : 10) + kMiddle);
        ASSERT_EQ(g.ask("print screen"), "screen game_masman 12") << cook;
        EXPECT_TRUE(g.root().cur()->visible);
        g.run("wait 2000\n");
        EXPECT_EQ(g.run("print screen\nprint child charWin frame\nprint child grademt frame\nprint handlers\n"),
                  "screen game_masman 13\ncharWin.frame " + std::to_string(cook) +
                      "\ngrademt.frame 1\nhandlers frame=0 timers=0 keys=0\n")
            << cook;
    }
}

TEST(MasmanChain, ByKeysAloneFromDishChoiceForEachCook) {
    // These only have to be enough. The exact needs, 30, 70 and 100, are pinned in
    // KeysAloneForEachCook, so cooks 2 and 3 get one press to spare.
    const int stirKeys[] = {30, 71, 101};
    for (int cook : {1, 2, 3}) {
        Game g;
        // Dish choice, page 4, the second dish.
        g.run("set root charSelect " + std::to_string(cook) +
              "\nstart choose_menu_forone\nframes 1\nmoveto nextt\nclick\nframes 10\nmoveto nextt\nclick\nframes 10\n"
              "moveto nextt\nclick\nframes 10\nmoveto hit2\nclick\nframes 2\n");
        ASSERT_EQ(g.ask("print screen"), "screen game_masman 1") << cook;
        // The pointer waits in the corner for the whole dish, and 91 frames play the opening. E
        // then brings the chicken and R the `namprik`, whose keys are the other way round.
        g.run("move 20 700\nframes 91\n" + key(kE) + kStarter + key(kR) + kStarter);
        ASSERT_TRUE(heatByItsHints(g, true)) << cook;
        g.run(afterHeat());
        ASSERT_TRUE(gk::test::untilFrame(g, 11)) << cook;
        g.run(alternate(kA, kD, stirKeys[cook - 1]));
        ASSERT_EQ(g.ask("print screen"), "screen game_masman 12") << cook;
        g.run("wait 2000\n");
        EXPECT_EQ(
            g.run("print screen\nprint child charWin frame\nprint child charLose visible\nprint root win\n"),
            "screen game_masman 13\ncharWin.frame " + std::to_string(cook) + "\ncharLose.visible false\nroot.win 1\n");
        g.run("moveto btback\nclick\nframes 1\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"),
                  "screen choose_menu_forone 1\nhandlers frame=1 timers=1 keys=0\n")
            << "back on dish choice, only its own handlers run";
    }
}

// Random play to the end of the clock never strands the dish.
TEST(MasmanChain, RandomPlayEndsOnTheResultWithNothingLeft) { gk::test::expectRandomPlayEnds("game_masman", 13); }
