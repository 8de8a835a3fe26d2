// The sarim dessert, `game_sarim`: the pour that waits for its stroke, two
// stirring steps with two controls, one cut, and four drops, by gestures and
// by keys, for each cook.
#include "dish_routes.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::Game;
using namespace gk::test::sarim;

namespace {

// One circle of the ladle round the pan's middle (606, 330) through the
// four guide lines, then off them.
const char* kCircle =
    "move 606 230\nframes 1\nmove 706 330\nframes 1\nmove 606 430\nframes 1\nmove 506 330\nframes 1\n";
// A circle ends on the left guide line at x 506. This frame at the middle takes the pointer off
// the lines, so tests append it after the circle that is expected to end a stirring step.
const char* kMiddle = "move 606 330\nframes 1\n";
// A stroke down over the three guide lines of the cut.
const char* kCut = "move 640 120\nframes 1\nmove 640 330\nframes 1\n";

std::string repeat(const std::string& s, int n) { return gk::test::repeat(s, n); }
// n alternations of a key pair (A and D unless told) after the arming press.
std::string alternations(int n, int first = 65, int second = 68) { return gk::test::alternate(first, second, n); }
// The cast drops any fraction. With base 8 the factors 0.5, 1.0 and 1.5 give 4, 8 and 12 circles
// for cooks 1, 2 and 3.
int required(int base, double factor) { return static_cast<int>(base * factor); }

// The answer comes without a newline, unlike the text of g.run, where each printed line ends in
// one; the expected strings differ accordingly.
std::string screen(Game& g) { return g.ask("print screen"); }

// Runs out the clock: the next tick shows 0 and starts the time-up clip; returns with its frame 2 shown.
void runOutTheClock(Game& g) {
    g.run("set field timee 0\n");
    // Gives up after 30 frames without failing, so a caller has to check the screen afterwards to
    // know that the time-up clip really started.
    for (int i = 0; i < 30 && g.ask("print child tu visible") != "tu.visible true"; ++i) g.run("frames 1\n");
}

}  // namespace

// The rows run in order on one game, so the jug's stage carries over from row to row: 700 keeps
// stage 4 only because 850 came before it, and 600 keeps the 8 set by 650. Reordering the rows
// changes what the bounds should show.
TEST(SarimPour, ZonesHoldTheJugOnItsStagesAndTheLastEndsTheStep) {
    struct Case {
        int x;
        const char* frame;
        const char* hint;
    };
    const Case cases[] = {{950, "2", "true"}, {850, "4", "true"}, {700, "4", "true"},  // on a bound: unchanged
                          {750, "6", "true"}, {650, "8", "true"}, {600, "8", "true"}, {1000, "2", "true"}};
    Game g;
    g.run("start game_sarim\nmove 950 300\nframes 1\n");
    for (const Case& c : cases) {
        g.run("move " + std::to_string(c.x) + " 300\nframes 2\n");
        EXPECT_EQ(g.run("print child pour_bt frame\nprint child pour_bt playing\nprint child m1 visible\n"),
                  std::string("pour_bt.frame ") + c.frame + "\npour_bt.playing false\nm1.visible " + c.hint + "\n")
            << c.x;
    }
    // The last row left the jug at stage 2, so this jump straight to 550 also shows that the last
    // zone pours without the stages between. The one timer still counted is the clock.
    g.run("move 550 300\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_sarim 2\nhandlers frame=0 timers=1 keys=0\n")
        << "fnnext removes the pour and moves the dish on";
}

