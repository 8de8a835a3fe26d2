// Mango with sticky rice, `game_mamuang`: salt beside a decoy, sugar, the
// pour and the two slicing steps whose knives the keys put away, by
// gestures and by keys for each cook.
#include <set>

#include "dish_play.hpp"
#include "dish_routes.hpp"

using namespace gk;
using gk::test::alternate;
using gk::test::dragOnto;
using gk::test::Game;
using gk::test::key;
using gk::test::repeat;
using gk::test::untilFrame;

namespace {

// The values are the ASCII codes of the capital letters. W and X are pressed in turn in both
// slicing steps, E drops the salt, R does the wrong drop, Q adds the sugar, and P takes the pour
// one stage further.
constexpr int kW = 87, kX = 88, kE = 69, kR = 82, kQ = 81, kP = 80;

// On to the first slicing step.
std::string toSlicing(int cook) { return test::mamuang::upTo(cook, 5); }
// One stroke down over the three lines of a slicing control at x.
std::string swipeAt(int x) {
    // A frame runs after each move, so the game sees both ends of the stroke. The next stroke's
    // way back up to 260 adds nothing: three strokes in StrokesOverEitherEndOfTheFruitCount read
    // exactly 3.
    const std::string xs = std::to_string(x);
    return "move " + xs + " 260\nframes 1\nmove " + xs + " 480\nframes 1\n";
}
// One x for each step's control: 818 for `slide`, 520 for `slide2`. Both lie inside the widths the
// last test strokes, 630 to 1005 and 350 to 690.
const std::string kSwipe = swipeAt(818);
const std::string kSwipe2 = swipeAt(520);

}  // namespace

// The number of entries in `frames` is the number of swipes a cook needs, so a change to a cook's
// swipe count means a longer or shorter row, not just other numbers.
TEST(MamuangSlicing, SwipesForEachCookWithTheProgressTable) {
    struct Case {
        int cook;
        std::vector<int> frames;  // mamuang after each swipe
    };
    // The rows fit one rule: divide the swipes by 1, 1.5 or 0.5 for cooks 1, 2 and 3, drop the
    // fraction, and take that place, from 0, in 1, 19, 42, 62, 80, 98. Cook 2's fourth swipe gives
    // 4 / 1.5 = 2.67, so place 2 and frame 42 again; cook 3's first gives 1 / 0.5 = 2, also 42.
    const Case cases[] = {
        {1, {19, 42, 62, 80, 98, 98}},
        {2, {1, 19, 42, 42, 62, 80, 80, 98, 98}},
        {3, {42, 80, 80}},
    };
    for (const Case& c : cases) {
        Game g;
        g.run(toSlicing(c.cook));
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 5");
        EXPECT_EQ(g.run("print child knife visible\nprint child m4 visible\nprint child mamuang frame\n"),
                  "knife.visible true\nm4.visible true\nmamuang.frame 1\n");
        for (size_t i = 0; i < c.frames.size(); ++i) {
            g.run(kSwipe);
            // The last swipe ends the step, so its table entry is never compared; it only makes
            // the row long enough for the loop to send that swipe.
            if (i + 1 < c.frames.size()) {
                EXPECT_EQ(g.run("print screen\nprint child mamuang frame\n"),
                          "screen game_mamuang 5\nmamuang.frame " + std::to_string(c.frames[i]) + "\n")
                    << "cook " << c.cook << " swipe " << i + 1;
                // The pointer rests at x 818 after a swipe and the knife is expected beside it.
                // The comparison is of printed text, so the two decimals matter.
                EXPECT_EQ(g.ask("print child knife x"), "knife.x 817.85");
            }
        }
        EXPECT_EQ(g.ask("print screen"), "screen game_mamuang 6") << "cook " << c.cook;
    }
}