// The jug answers only a pointer moved in its step: opened from its card, the
// pointer left of every zone, it waits upright (it used to pour by itself).
TEST(SarimPour, TheJugWaitsForAPointerMovedInItsStep) {
    Game g;
    // Two clicks on nextt turn to page 3, whose first card opens this dish. Going through the menu
    // matters here: it leaves the pointer where the card was clicked, with no move made inside the
    // step.
    g.run(
        "start choose_menu_forone\nframes 2\nmoveto nextt\nclick\nframes 12\nmoveto nextt\nclick\nframes 12\n"
        "moveto hit1\nclick\nframes 1\n");
    ASSERT_EQ(screen(g), "screen game_sarim 1");
    // Guards the test's premise. If the card were laid out further right, the pointer would no
    // longer start left of the zones and the check below would prove little.
    ASSERT_LT(g.root().stage().pointer().x, 500) << "the card lies left of the zones";
    g.run("frames 30\n");
    EXPECT_EQ(g.run("print screen\nprint child pour_bt frame\nprint child pour_bt playing\n"),
              "screen game_sarim 1\npour_bt.frame 1\npour_bt.playing false\n");
    // A pointer that enters a zone holds the jug there, and it pours no further.
    g.run("move 750 300\nframes 20\n");
    EXPECT_EQ(g.run("print screen\nprint child pour_bt frame\n"), "screen game_sarim 1\npour_bt.frame 6\n");
    g.run("move 550 300\nframes 1\n");
    EXPECT_EQ(screen(g), "screen game_sarim 2") << "frame 10 of the jug calls fnnext";
}

TEST(SarimStirring, FirstStirCirclesForEachCookWhileThePictureHidesTheLadle) {
    for (int cook = 1; cook <= 3; ++cook) {
        // Cooks count from 1 and the array from 0, hence the minus one.
        const int circles = required(8, std::array{0.5, 1.0, 1.5}[static_cast<size_t>(cook - 1)]);
        Game g;
        g.run(startAs(cook) + kToFirstStir + kMiddle);
        ASSERT_EQ(screen(g), "screen game_sarim 5") << cook;
        g.run(kCircle + std::string("frames 1\n"));
        EXPECT_EQ(g.run("print child cir playing\nprint child talil2 visible\nprint child m8 visible\n"),
                  "cir.playing true\ntalil2.visible false\nm8.visible true\n")
            << "cook " << cook << ": a circle plays cir, the ladle hides meanwhile; circles leave the hint";
        // One circle is already made, so this brings the total to one short of the requirement:
        // for cook 1, 1 + 2 = 3 of 4. The step must still be on frame 5 after it.
        g.run(repeat(kCircle, circles - 2) + "frames 16\n");
        EXPECT_EQ(g.run("print screen\nprint child stirr2 chround2\n"),
                  "screen game_sarim 5\nstirr2.chround2 " + std::to_string(circles - 1) + "\n")
            << "the hidden ladle's circles count";
        g.run(kCircle + std::string(kMiddle));
        const std::string h = g.run("print screen\nprint handlers\n");
        // The first 44 characters reach just past "timers=". The number itself is left out of the
        // comparison because the hint's 2000 ms one-shot may or may not have run by now: twelve
        // circles take longer than four.
        EXPECT_EQ(h.substr(0, 44), "screen game_sarim 6\nhandlers frame=0 timers=") << h;
        EXPECT_EQ(h.substr(h.size() - 7), "keys=0\n")
            << "cook " << cook << ": gmasman, the keys and the check are gone";
        EXPECT_TRUE(g.root().cur()->visible) << "frame 6 shows the cursor";
    }
}

// The counts follow from the circles each cook needs: cook 1 needs 4, which is 40 alternations at
// 0.1 or 20 at 0.2. The key steps pass no frames, so the stirring is over before the hint's
// one-shot has run, and it is still among the timers at the end.
TEST(SarimStirring, KeysAloneForEachCook) {
    // cook, alternations of the first stirring (0.1 each, base 8), of the second (0.2 each).
    const std::array<int, 3> cases[] = {{1, 40, 20}, {2, 80, 40}, {3, 120, 60}};
    for (auto [cook, first, second] : cases) {
        Game g;
        // Stops one alternation short, to prove that the step does not end early. The arming press
        // comes on top and counts nothing.
        g.run(startAs(cook) + kToFirstStir + alternations(first - 1));
        ASSERT_EQ(screen(g), "screen game_sarim 5") << cook;
        EXPECT_EQ(g.ask("print child m8 visible"), "m8.visible false") << "the first alternation hides the hint";
        // The keys take turns after the arming A: odd alternations are D, even ones A. The missing
        // one is number `first`, so an even count needs A. Pressing the same key twice would not
        // be an alternation.
        g.run(first % 2 == 0 ? "key 65\n" : "key 68\n");
        ASSERT_EQ(screen(g), "screen game_sarim 6") << cook;
        // The 50 frames let the animation of frame 6 run out, so that the second stirring is on
        // screen before its keys arrive.
        g.run("frames 50\n" + alternations(second - 1));
        ASSERT_EQ(screen(g), "screen game_sarim 7") << cook;
        g.run(second % 2 == 0 ? "key 65\n" : "key 68\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_sarim 8\nhandlers frame=1 timers=2 keys=1\n")
            << "cook " << cook << ": the cut's check and its keys run, with the clock and the first hint's one-shot";
    }
}

TEST(SarimStirring, SecondStirKeysPutTheLadleAwayButItsCirclesStillCount) {
    Game g;
    g.run(startAs(1) + kToFirstStir + alternations(40) + "frames 50\n" + kMiddle);
    ASSERT_EQ(screen(g), "screen game_sarim 7");
    EXPECT_EQ(g.ask("print child talil visible"), "talil.visible true");
    g.run("key 90\n");
    EXPECT_EQ(g.run("print child talil visible\nprint child stirr chround\n"), "talil.visible false\nstirr.chround 0\n")
        << "any key hides the ladle, and a key outside the pair counts nothing";
    // The A only arms the pair, and the D after it makes the single alternation, worth 0.2 here
    // against 0.1 in the first stirring.
    g.run("key 65\nkey 68\n");
    EXPECT_EQ(g.run("print child sr playing\nprint child m4 visible\nprint child stirr chround\n"),
              "sr.playing true\nm4.visible false\nstirr.chround 0.2\n");
    // Three circles add 3 to the 0.2 from the keys. Unlike the first stirring, where the ladle is
    // hidden while the picture plays, it is still away after these frames.
    g.run(repeat(kCircle, 3) + "frames 20\n");
    EXPECT_EQ(g.run("print child talil visible\nprint child stirr chround\n"),
              "talil.visible false\nstirr.chround 3.2\n");
    // The fourth circle makes 4.2, past the 4 needed, and the step ends all the same: a mix of
    // keys and circles need not hit the count exactly.
    g.run(kCircle + std::string(kMiddle));
    EXPECT_EQ(screen(g), "screen game_sarim 8") << "cook 1 needs 4: three circles and a fifth of one were not enough";
}

TEST(SarimStirring, TheHintGoesAfter2000MsAndTimeUpStopsItsTimer) {
    Game g;
    g.run(startAs(1) + "frames 10\nframes 70\nkey 81\n");
    // Steps a frame at a time to catch frame 5 as it appears. The fixed wait in kToFirstStir would
    // use up an unmeasured part of the hint's 2000 ms and spoil the timing below.
    for (int i = 0; i < 120 && screen(g) != "screen game_sarim 5"; ++i) g.run("frames 1\n");
    ASSERT_EQ(screen(g), "screen game_sarim 5");
    // Three circles stay below cook 1's four, so the step goes on. Their 12 frames and the 1500 ms
    // together stay short of 2000 ms, and the 140 ms that follow go past it.
    g.run(repeat(kCircle, 3) + "wait 1500\n");
    EXPECT_EQ(g.ask("print child m8 visible"), "m8.visible true") << "circles leave it";
    g.run("wait 140\n");
    EXPECT_EQ(g.ask("print child m8 visible"), "m8.visible false");
    // Time-up in the first stirring, before the hint's 2000 ms: nn stops its timer.
    Game h;
    h.run(startAs(1) + kToFirstStir);
    runOutTheClock(h);
    // Lets the time-up clip play on to the result frame. With no timers left there, both the clock
    // and the hint's pending one-shot have been stopped.
    h.run("frames 24\n");
    EXPECT_EQ(h.run("print screen\nprint handlers\n"), "screen game_sarim 14\nhandlers frame=0 timers=0 keys=0\n");
}