// Against the swipe tests this is twenty presses to a swipe: 120, 180 and 60 keys stand for 6, 9
// and 3 swipes, and 100, 140 and 40 for 5, 7 and 2.
TEST(MamuangSlicing, KeysAloneForEachCookInBothSteps) {
    struct Case {
        int cook, first, second;
    };
    for (const Case& c : {Case{1, 120, 100}, Case{2, 180, 140}, Case{3, 60, 40}}) {
        Game g;
        // One press short of the count must still be on step 5, and the single press after it must
        // leave it. Together the two checks pin the exact number, which a full run of presses
        // would not.
        g.run(toSlicing(c.cook) + alternate(kW, kX, c.first - 1));
        EXPECT_EQ(g.run("print screen\nprint child m4 visible\n"), "screen game_mamuang 5\nm4.visible false\n")
            << c.cook;
        // All six counts are even, so the closing press is W in both steps for each cook.
        g.run(key(c.first % 2 == 0 ? kW : kX));
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 6") << c.cook;
        EXPECT_EQ(g.run("frames 1\nprint child knife2 visible\n"), "knife2.visible true\n")
            << "the next step starts with its knife";
        // The second count starts from nothing; presses spent on the first step are not carried
        // over.
        g.run(alternate(kW, kX, c.second - 1));
        EXPECT_EQ(g.ask("print screen"), "screen game_mamuang 6") << c.cook;
        g.run(key(c.second % 2 == 0 ? kW : kX));
        // Leaving the slicing takes the frame handler and the keys with it. In the chain tests a
        // wait of 2000 ms from here brings the result, where no timer is left.
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_mamuang 7\nhandlers frame=0 timers=1 keys=0\n")
            << c.cook;
    }
}

TEST(MamuangSlicing, AnyKeyPutsTheKnifeAwayAndSwipesStopCounting) {
    for (int step : {5, 6}) {
        Game g;
        g.run(toSlicing(1));
        // Six swipes are what cook 1 needs to finish the first step, so the second begins here
        // without a key having been pressed.
        if (step == 6) g.run(repeat(kSwipe, 6));
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang " + std::to_string(step));
        const std::string knife = step == 5 ? "knife" : "knife2";
        const std::string control = step == 5 ? "slide chround" : "slide2 chround2";
        const std::string swipe = step == 5 ? kSwipe : kSwipe2;
        // One swipe is counted before the key, so the unchanged 1 at the end shows that counting
        // stopped, not that it never worked.
        g.run(swipe);
        EXPECT_EQ(g.ask("print child " + control), (step == 5 ? "slide.chround 1" : "slide2.chround2 1"));
        g.run(key(65));  // A: not one of the step's keys
        EXPECT_EQ(g.ask("print child " + knife + " visible"), knife + ".visible false");
        // Six more swipes would finish either step for cook 1, who needs six and five, so staying
        // on the step is a real check.
        g.run(repeat(swipe, 6));
        EXPECT_EQ(g.run("print screen\nprint child " + control + "\n"),
                  "screen game_mamuang " + std::to_string(step) + "\n" +
                      (step == 5 ? "slide.chround 1" : "slide2.chround2 1") + "\n")
            << "step " << step << ": swipes with the knife put away count nothing";
    }
}

TEST(MamuangSlicing, EveryKeyOfTheFirstStepHidesTheHintAndTheSecondsFirstKeyDoes) {
    Game g;
    g.run(toSlicing(1) + key(kW));
    EXPECT_EQ(g.run("print child m4 visible\nprint child slide chround\n"), "m4.visible false\nslide.chround 0\n");
    // The earlier W counted nothing, so the full 120 presses are still sent here to finish the
    // step.
    g.run(alternate(kW, kX, 119) + key(kW));
    ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 6");
    g.run(key(kW));
    EXPECT_EQ(g.run("print child m5 visible\nprint child slide2 chround2\n"), "m5.visible false\nslide2.chround2 0\n")
        << "the first key of the pair hides the hint and counts nothing";
    g.run(key(kX));
    // One counted press is worth 0.05, a twentieth of a swipe, which agrees with 100 keys against
    // 5 swipes for cook 1.
    EXPECT_EQ(g.ask("print child slide2 chround2"), "slide2.chround2 0.05");
}