// Each cook is tried with the pointer stroke and with W then X, where W arms and X makes the one
// alternation. Cook 3 plays neither, so both passes check the same thing for that cook.
TEST(SarimCut, OneSwipeOrOneWXAlternationForCooks1And2AndNoneForCook3) {
    for (int cook = 1; cook <= 3; ++cook)
        for (const std::string& way : {std::string(kCut), std::string("key 87\nkey 88\n")}) {
            Game g;
            g.run(startAs(cook) + kToFirstStir + stirByKeys(cook));
            ASSERT_EQ(screen(g), "screen game_sarim 8") << cook;
            // The cut's check runs once a frame, so cook 3's cut starts here without input, while
            // the others must still be waiting with their hint shown.
            g.run("frames 1\n");
            if (cook == 3) {
                EXPECT_EQ(g.run("print child god playing\nprint child sarim playing\nprint handlers\n"),
                          "god.playing true\nsarim.playing true\nhandlers frame=0 timers=2 keys=0\n")
                    << "cook 3's cut needs no swipe";
            } else {
                EXPECT_EQ(g.run("print child sarim playing\nprint child m5 visible\n"),
                          "sarim.playing false\nm5.visible true\n");
                g.run(way);
                EXPECT_EQ(g.run("print child god frame\nprint child sarim playing\nprint handlers\n"),
                          "god.frame 2\nsarim.playing true\nhandlers frame=0 timers=2 keys=0\n")
                    << "cook " << cook << ": " << way << " (the clock and the first stirring's hint timer run)";
            }
            g.run("frames 87\n");
            EXPECT_EQ(screen(g), "screen game_sarim 8") << "the strands are still coming";
            g.run("frames 2\n");
            EXPECT_EQ(screen(g), "screen game_sarim 9") << "sarim moves the dish on, once";
            // A second move to the next frame would show up within these 60 frames if the end of
            // god also advanced the dish.
            g.run("frames 60\n");
            EXPECT_EQ(screen(g), "screen game_sarim 9") << "god does not";
        }
}

TEST(SarimDrops, EAndRPerDecoyStepAndTheWrongDrop) {
    Game g;
    // The 95 frames cover the strands' animation after the cut, which the cut test finds to last
    // between 87 and 89.
    g.run(startAs(2) + kToFirstStir + stirByKeys(2) + "key 87\nkey 88\nframes 95\n");
    ASSERT_EQ(screen(g), "screen game_sarim 9");
    g.run("key 82\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint child ingre_wrong visible\nprint child bb visible\nprint child aa visible\n"
                    "print child wrongg playing\nprint child wrongg visible\n"),
              "screen game_sarim 9\ningre_wrong.visible false\nbb.visible false\naa.visible true\nwrongg.playing true\n"
              "wrongg.visible true\n")
        << "R is the wrong drop in frame 9";
    g.run("frames 30\n");
    EXPECT_EQ(g.run("print child wrongg frame\nprint child wrongg visible\n"),
              "wrongg.frame 1\nwrongg.visible false\n");
    // The wrong drop costs no progress: E still works afterwards, and the correct drop also clears
    // the mark aa that the wrong one left.
    g.run("key 69\n");
    EXPECT_EQ(
        g.run(
            "print child krati visible\nprint child kratimc playing\nprint child m6 visible\nprint child aa visible\n"),
        "krati.visible false\nkratimc.playing true\nm6.visible false\naa.visible false\n");
    // The clip starts on frame 1, so 54 steps bring it to 55. Splitting them into 53 and 1 pins
    // the change of frame to that last one.
    g.run("frames 53\n");
    EXPECT_EQ(screen(g), "screen game_sarim 9");
    g.run("frames 1\n");
    EXPECT_EQ(screen(g), "screen game_sarim 10") << "the coconut milk moves the dish on at its last frame, 55";
    // The roles of E and R are swapped against frame 9, and so is the mark that appears: bb2 here,
    // where aa showed before.
    g.run("key 69\nframes 1\n");
    EXPECT_EQ(g.run("print child ingre_wrong2 visible\nprint child aa2 visible\nprint child bb2 visible\n"),
              "ingre_wrong2.visible false\naa2.visible false\nbb2.visible true\n")
        << "E is the wrong drop in frame 10";
    // R is the correct drop of frame 10, and Q serves frames 11 and 12, which have no decoy key
    // here. Each wait covers the animation of the item just dropped, since the next key belongs to
    // the next frame.
    g.run("key 82\nframes 70\nkey 81\nframes 40\nkey 81\nframes 61\n");
    EXPECT_EQ(screen(g), "screen game_sarim 13");
    g.run("wait 1900\n");
    EXPECT_EQ(screen(g), "screen game_sarim 13") << "the closing frame waits 2000 ms";
    g.run("wait 140\n");
    EXPECT_EQ(g.run("print screen\nprint child charWin frame\n"), "screen game_sarim 14\ncharWin.frame 2\n");
}

TEST(SarimChain, EveryCookByGesturesFromTheDishChoiceToTheResult) {
    for (int cook = 1; cook <= 3; ++cook) {
        const std::array<double, 3> factors{0.5, 1.0, 1.5};
        const int circles = required(8, factors[static_cast<size_t>(cook - 1)]);
        Game g;
        // The cook is set on the root before the menu opens, so the choice has to survive the way
        // through the menu into the dish.
        g.run("set root charSelect " + std::to_string(cook) +
              "\nstart choose_menu_forone\nframes 2\n"
              "moveto nextt\nclick\nframes 12\nmoveto nextt\nclick\nframes 12\n");
        g.run("move 330 360\nclick\nframes 2\n");
        ASSERT_EQ(screen(g), "screen game_sarim 1") << "page 3's first card opens the sarim";
        g.run("move 950 300\nframes 1\nmove 550 300\nframes 1\nframes 70\n");
        ASSERT_EQ(screen(g), "screen game_sarim 4") << cook;
        // Drag the flour bag over the water.
        g.run("moveto flour\ndown\nmove 640 240\nframes 1\nup\nframes 100\n");
        ASSERT_EQ(screen(g), "screen game_sarim 5") << cook;
        // The same number of circles serves both stirring steps, as a circle counts 1 in each. The
        // move to the middle ends the first, and the 50 frames wait out the animation before the
        // second.
        g.run(repeat(kCircle, circles) + kMiddle + "frames 50\n" + repeat(kCircle, circles) + kMiddle);
        ASSERT_EQ(screen(g), "screen game_sarim 8") << cook;
        g.run(std::string(cook == 3 ? "" : kCut) + "frames 92\n");
        ASSERT_EQ(screen(g), "screen game_sarim 9") << cook;
        // Each item dragged onto the serving bowl.
        for (const char* item : {"krati", "chuem", "sarimm", "ice"}) {
            // The shared wait of 75 frames is long enough for each of the four animations, so the
            // next item is on screen when its drag begins.
            g.run(std::string("moveto ") + item + "\ndown\nmove 640 360\nframes 1\nup\nframes 75\n");
        }
        ASSERT_EQ(screen(g), "screen game_sarim 13") << cook;
        g.run("wait 2100\n");
        EXPECT_EQ(g.run("print screen\nprint child charWin frame\nprint child charLose visible\n"),
                  "screen game_sarim 14\ncharWin.frame " + std::to_string(cook) + "\ncharLose.visible false\n");
        // The score depends on how long the cook's play took, so the text is compared with the
        // field it shows rather than with a fixed number.
        const std::string score = g.ask("print field timepercent");
        EXPECT_EQ(g.ask("print child score text"), "score.text " + score.substr(score.find(' ') + 1));
        g.run("moveto btback\nclick\nframes 2\n");
        // A new game opened directly on the dish choice gives the expected handler counts, so a
        // timer or key handler left over from the dish would make the two texts differ.
        Game fresh;
        fresh.run("start choose_menu_forone\nframes 2\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), fresh.run("print screen\nprint handlers\n"))
            << "nothing of the dish is left";
    }
}

TEST(SarimPour, PTipsTheJugOneStageAPressAndThePourHintLeadsIntoTheLastZone) {
    Game g;
    g.run("start game_sarim\nmove 750 300\nframes 2\n");
    EXPECT_EQ(g.ask("print child pour_bt frame"), "pour_bt.frame 6");
    g.run("key 80\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint child pour_bt frame\n"), "screen game_sarim 1\npour_bt.frame 8\n");
    g.run("key 80\n");
    EXPECT_EQ(screen(g), "screen game_sarim 2") << "the second press tips it to frame 10";
    // The hint's hand starts right of the first bound and ends in the last zone (its travel: 440 px left).
    Game h;
    h.run("start game_sarim\nframes 1\n");
    const std::string x = h.ask("print child m1 x");
    // The position is read from the dish, so a hint that is moved is tested where it now stands.
    // The answer ends in the number, which is what follows the last space.
    const int start = std::stoi(x.substr(x.rfind(' ') + 1));
    EXPECT_GT(start, 910);
    h.run("move " + std::to_string(start) + " 300\nframes 2\nmove " + std::to_string(start - 440) + " 300\nframes 1\n");
    EXPECT_EQ(screen(h), "screen game_sarim 2");
}