TEST(MamuangSlicing, SecondStepSwipesForEachCook) {
    const std::pair<int, int> cases[] = {{1, 5}, {2, 7}, {3, 2}};
    for (auto [cook, swipes] : cases) {
        Game g;
        // Setting the counter to 99, far over what a cook needs, skips the first step; the frames
        // give the game time to notice and move on.
        g.run(toSlicing(cook) + "set child slide chround 99\nframes 2\n");
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 6");
        g.run(repeat(kSwipe2, swipes - 1));
        // Here the quotient is itself the frame number, with no table between. One swipe before
        // the end it is 4 / 1 = 4, 6 / 1.5 = 4 and 1 / 0.5 = 2 for cooks 1, 2 and 3. The lower
        // bound of 1 matters only for a quotient under 1.
        const double mult = cook == 1 ? 1 : cook == 2 ? 1.5 : 0.5;
        EXPECT_EQ(
            g.run("print screen\nprint child mamuang2 frame\n"),
            "screen game_mamuang 6\nmamuang2.frame " + std::to_string(std::max(1, int((swipes - 1) / mult))) + "\n")
            << cook;
        g.run(kSwipe2);
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_mamuang 7\nhandlers frame=0 timers=1 keys=0\n")
            << cook;
    }
}

TEST(MamuangSalt, TheDecoyDraggedOntoThePotIsParkedAndTheSaltStillCounts) {
    Game g;
    g.run(test::startDish("game_mamuang", 1));
    const std::string pic = g.ask("print child ingre_wrong frame");
    // This compares text, which works because both bounds have two digits: a lone 1 sorts before
    // 12, and a lone 2 sorts after 16.
    EXPECT_TRUE(pic >= "ingre_wrong.frame 12" && pic <= "ingre_wrong.frame 16") << pic;
    g.run(dragOnto("ingre_wrong", "krati"));
    EXPECT_EQ(
        g.run("print screen\nprint child ingre_wrong visible\nprint child ingre_wrong x\nprint child ingre_wrong y\n"
              "print child bb visible\nprint child aa visible\nprint child wrongg playing\n"),
        "screen game_mamuang 1\ningre_wrong.visible false\ningre_wrong.x 0\ningre_wrong.y 0\nbb.visible false\n"
        "aa.visible true\nwrongg.playing true\n");
    // After the decoy the salt must still be accepted. Its landing removes the step's keys at
    // once, while `saltmc` plays on towards the next step.
    g.run(dragOnto("salt", "krati"));
    EXPECT_EQ(g.run("print child salt visible\nprint child saltmc playing\nprint child m1 visible\nprint handlers\n"),
              "salt.visible false\nsaltmc.playing true\nm1.visible false\nhandlers frame=0 timers=1 keys=0\n");
    EXPECT_TRUE(untilFrame(g, 2, 112));
}

TEST(MamuangSalt, TheDecoyPictureIsDrawnAnewFrom12To16EachTimeTheDishStarts) {
    std::set<int> seen;
    // The seeds are fixed, so a run repeats. Thirty draws leave room for all five pictures, 12 to
    // 16, to turn up; a change to how random numbers are used may call for other seeds.
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        Game g(seed);
        g.run(test::startDish("game_mamuang", 1));
        const int pic = g.screen()->childClip("ingre_wrong")->currentFrame();
        EXPECT_TRUE(pic >= 12 && pic <= 16) << pic;
        seen.insert(pic);
    }
    EXPECT_EQ(seen.size(), 5u) << "every picture of the range comes up";
}

TEST(MamuangSalt, EIsTheSaltAndRTheWrongDrop) {
    Game g;
    // R comes first on purpose: the wrong drop must leave the step waiting, with E still working
    // after it. Only the salt also hides `aa`.
    g.run(test::startDish("game_mamuang", 1) + key(kR));
    EXPECT_EQ(
        g.run("print screen\nprint child ingre_wrong visible\nprint child bb visible\nprint child wrongg playing\n"),
        "screen game_mamuang 1\ningre_wrong.visible false\nbb.visible false\nwrongg.playing true\n");
    g.run(key(kE));
    EXPECT_EQ(g.run("print child salt visible\nprint child aa visible\nprint child saltmc playing\n"),
              "salt.visible false\naa.visible false\nsaltmc.playing true\n");
}

TEST(MamuangPour, ZonesOfThePour) {
    // The waits let each drop's picture play out: 112 frames after the salt and 146 after the
    // sugar, the same limits the gesture chain gives untilFrame.
    const std::string keys = key(kE) + "frames 112\n" + key(kQ) + "frames 146\n";
    const std::string toPour = test::startDish("game_mamuang", 1) + keys;
    {
        Game g;
        g.run(toPour + "move 1000 300\nframes 1\n");
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 3");
        g.run("move 800 300\nframes 1\n");
        EXPECT_EQ(g.ask("print child pour_kratiii frame"), "pour_kratiii.frame 5");
        // 770 is a border between zones and belongs to neither, so the clip must keep the frame
        // that x 800 gave it.
        g.run("move 770 300\nframes 1\n");
        EXPECT_EQ(g.ask("print child pour_kratiii frame"), "pour_kratiii.frame 5") << "on a bound nothing changes";
        g.run("move 300 300\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_mamuang 4") << "254 < x < 380 finishes the pour";
    }
    {
        // A pointer the last step left in the last zone pours nothing, and the
        // clip, which has no resting frames, waits upright; a move pours.
        Game g;
        // The pointer goes to 300 before the drops, so it already stands in the finishing zone
        // when the pour step begins.
        g.run(test::startDish("game_mamuang", 1) + "move 300 300\n" + keys);
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 3");
        EXPECT_FALSE(untilFrame(g, 4, 40));
        EXPECT_EQ(g.run("print child pour_kratiii frame\nprint child pour_kratiii playing\n"),
                  "pour_kratiii.frame 1\npour_kratiii.playing false\n");
        // Ten pixels within the same zone are enough, since it is the move that pours and not the
        // crossing of a border.
        g.run("move 310 300\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_mamuang 4");
    }
}

TEST(MamuangCream, TheCreamPlaysFromItsFrame2AndMovesTheDishOnAtItsFrame55) {
    Game g;
    g.run(test::startDish("game_mamuang", 1) + key(kE) + "frames 112\n" + key(kQ) +
          "frames 146\nmove 1000 300\nframes 1\nmove 300 300\nframes 1\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 4");
    EXPECT_EQ(g.run("print child kk frame\nprint child kk playing\n"), "kk.frame 2\nkk.playing true\n");
    // From frame 2, 52 frames reach 54 and the dish stays; one more reaches 55 and it moves on.
    g.run("frames 52\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_mamuang 4");
    g.run("frames 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_mamuang 5");
}