TEST(SarimDrops, DraggedAlongTheirHintsEachItemReachesItsTarget) {
    // Where the dish stands, the hint whose hand shows the drag (its fingertip
    // goes from the hint's origin 230 px left and 90 px up), the frame after the drop.
    const std::string toDecoys = startAs(1) + kToFirstStir + stirByKeys(1) + "key 87\nkey 88\nframes 95\n";
    // Each later row adds the correct key and the wait for its animation to the row before, going
    // through frames 9 to 12. The first row needs only the poured jug, as the flour is dropped in
    // frame 4.
    const std::tuple<std::string, const char*, int> cases[] = {
        {startAs(1) + "frames 80\n", "m2", 4},
        {toDecoys, "m6", 9},
        {toDecoys + "key 69\nframes 60\n", "m7", 10},
        {toDecoys + "key 69\nframes 60\nkey 82\nframes 75\n", "m8", 11},
        {toDecoys + "key 69\nframes 60\nkey 82\nframes 75\nkey 81\nframes 45\n", "m9", 12},
    };
    for (const auto& [lines, hint, frame] : cases) {
        Game g;
        g.run(lines);
        ASSERT_EQ(screen(g), "screen game_sarim " + std::to_string(frame)) << hint;
        const std::string hx = g.ask(std::string("print child ") + hint + " x"),
                          hy = g.ask(std::string("print child ") + hint + " y");
        const int x = std::stoi(hx.substr(hx.rfind(' ') + 1)), y = std::stoi(hy.substr(hy.rfind(' ') + 1));
        // Presses at the hint's origin and lets go where its fingertip ends. This works only if
        // the first point lies on the item and the second on its target, so moving a hint, item or
        // target alone can break it.
        g.run("move " + std::to_string(x) + " " + std::to_string(y) + "\ndown\nframes 1\nmove " +
              std::to_string(x - 230) + " " + std::to_string(y - 90) + "\nframes 1\nup\nframes 1\n");
        EXPECT_EQ(g.ask(std::string("print child ") + hint + " visible"), std::string(hint) + ".visible false")
            << "frame " << frame << ": the drop along the hint is done";
        // The hint vanishes at the drop while the frame number stays, because the dish moves on
        // only when the item's animation has ended.
        EXPECT_EQ(screen(g), "screen game_sarim " + std::to_string(frame)) << "its starter plays first";
    }
}

TEST(SarimCut, TwoStrokesBetweenTwoFramesStillEndTheCut) {
    // The cut's control wants its count exactly; a second stroke before its
    // next check must not carry the count past it and strand the player.
    Game g;
    g.run(startAs(1) + kToFirstStir + stirByKeys(1) + "frames 1\n");
    ASSERT_EQ(screen(g), "screen game_sarim 8");
    // Four moves with no frame between them: down, back up to the start, and down again. The
    // counter must stay at 1 even before the next frame's check has seen the first stroke.
    g.run("move 640 120\nmove 640 330\nmove 640 120\nmove 640 330\n");
    EXPECT_EQ(g.ask("print child slide chround3"), "slide.chround3 1");
    g.run("frames 1\n");
    EXPECT_EQ(g.ask("print child sarim playing"), "sarim.playing true");
}