TEST(MamuangChain, ByGesturesFromDishChoiceForEachCook) {
    // The swipe counts for cooks 1 to 3, indexed by cook - 1; they must match the counts in the
    // slicing tests.
    const int first[] = {6, 9, 3}, second[] = {5, 7, 2};
    for (int cook : {1, 2, 3}) {
        Game g;
        // Dish choice, page 2, the second dish.
        g.run("set root charSelect " + std::to_string(cook) +
              "\nstart choose_menu_forone\nframes 1\nmoveto nextt\nclick\nframes 10\nmoveto hit2\nclick\nframes 2\n");
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 1") << cook;
        g.run(dragOnto("salt", "krati"));
        ASSERT_TRUE(untilFrame(g, 2, 112));
        g.run(dragOnto("sugar", "krati2"));
        ASSERT_TRUE(untilFrame(g, 3, 146));
        g.run("move 1000 300\nframes 1\nmove 300 300\nframes 1\n");
        // The limit covers the cream, which needs 53 frames from its frame 2.
        ASSERT_TRUE(untilFrame(g, 5, 56));
        g.run(repeat(kSwipe, first[cook - 1]));
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 6") << cook;
        g.run(repeat(kSwipe2, second[cook - 1]));
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 7") << cook;
        EXPECT_TRUE(g.root().cur()->visible);
        g.run("wait 2000\n");
        EXPECT_EQ(g.run("print screen\nprint child charWin frame\nprint child grademt frame\nprint handlers\n"),
                  "screen game_mamuang 8\ncharWin.frame " + std::to_string(cook) +
                      "\ngrademt.frame 1\nhandlers frame=0 timers=0 keys=0\n")
            << cook;
        g.run("moveto btback\nclick\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
    }
}

TEST(MamuangChain, ByKeysAloneFromDishChoiceForEachCook) {
    // Key counts by cook - 1, the same as in KeysAloneForEachCookInBothSteps.
    const int first[] = {120, 180, 60}, second[] = {100, 140, 40};
    for (int cook : {1, 2, 3}) {
        Game g;
        // Dish choice, page 2, the second dish; then the pointer rests in the
        // pour's upright zone and only keys play.
        g.run("set root charSelect " + std::to_string(cook) +
              "\nstart choose_menu_forone\nframes 1\nmoveto nextt\nclick\nframes 10\nmoveto hit2\nclick\nframes 2\n"
              "move 1200 700\nframes 1\n");
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 1") << cook;
        g.run(key(kE) + "frames 112\n" + key(kQ) + "frames 146\n");
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 3") << cook;
        // The pour by P, one stage a press.
        g.run(repeat(key(kP) + "frames 1\n", 3));
        EXPECT_EQ(g.run("print screen\nprint child pour_kratiii frame\n"),
                  "screen game_mamuang 3\npour_kratiii.frame 15\n");
        // The fourth press finishes the pour; the three before it only tilt the clip as far as
        // frame 15. The 60 frames then cover the cream as well.
        g.run(key(kP));
        ASSERT_TRUE(untilFrame(g, 5, 60)) << cook;
        // Both runs go in one script, so the first must end step 5 exactly for the second to be
        // spent wholly on step 6.
        g.run(alternate(kW, kX, first[cook - 1]) + alternate(kW, kX, second[cook - 1]));
        ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 7") << cook;
        g.run("wait 2000\n");
        EXPECT_EQ(g.run("print screen\nprint child charWin frame\nprint root win\n"),
                  "screen game_mamuang 8\ncharWin.frame " + std::to_string(cook) + "\nroot.win 1\n");
        g.run("moveto btback\nclick\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
    }
}

// Random play to the end of the clock never strands the dish.
TEST(MamuangChain, RandomPlayEndsOnTheResultWithNothingLeft) { gk::test::expectRandomPlayEnds("game_mamuang", 8); }

// A stroke anywhere across the drawn mango (and its cheek) counts: the
// guide lines lie over the whole fruit.
TEST(MamuangSlicing, StrokesOverEitherEndOfTheFruitCount) {
    Game g;
    g.run(toSlicing(2));  // nine swipes: room for three strokes
    for (int x : {630, 818, 1005}) g.run(swipeAt(x));
    EXPECT_EQ(g.run("print screen\nprint child slide chround\n"), "screen game_mamuang 5\nslide.chround 3\n");
    // Cook 2 would need six more swipes, so the counter is set high to reach the second fruit.
    g.run("set child slide chround 99\nframes 2\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_mamuang 6");
    for (int x : {350, 520}) g.run(swipeAt(x));
    EXPECT_EQ(g.run("print screen\nprint child slide2 chround2\n"), "screen game_mamuang 6\nslide2.chround2 2\n");
    // The far end is stroked and checked by itself, so a miss there is not confused with one at
    // 350 or 520. Cook 2 needs seven here, so three cannot end the step.
    g.run(swipeAt(690));
    EXPECT_EQ(g.run("print screen\nprint child slide2 chround2\n"), "screen game_mamuang 6\nslide2.chround2 3\n");
}
