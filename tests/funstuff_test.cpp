// Fun stuff: the deal, the slots and their options, the hand and the drop,
// done, the three scores and the result graph. Play goes through the headless
// script vocabulary, the way a player (or an acceptance script) drives it.
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "funstuff/graph.hpp"
#include "funstuff/rules.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// The preparations that lead from the raw form of a family to each finished
// form (option pictures: 2 slice, 3 peel, 4 pound, 5 grill, 6 fry).
const std::map<int, std::vector<int>> kRecipe = {
    {2, {2}},  {3, {2, 6}}, {5, {3, 5}},  {7, {3, 4, 5}}, {12, {5}}, {13, {2}},
    {22, {5}}, {23, {2}},   {33, {3, 2}}, {34, {2}},      {42, {5}}, {43, {2}},
};

// A fun-stuff screen played through scripts.
class FunPlay {
public:
    // The seed fixes the deal, so a test can try seeds until it meets the family it needs. One
    // frame is run so that the screen is set up before anything is read or clicked.
    explicit FunPlay(uint64_t seed = 1) : g(seed) { g.run("start funstuff_random\nframes 1\n"); }

    // Cuts off the fraction, so a qualscore of 3.5 would read as 3. Use number() where halves
    // matter.
    int field(const std::string& name) { return static_cast<int>(number("print field " + name)); }
    // Takes the last word of the answer, so "field.tmp1 203" gives 203. An answer that doesn't end
    // in a number, such as "true", makes std::stod throw.
    double number(const std::string& print) {
        std::string s = g.ask(print);
        return std::stod(s.substr(s.rfind(' ') + 1));
    }
    int tmp(int k) { return field("tmp" + std::to_string(k)); }
    std::string slot(int k) { return "funblock" + std::to_string(k); }
    // The frame of the ingredient picture is the form's own number, so this reads the present form
    // straight from the screen.
    int form(int k) { return static_cast<int>(number("print child " + slot(k) + ".ingre frame")); }

    // Twelve frames are enough for a shut slot to reach frame 10, where it stands open. Calling
    // this on an open slot is harmless, since such a slot ignores releases.
    void open(int k) { g.run("moveto " + slot(k) + "\nclick\nframes 12\n"); }
    // Opens slot k and presses the button showing a picture (1: take).
    void press(int k, int picture) {
        open(k);
        for (int b = 1; b <= 3; ++b) {
            std::string op = slot(k) + ".op" + std::to_string(b);
            // Hidden buttons are passed over before their picture is read, so a match is always a
            // button the player could press.
            if (g.ask("print child " + op + " visible") != op + ".visible true") continue;
            if (number("print child " + op + ".optionitem_mc frame") != picture) continue;
            // The option closes the slot again, so each further press has to go through open()
            // first.
            g.run("moveto " + op + "\nclick\nframes 10\n");
            return;
        }
        // This marks the test as failed but doesn't stop it; the caller goes on with the form
        // unchanged.
        ADD_FAILURE() << "slot " << k << " shows no option " << picture << " for form " << form(k);
    }
    // Works on slot 2, the one that starts raw. For 7 the presses are peel, pound and grill, which
    // take form 1 through 4 and 6 to 7. A number that is no finished form makes at() throw.
    void prepare(int finished) {
        for (int picture : kRecipe.at(finished)) press(2, picture);
    }
    void take(int k) { press(k, fun::kTake); }
    // Where model part k lies, on the model plate.
    Vec2 spot(int k) {
        std::string item = "addran.fun" + std::to_string(tmp(k));
        return {number("print child " + item + " x"), number("print child " + item + " y")};
    }
    // Expects an item in hand: the move carries it along and the click puts it down.
    void dropAt(double x, double y) {
        g.run("move " + formatNumber(x) + " " + formatNumber(y) + "\nclick\nframes 1\n");
    }
    // Drops the item in hand on the player's plate, dx and dy off its model spot.
    void dropOnSpot(int k, double dx = 0, double dy = 0) {
        Vec2 at = spot(k);
        dropAt(at.x + fun::kPlateShiftX + dx, at.y + dy);
    }
    // Slots 1 and 3 already start on their dealt parts; slot 2 has to be brought from raw to the
    // dealt form first.
    void takeAndPlace(int k) {
        if (k == 2) prepare(tmp(2));
        take(k);
        dropOnSpot(k);
    }
    // Two frames later the screen stands on frame 3, the result.
    void done() { g.run("moveto btdone\nclick\nframes 2\n"); }
    // An item still in hand counts as well, since it is already a child of the plate.
    size_t onPlate() { return g.screen()->child("loadfun")->children().size(); }
    std::string text(const char* name) { return g.ask(std::string("print child ") + name + " text"); }

    Game g;
};

// Does the work of FunPlay::number for tests that drive a bare Game.
double f_number(Game& g, const std::string& field) {
    std::string s = g.ask("print field " + field);
    return std::stod(s.substr(s.rfind(' ') + 1));
}

}  // namespace

// ---------------------------------------------------------------- tables

TEST(FunStuffTables, OptionsAndPreparationsOfEveryForm) {
    // Short names keep the rows readable as a table. The options stand in button order, op1 to
    // op3.
    constexpr int T = fun::kTake, H = fun::kHidden;
    struct Row {
        int form;
        std::array<int, 3> options;
        std::array<int, 5> after;  // the form after preparation 2, 3, 4, 5, 6
    } rows[] = {
        {1, {T, 2, 3}, {2, 4, 1, 1, 1}},
        {2, {T, 6, H}, {2, 2, 2, 2, 3}},
        {3, {H, T, H}, {3, 3, 3, 3, 3}},
        {4, {T, 4, 5}, {4, 4, 6, 5, 4}},
        {5, {H, T, H}, {5, 5, 5, 5, 5}},
        {6, {T, 5, H}, {6, 6, 6, 7, 6}},
        {7, {H, T, H}, {7, 7, 7, 7, 7}},
        {11, {T, 2, 5}, {13, 11, 11, 12, 11}},
        {12, {H, T, H}, {12, 12, 12, 12, 12}},
        {13, {H, T, H}, {13, 13, 13, 13, 13}},
        {21, {2, T, 5}, {23, 21, 21, 22, 21}},
        {22, {H, T, H}, {22, 22, 22, 22, 22}},
        {23, {H, T, H}, {23, 23, 23, 23, 23}},
        {31, {T, 2, 3}, {34, 32, 31, 31, 31}},
        {32, {T, 2, H}, {33, 32, 32, 32, 32}},
        {33, {H, T, H}, {33, 33, 33, 33, 33}},
        {34, {H, T, H}, {34, 34, 34, 34, 34}},
        {41, {T, 2, 5}, {43, 41, 41, 42, 41}},
        {42, {H, T, H}, {42, 42, 42, 42, 42}},
        {43, {H, T, H}, {43, 43, 43, 43, 43}},
        {201, {H, T, H}, {201, 201, 201, 201, 201}},
        {204, {H, T, H}, {204, 204, 204, 204, 204}},
        {301, {H, T, H}, {301, 301, 301, 301, 301}},
        {303, {H, T, H}, {303, 303, 303, 303, 303}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(fun::optionsFor(r.form), r.options) << "form " << r.form;
        // Tries all five preparations on each form, including those it shows no button for; these
        // must leave the form as it is. Column 0 belongs to picture 2, hence the subtraction.
        for (int picture = 2; picture <= 6; ++picture)
            EXPECT_EQ(fun::prepare(picture, r.form), r.after[static_cast<size_t>(picture - 2)])
                << "preparation " << picture << " of form " << r.form;
        // Every button a form shows leads somewhere new, or is the take.
        for (int shown : r.options)
            if (shown != T && shown != H) {
                // A shown preparation that changed nothing would be a dead button.
                EXPECT_NE(fun::prepare(shown, r.form), r.form) << "form " << r.form;
            }
        // Integer division finds the first form of a family: 23 / 10 * 10 + 1 is 21, and 303 / 100
        // * 100 + 1 is 301.
        EXPECT_EQ(fun::baseForm(r.form), r.form < 200 ? r.form / 10 * 10 + 1 : r.form / 100 * 100 + 1);
    }
}

TEST(FunStuffTables, SpeedScoreAndTexts) {
    // The rows sit on both sides of each step: 150 and 149, 120 and 119, 60 and 59, 20 and 19, 1
    // and 0. One tick left still scores 1 although its percentage is already 0.
    struct Case {
        int timefun, score, percent;
    } cases[] = {{180, 5, 100}, {150, 5, 83}, {149, 4, 82}, {120, 4, 66}, {119, 3, 66}, {60, 3, 33}, {59, 2, 32},
                 {36, 2, 20},   {20, 2, 11},  {19, 1, 10},  {9, 1, 5},    {1, 1, 0},    {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(fun::speedScore(c.timefun), c.score) << c.timefun;
        EXPECT_EQ(fun::speedPercent(c.timefun), c.percent) << c.timefun;
    }
    // The whole-number form is the rule's floor(timefun / 180 x 100) for every count.
    for (int t = 0; t <= 180; ++t) EXPECT_EQ(fun::speedPercent(t), static_cast<int>(std::floor(t / 180.0 * 100))) << t;
    for (auto [count, text] : {std::pair{180, "3:00"}, {179, "2:59"}, {61, "1:01"}, {59, "0:59"}, {0, "0:00"}})
        EXPECT_EQ(fun::clockText(count), text);
}

// An offset equal to a bound belongs to the next zone: 24.99 scores 5 and 25 scores 4. Both axes
// must fit, so the larger offset decides, and (10, -400) scores 0.
TEST(FunStuffTables, PlacementZonesHaveStrictBounds) {
    struct Case {
        double dx, dy;
        int score;
    } cases[] = {{0, 0, 5},  {24.99, -24.99, 5}, {25, 0, 4},  {0, -25, 4},    {49.5, 0, 4}, {50, 0, 3},  {-74, 74, 3},
                 {75, 0, 2}, {0, 99.9, 2},       {100, 3, 1}, {-124.9, 0, 1}, {125, 0, 0},  {0, 125, 0}, {10, -400, 0}};
    for (const Case& c : cases) EXPECT_EQ(fun::placementScore(c.dx, c.dy), c.score) << c.dx << ", " << c.dy;
}

TEST(FunStuffTables, LooksTakeTheMeanTwoWays) {
    // The score takes the nearest whole number, the text the whole part.
    EXPECT_EQ(fun::looksScore(5, 5, 4), 5);
    // The mean is 14 / 3, about 4.67. The score rounds it to 5, while the text keeps the whole
    // part, 4, at 20 percent a point.
    EXPECT_EQ(fun::looksPercent(5, 5, 4), 80);
    EXPECT_EQ(fun::looksScore(2, 2, 1), 2);
    // The same split lower down: 5 / 3 is about 1.67, so the score is 2 but the text says 20.
    EXPECT_EQ(fun::looksPercent(2, 2, 1), 20);
    EXPECT_EQ(fun::looksScore(0, 0, 1), 0);
    EXPECT_EQ(fun::looksScore(5, 5, 5), 5);
    EXPECT_EQ(fun::looksPercent(5, 5, 5), 100);
    // Halves go up and anything less goes down, so 3.5 gives 4 and 4.49 gives 4.
    for (auto [score, vertex] : {std::pair{3.5, 4}, {0.5, 1}, {2.0, 2}, {4.49, 4}, {0.0, 0}, {5.0, 5}})
        EXPECT_EQ(fun::vertexIndex(score), vertex) << score;
}

// ---------------------------------------------------------------- the deal

TEST(FunStuffDeal, DrawsInTheGameOrder) {
    std::vector<std::pair<int, int>> asked;
    const int answers[] = {7, 203, 302, 260, 270, 280, 290, 300, 310};
    size_t next = 0;
    fun::Deal d = fun::deal([&](int a, int b) {
        asked.emplace_back(a, b);
        return answers[next++];
    });
    // The order matters, because the same seed gives another deal if two draws change places. The
    // second part comes first, as an index from 0 to 11, then parts one and three, then the
    // positions.
    const std::vector<std::pair<int, int>> order = {{0, 11},    {201, 204}, {301, 303}, {250, 450}, {250, 450},
                                                    {250, 450}, {250, 450}, {250, 450}, {250, 450}};
    EXPECT_EQ(asked, order);
    EXPECT_EQ(d.tmp2, 23) << "entry 7 of the finished forms";
    EXPECT_EQ(d.tmp1, 203);
    EXPECT_EQ(d.tmp3, 302);
    // Positions are drawn in x, y pairs for each part: 260 and 270 go to the first, 280 and 290 to
    // the second.
    EXPECT_EQ(d.x, (std::array<double, 3>{260, 280, 300}));
    EXPECT_EQ(d.y, (std::array<double, 3>{270, 290, 310}));
}

TEST(FunStuffDeal, TheScreenDealsFromTheGameRandomAndLaysOutTheModel) {
    for (uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
        Game g(seed);
        g.run("start menu\n");
        // Seeded after the menu has started, so that nothing drawn before this point can shift the
        // deal.
        g.stage().seed(seed * 31);
        const fun::Deal expected = fun::deal([&](int a, int b) { return g.root().randomm(a, b); });
        // Going back to the same seed makes the screen repeat the draws just taken for the
        // expected deal. Any extra draw between here and the deal would break the comparison.
        g.stage().seed(seed * 31);
        g.root().callMC("funstuff_random");
        g.run("frames 1\n");
        DisplayObject* model = g.screen()->child("addran");
        ASSERT_EQ(model->children().size(), 4u) << "the plate's picture and the three parts";
        const int tmps[] = {expected.tmp1, expected.tmp2, expected.tmp3};
        for (size_t k = 0; k < 3; ++k) {
            // Child 0 is the plate's picture, so part k is found one place later.
            const DisplayObject& item = *model->children()[k + 1];
            EXPECT_EQ(item.name, fun::itemClass(tmps[k]));
            EXPECT_EQ(item.x, expected.x[k]);
            EXPECT_EQ(item.y, expected.y[k]);
        }
        EXPECT_EQ(g.run("print field tmp1\nprint field tmp2\nprint field tmp3\n"),
                  "field.tmp1 " + std::to_string(expected.tmp1) + "\nfield.tmp2 " + std::to_string(expected.tmp2) +
                      "\nfield.tmp3 " + std::to_string(expected.tmp3) + "\n");
        // Slot 2 starts on the raw form of the second part; slots 1 and 3 on their parts.
        const int raw = fun::baseForm(expected.tmp2);
        // Each finished form must lead back to the raw form of one of the five families.
        EXPECT_TRUE(raw == 1 || raw == 11 || raw == 21 || raw == 31 || raw == 41);
        EXPECT_EQ(g.run("print child funblock1.ingre frame\nprint child funblock2.ingre frame\n"
                        "print child funblock3.ingre frame\n"),
                  "funblock1.ingre.frame " + std::to_string(expected.tmp1) + "\nfunblock2.ingre.frame " +
                      std::to_string(raw) + "\nfunblock3.ingre.frame " + std::to_string(expected.tmp3) + "\n");
    }
}

TEST(FunStuffStart, FieldsMusicAndTheWaysIn) {
    FunPlay f;
    EXPECT_EQ(f.g.run("print field timefun\nprint field qualscore\nprint field ondrag\nprint field AArea1\n"
                      "print field AArea5\nprint field sc2\nprint sounds\n"),
              "field.timefun 180\nfield.qualscore 5\nfield.ondrag 0\nfield.AArea1 25\nfield.AArea5 125\n"
              "field.sc2 0\nsound bg funstuff_sound.mp3\n");
    // Slot 3 holds a part that needs no preparation, so both outer buttons are hidden and the take
    // in the middle remains.
    EXPECT_EQ(f.g.run("print child funblock3.op1 visible\nprint child funblock3.op3 visible\n"),
              "funblock3.op1.visible false\nfunblock3.op3.visible false\n");

    // The same screen is reached from the main menu at once, and from the style choice after its
    // input delay.
    Game menu;
    menu.run("start menu\nmoveto btfun\nclick\nframes 1\n");
    EXPECT_EQ(menu.ask("print screen"), "screen funstuff_random 1");
    Game style;
    style.run("start choose_style\nwait 500\nmoveto hitfun\nclick\nframes 1\n");
    EXPECT_EQ(style.ask("print screen"), "screen funstuff_random 1");
}

// ---------------------------------------------------------------- the clock

TEST(FunStuffClock, ShowsTheCountBeforeEachTickAndStopsAtZero) {
    FunPlay f;
    EXPECT_EQ(f.text("timer"), "timer.text 3:00");
    f.g.run("wait 800\n");
    // A tick lasts 800 ms. It writes the count first and lowers it afterwards, so after one tick
    // the text still says 3:00 while the field is 179.
    EXPECT_EQ(f.g.run("print child timer text\nprint field timefun\n"), "timer.text 3:00\nfield.timefun 179\n");
    f.g.run("wait 800\n");
    EXPECT_EQ(f.text("timer"), "timer.text 2:59");
    // Two ticks have passed already; 178 more make 180, which brings the field to 0 with 0:01 on
    // show.
    f.g.run("wait " + std::to_string(800 * 178) + "\n");
    EXPECT_EQ(f.g.run("print child timer text\nprint field timefun\n"), "timer.text 0:01\nfield.timefun 0\n");
    // One last tick writes 0:00 and then removes the timer, as the handler count shows.
    f.g.run("wait 800\n");
    EXPECT_EQ(f.g.run("print child timer text\nprint handlers\n"),
              "timer.text 0:00\nhandlers frame=0 timers=0 keys=0\n");
    // Play goes on: taking and done still work, and speed reads 0.
    f.take(1);
    EXPECT_EQ(f.field("ondrag"), 1);
    f.done();
    EXPECT_EQ(f.g.run("print screen\nprint field timescore\nprint child txtspeed text\n"),
              "screen funstuff_random 3\nfield.timescore 0\ntxtspeed.text 0\n");
}

// ---------------------------------------------------------------- slots

TEST(FunStuffSlots, OpeningOneClosesTheOtherAndAnOpenSlotIgnoresReleases) {
    FunPlay f;
    f.open(1);
    EXPECT_EQ(f.g.ask("print child funblock1 frame"), "funblock1.frame 10");
    // A click on the slot that is already open must neither close it nor set it running again.
    f.g.run("moveto funblock1\nclick\nframes 1\n");
    EXPECT_EQ(f.g.run("print child funblock1 frame\nprint child funblock1 playing\n"),
              "funblock1.frame 10\nfunblock1.playing false\n");
    // Opening slot 2 sends slot 1 on past its stop at frame 10. After twelve more frames slot 1 is
    // back at frame 1 and slot 2 waits at its own stop.
    f.g.run("moveto funblock2\nclick\nframes 1\n");
    EXPECT_EQ(f.g.ask("print child funblock1 frame"), "funblock1.frame 11") << "slot 1 runs into its closing";
    f.g.run("frames 12\n");
    EXPECT_EQ(f.g.run("print child funblock1 frame\nprint child funblock2 frame\n"),
              "funblock1.frame 1\nfunblock2.frame 10\n");
}

TEST(FunStuffSlots, OptionsWorkOnlyWhileTheSlotStandsOpen) {
    FunPlay f;
    const int raw = f.form(2);
    // Pressing where an option will pop out, while the slot is shut, only opens it.
    f.g.run("moveto funblock2.op2\nclick\nframes 2\n");
    EXPECT_EQ(f.form(2), raw);
    EXPECT_EQ(f.field("ondrag"), 0);
    // The pointer still lies where the option is coming out, but the slot has not reached its open
    // frame, so the click must have no effect.
    f.g.run("click\n");  // still opening
    EXPECT_EQ(f.form(2), raw);
    EXPECT_EQ(f.field("ondrag"), 0);
    f.g.run("frames 10\nclick\nframes 1\n");
    // What the middle button does depends on the deal. In family 21 it is the take, which sets
    // ondrag; in the other families it is a preparation, which changes the form.
    EXPECT_TRUE(f.form(2) != raw || f.field("ondrag") == 1) << "the open slot's option acted";
    EXPECT_EQ(f.g.ask("print child funblock2 frame"), "funblock2.frame 11") << "and it closes";
    // The press on the option never stops the slot's own shrink: shut, it shows
    // "Tap to open" with no option drawn over it.
    f.g.run("frames 12\n");
    EXPECT_EQ(
        f.g.run("print child funblock2 frame\nprint child funblock2.op2 scaleX\nprint child funblock2.op2 alpha\n"),
        "funblock2.frame 1\nfunblock2.op2.scaleX 0.01\nfunblock2.op2.alpha 0\n");
}

TEST(FunStuffSlots, EachFinishedFormIsReachedByItsPreparations) {
    // Over enough deals every family turns up; each is prepared along its recipe.
    std::map<int, bool> seen;
    // Goes through the seeds until all twelve finished forms have been dealt. The upper limit
    // keeps the loop finite, and the count after it reports a form that didn't turn up.
    for (uint64_t seed = 1; seen.size() < 12 && seed < 400; ++seed) {
        FunPlay f(seed);
        const int target = f.tmp(2);
        // A finished form dealt again under a later seed is not played a second time.
        if (seen.count(target)) continue;
        seen[target] = true;
        f.prepare(target);
        EXPECT_EQ(f.form(2), target) << "recipe for " << target;
        // Form 2 still shows the take first and frying second, so the check for a lone middle
        // button doesn't apply.
        if (target == 2) continue;  // sliced banana can still be fried
        f.open(2);
        EXPECT_EQ(f.g.run("print child funblock2.op1 visible\nprint child funblock2.op2.optionitem_mc frame\n"
                          "print child funblock2.op3 visible\n"),
                  "funblock2.op1.visible false\nfunblock2.op2.optionitem_mc.frame 1\nfunblock2.op3.visible false\n")
            << "a finished form offers only the take";
    }
    EXPECT_EQ(seen.size(), 12u);
}

TEST(FunStuffSlots, TwentyOneShowsTheTakeInTheMiddle) {
    for (uint64_t seed = 1; seed < 400; ++seed) {
        FunPlay f(seed);
        // Family 21 is the raw form with slicing first and the take second, so seeds are skipped
        // until it is dealt.
        if (fun::baseForm(f.tmp(2)) != 21) continue;
        f.open(2);
        EXPECT_EQ(
            f.g.run("print child funblock2.op1.optionitem_mc frame\nprint child funblock2.op2.optionitem_mc frame\n"
                    "print child funblock2.op3.optionitem_mc frame\n"),
            "funblock2.op1.optionitem_mc.frame 2\nfunblock2.op2.optionitem_mc.frame 1\n"
            "funblock2.op3.optionitem_mc.frame 5\n");
        return;
    }
    // Reached only when no seed gave the family; without this the test would pass having checked
    // nothing.
    FAIL() << "no deal with family 21";
}

// ---------------------------------------------------------------- the hand

TEST(FunStuffHand, TakeFollowsThePointerAndASecondTakeReplacesIt) {
    FunPlay f;
    f.take(3);
    EXPECT_EQ(f.g.run("print field ondrag\nprint field nowobj\nprint field curobj\n"),
              "field.ondrag 1\nfield.nowobj 3\nfield.curobj " + std::to_string(f.tmp(3)) + "\n");
    // A move without a press must carry the item along, since the hand holds it until a click.
    f.g.run("move 600 330\n");
    // The newest child is the item in hand. This plain pointer must not be used after the next
    // take, which discards the item.
    DisplayObject* held = f.g.screen()->child("loadfun")->children().back().get();
    EXPECT_EQ(held->x, 600);
    EXPECT_EQ(held->y, 330);
    f.take(1);
    ASSERT_EQ(f.onPlate(), 1u) << "the item in hand was discarded";
    EXPECT_EQ(f.g.screen()->child("loadfun")->children().back()->name, fun::itemClass(f.tmp(1)));
    EXPECT_EQ(f.field("nowobj"), 1);
    // The raw ingredient can be taken too; it belongs to slot 2.
    f.take(2);
    // nowobj is the slot the item came from, while curobj is its form. Here the form is the raw
    // one, as nothing was prepared.
    EXPECT_EQ(f.field("nowobj"), 2);
    EXPECT_EQ(f.field("curobj"), fun::baseForm(f.tmp(2)));
}

TEST(FunStuffHand, AClickDropsItOnceAndPopsIt) {
    FunPlay f;
    EXPECT_EQ(f.g.ask("print child hintdrop visible"), "hintdrop.visible false");
    f.take(1);
    EXPECT_EQ(f.g.ask("print child hintdrop visible"), "hintdrop.visible true") << "says where to put it";
    // Ten pixels off on both axes stays inside the smallest zone of 25, so the part still scores
    // 5.
    f.dropOnSpot(1, 10, -10);
    EXPECT_EQ(f.g.ask("print child hintdrop visible"), "hintdrop.visible false");
    EXPECT_EQ(f.field("ondrag"), 0);
    EXPECT_EQ(f.field("sc1"), 5);
    DisplayObject* item = f.g.screen()->child("loadfun")->children().back().get();
    EXPECT_GT(item->scaleX, 1.5) << "the drop pops the item from twice its size";
    // Thirty frames let the pop run out, and the pointer moves away meanwhile to show that the
    // item no longer follows it.
    f.g.run("move 400 300\nframes 30\n");
    EXPECT_EQ(item->scaleX, 1);
    EXPECT_EQ(item->x, f.spot(1).x + 268 + 10) << "it stays where it was dropped";
    // A click on an item already on the plate does nothing.
    f.g.run("move " + formatNumber(item->x) + " " + formatNumber(item->y) + "\nclick\n");
    // If this click counted as another drop, the order would be judged again and the score would
    // fall.
    EXPECT_EQ(f.field("qualscore"), 5);
    EXPECT_EQ(f.field("sc1"), 5);
}

TEST(FunStuffHand, AFingerTapsTheSlotTheOptionAndThePlate) {
    FunPlay f;
    // Sends a finger's begin and end at the same point with no mouse move before them, so nothing
    // may depend on the pointer having been there already.
    auto tap = [&](double x, double y) {
        const std::string at = formatNumber(x) + " " + formatNumber(y);
        f.g.run("touch begin 1 " + at + "\ntouch end 1 " + at + "\nframes 1\n");
    };
    tap(960, 520);  // slot 3
    // Together with the frame inside tap this makes twelve, the same time open() allows.
    f.g.run("frames 11\n");
    tap(1090, 520);  // its take, in the middle
    EXPECT_EQ(f.field("ondrag"), 1);
    const Vec2 at = f.spot(3);
    // The finger lands 30 px right and 10 px above the spot, which is past 25 but under 50, hence
    // 4. Quality falls by 1.5 because part 3 was dropped first.
    tap(at.x + 268 + 30, at.y - 10);  // the item jumps to the finger and drops there
    EXPECT_EQ(f.g.run("print field ondrag\nprint field sc3\nprint field qualscore\n"),
              "field.ondrag 0\nfield.sc3 4\nfield.qualscore 3.5\n");
}

TEST(FunStuffHand, PlacementUsesTheShiftAndTheNewestDropOfAPart) {
    FunPlay f;
    f.take(3);
    f.dropOnSpot(3, 25, 0);
    EXPECT_EQ(f.field("sc3"), 4) << "exactly 25 px off is outside the smallest zone";
    f.take(3);
    f.dropOnSpot(3, 0, 0);
    EXPECT_EQ(f.field("sc3"), 5);
    f.take(3);
    // 124 px is beyond 100 but still under 125, so the widest zone gives 1.
    f.dropOnSpot(3, -124, 60);
    EXPECT_EQ(f.field("sc3"), 1) << "the newest drop replaces the score";
    f.take(3);
    // Without the shift the drop lies 268 px to the left of the right place, outside even the
    // widest zone.
    Vec2 at = f.spot(3);
    f.dropAt(at.x, at.y);
    EXPECT_EQ(f.field("sc3"), 0) << "the model's own spot, unshifted, lies 268 px off";
    // The zones are the screen's AArea fields.
    f.g.run("set field AArea5 300\n");
    f.take(3);
    f.dropOnSpot(3, 0, -200);
    EXPECT_EQ(f.field("sc3"), 1);
}

// ---------------------------------------------------------------- done and the scores

TEST(FunStuffDone, APerfectDishWithinThirtyTicks) {
    FunPlay f;
    for (int k = 1; k <= 3; ++k) f.takeAndPlace(k);
    const int left = f.field("timefun");
    // The graph check below expects a speed of 5, which needs at least 150 ticks left.
    ASSERT_GE(left, 150);
    f.done();
    EXPECT_EQ(
        f.g.run("print screen\nprint child txtpercent text\nprint child txtqual text\nprint child txtspeed text\n"),
        "screen funstuff_random 3\ntxtpercent.text 100\ntxtqual.text 100\ntxtspeed.text " +
            std::to_string(left * 100 / 180) + "\n");
    EXPECT_EQ(f.g.run("print child ggg vertexQuality\nprint child ggg vertexSpeed\nprint child ggg vertexLooks\n"),
              "ggg.vertexQuality 5\nggg.vertexSpeed 5\nggg.vertexLooks 5\n");
}

TEST(FunStuffDone, PreparingTakesTimeAndTheClockFreezesAtDone) {
    FunPlay f;
    f.takeAndPlace(1);
    // At 800 ms a tick, 24000 ms take 30 off the clock.
    f.g.run("wait 24000\n");  // 30 ticks
    f.takeAndPlace(2);
    f.takeAndPlace(3);
    const int left = f.field("timefun");
    f.done();
    // Five ticks would pass in this time if the clock were still running.
    f.g.run("wait 4000\n");
    EXPECT_EQ(f.field("timefun"), left);
    EXPECT_EQ(f.text("txtspeed"), "txtspeed.text " + std::to_string(left * 100 / 180));
    EXPECT_EQ(f.text("txtqual"), "txtqual.text 100");
    EXPECT_EQ(f.g.ask("print handlers"), "handlers frame=0 timers=0 keys=0");
}

TEST(FunStuffDone, OutOfOrderCostsForEachItem) {
    FunPlay f;
    f.takeAndPlace(3);
    f.takeAndPlace(1);
    f.takeAndPlace(2);
    // Each of the three drops is out of its turn and costs 1.5: 5 - 3 * 1.5 = 0.5, which is shown
    // as 10 percent.
    EXPECT_EQ(f.number("print field qualscore"), 0.5);
    f.done();
    EXPECT_EQ(f.text("txtqual"), "txtqual.text 10");
    EXPECT_EQ(f.text("txtpercent"), "txtpercent.text 100") << "each placed on its own spot";
    EXPECT_EQ(f.g.ask("print child ggg vertexQuality"), "ggg.vertexQuality 1") << "0.5 rounds up";
}

TEST(FunStuffDone, AnotherFinishedFormCostsEvenInItsPlace) {
    FunPlay f;
    const int model = f.tmp(2);
    // Looks for a different finished form of the same family, because slot 2 can reach no other
    // family. If there are several, the last in kCanEat is taken.
    int other = 0;
    for (int e : fun::kCanEat)
        if (fun::baseForm(e) == fun::baseForm(model) && e != model) other = e;
    ASSERT_NE(other, 0);
    f.takeAndPlace(1);
    f.prepare(other);
    f.take(2);
    f.dropOnSpot(2);
    f.takeAndPlace(3);
    EXPECT_EQ(f.field("sc2"), 5) << "looks judge only the spot";
    f.done();
    // One wrong form costs the same 1.5 as a wrong order: 3.5 out of 5 is 70 percent.
    EXPECT_EQ(f.text("txtqual"), "txtqual.text 70");
    EXPECT_EQ(f.g.ask("print child ggg vertexQuality"), "ggg.vertexQuality 4") << "3.5 rounds up";
}

TEST(FunStuffDone, EmptyPlate) {
    // No tick has passed, so speed is still full, while quality drops from its starting 5 to 0
    // because the plate doesn't hold three items.
    FunPlay f;
    f.done();
    EXPECT_EQ(f.g.run("print child txtpercent text\nprint child txtqual text\nprint child txtspeed text\n"
                      "print child ggg vertexQuality\nprint child ggg vertexLooks\nprint child ggg drawn\n"),
              "txtpercent.text 0\ntxtqual.text 0\ntxtspeed.text 100\nggg.vertexQuality 0\nggg.vertexLooks 0\n"
              "ggg.drawn 1\n");
}

TEST(FunStuffDone, FourItemsMeanNoQuality) {
    FunPlay f;
    for (int k = 1; k <= 3; ++k) f.takeAndPlace(k);
    f.take(3);
    f.dropOnSpot(3);
    EXPECT_EQ(f.number("print field qualscore"), 3.5) << "the fourth drop is out of order";
    f.done();
    // Done wants exactly three items, so the 3.5 left after the fourth drop is replaced by 0.
    // Looks stay at 100, since the second copy of part 3 was placed just as well.
    EXPECT_EQ(f.text("txtqual"), "txtqual.text 0");
    EXPECT_EQ(f.text("txtpercent"), "txtpercent.text 100");
}

TEST(FunStuffDone, TheItemInHandCountsButIsNeverJudged) {
    FunPlay f;
    f.takeAndPlace(1);
    f.takeAndPlace(2);
    f.take(3);
    // Brings the third item over its exact spot without clicking, so that only the missing drop
    // keeps it from scoring.
    f.g.run("move " + formatNumber(f.spot(3).x + 268) + " " + formatNumber(f.spot(3).y) + "\n");
    ASSERT_EQ(f.onPlate(), 3u);
    // The shared reference keeps the plate alive after the screen has moved on to its result, so
    // it can still be looked at.
    auto plate = f.g.screen()->child("loadfun")->shared_from_this();
    f.done();
    EXPECT_TRUE(plate->children().empty()) << "done empties the plate";
    // Three items are on the plate, so quality stays 5. Looks take 5, 5 and 0, a mean of about
    // 3.33, whose whole part 3 gives 60 percent.
    EXPECT_EQ(
        f.g.run("print field qualscore\nprint field sc3\nprint child txtqual text\nprint child txtpercent text\n"),
        "field.qualscore 5\nfield.sc3 0\ntxtqual.text 100\ntxtpercent.text 60\n");
    f.g.run("move 300 300\nframes 2\n");
    EXPECT_EQ(f.g.ask("print screen"), "screen funstuff_random 3") << "nothing is left following the pointer";
}

TEST(FunStuffDone, OptionsAreUnwired) {
    FunPlay f;
    // Holds the slot itself, because its buttons are checked after done has changed the frame.
    auto block = f.g.screen()->child("funblock2")->shared_from_this();
    f.done();
    for (int b = 1; b <= 3; ++b) EXPECT_FALSE(block->child("op" + std::to_string(b))->listens()) << "op" << b;
}

// ---------------------------------------------------------------- the graph

TEST(FunStuffGraph, VerticesByScoreWithHalvesUpAndNothingErased) {
    Game g;
    g.run("start menu\n");
    auto graph = std::dynamic_pointer_cast<fun::Graph>(g.stage().create("graph_169"));
    ASSERT_TRUE(graph);
    graph->graphh(3.5, 0.5, 2.4);
    // The second call must add its triangle beside the first; the six children counted next prove
    // that nothing was removed.
    graph->graphh(5, 0, 4.5);
    ASSERT_EQ(graph->children().size(), 2u + 4u) << "the axes, three labels and two triangles";
    // The triangles are the last two children, in the order they were drawn, so 0 is the first
    // call and 1 the second.
    auto triangleOf = [&](size_t i) {
        auto* shape = dynamic_cast<Clip*>(graph->children()[graph->children().size() - 2 + i].get());
        EXPECT_TRUE(shape && shape->triangles().size() == 1);
        return shape->triangles().front();
    };
    // The corners follow the arguments: quality, speed, looks. The scores 3.5, 0.5 and 2.4 become
    // vertices 4, 1 and 2.
    const Triangle first = triangleOf(0);
    EXPECT_EQ(first.p[0].x, 154.8);  // quality 4
    EXPECT_EQ(first.p[0].y, 26.8);
    EXPECT_EQ(first.p[1].x, 105.6);  // speed 1
    EXPECT_EQ(first.p[1].y, 186.05);
    EXPECT_EQ(first.p[2].x, 232.75);  // looks 2
    EXPECT_EQ(first.p[2].y, 196.2);
    EXPECT_EQ(first.color.a, 128) << "half opacity";
    const Triangle second = triangleOf(1);
    EXPECT_EQ(second.p[0].y, -1.7);
    EXPECT_EQ(second.p[1].x, 126.25);
    EXPECT_EQ(second.p[2].x, 305.3) << "looks 4.5 rounds up to 5";
}

// ---------------------------------------------------------------- back

TEST(FunStuffBack, DuringPlayClearsThePlateAndStopsTheClock) {
    FunPlay f;
    f.takeAndPlace(1);
    // Leaves with one item placed and one in hand, so both kinds have to be cleared.
    f.take(3);
    auto plate = f.g.screen()->child("loadfun")->shared_from_this();
    f.g.run("print sounds\nmoveto btback\nclick\nframes 1\n");
    EXPECT_TRUE(plate->children().empty());
    EXPECT_EQ(f.g.run("print screen\nprint handlers\nprint sounds\n"),
              "screen menu 1\nhandlers frame=0 timers=0 keys=0\nsound bg menu_sound.mp3\n");
}

TEST(FunStuffBack, FromTheResult) {
    FunPlay f;
    f.done();
    // The result has a back button of its own, btback2, in place of the btback used during play.
    f.g.run("print sounds\nmoveto btback2\nclick\nframes 1\n");
    EXPECT_EQ(f.g.run("print screen\nprint handlers\nprint sounds\n"),
              "screen menu 1\nhandlers frame=0 timers=0 keys=0\nsound bg menu_sound.mp3\n");
}

// The bundled demo copies the first deal with the mouse: every part on its
// spot, in order, the banana sliced and fried.
TEST(FunStuffDemo, CopiesTheFirstDealToAFullScore) {
    const std::string demo = gk::test::bundledDemo("funstuff_random");
    // Stops here if the script is missing, since an empty one would give confusing failures
    // further down.
    ASSERT_FALSE(demo.empty()) << "the demo script is bundled with the assets";
    Game g;
    g.run(demo);
    EXPECT_EQ(g.run("print screen\nprint child txtpercent text\nprint child txtqual text\nprint handlers\n"),
              "screen funstuff_random 3\ntxtpercent.text 100\ntxtqual.text 100\nhandlers frame=0 timers=0 keys=0\n");
}

// A seeded monkey: taps, drags and fingers aimed at the slots, options,
// plates and buttons, with time in between, over many deals. Whatever it
// does, the screen keeps its rules and nothing is left behind (run it under
// the sanitizers too).
TEST(FunStuffMonkey, RandomPlayKeepsTheRules) {
    // Three of these rows follow one pattern: x 960 is the slot and 996, 1090 and 1184 are where
    // its options come out, at heights 200, 360 and 520 for slots 1 to 3.
    const Vec2 targets[] = {{960, 200},  {996, 200},  {1090, 200}, {1184, 200}, {960, 360},  {996, 360},
                            {1090, 360}, {1184, 360}, {960, 520},  {996, 520},  {1090, 520}, {1184, 520},
                            {618, 350},  {520, 260},  {700, 440},  {200, 350},  {618, 644},  {72, 64}};
    int results = 0, backs = 0, takes = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        Game g(seed);
        g.run("start funstuff_random\n");
        bool held = false, scored = false;
        std::mt19937 rng(static_cast<unsigned>(seed));
        // Gives a number from 0 to n - 1. The generator is seeded from the loop, so a failing run
        // can be repeated.
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 1000; ++step) {
            const Vec2 t = targets[pick(std::size(targets))];
            // Shifts the aim by up to 20 px each way, so that edges and near misses are tried too.
            const std::string at = formatNumber(t.x + pick(41) - 20) + " " + formatNumber(t.y + pick(41) - 20);
            // Four of the six outcomes are input; the other two let 1 to 12 frames pass, which
            // gives slots time to open and close.
            switch (pick(6)) {
                case 0:
                    g.run("move " + at + "\nclick\n");
                    break;
                case 1:
                    g.run("move " + at + "\ndown\nframes 2\nmove " + formatNumber(t.x) + " " + formatNumber(t.y + 60) +
                          "\nup\n");
                    break;
                case 2:
                    g.run("touch begin 0 " + at + "\nframes 1\ntouch end 0 " + at + "\n");
                    break;
                case 3:
                    g.run("move " + at + "\n");
                    break;
                default:
                    g.run("frames " + std::to_string(1 + pick(12)) + "\n");
                    break;
            }
            // Asked for again at each step, because the last action may have replaced the screen.
            Clip* screen = g.screen();
            ASSERT_TRUE(screen);
            if (screen->className() != "funstuff_random") {
                // The menu is the one other place the monkey may end up. It must have left no
                // handlers behind, and the next round starts from a new deal.
                ASSERT_EQ(screen->className(), "menu");
                EXPECT_EQ(g.ask("print handlers"), "handlers frame=0 timers=0 keys=0");
                g.run("start funstuff_random\n");
                ++backs;
                scored = held = false;
                continue;
            }
            // Counts a result on the first step that finds it, not on each step spent there.
            if (screen->currentFrame() == 3 && !scored) ++results;
            scored = screen->currentFrame() == 3;
            const double q = f_number(g, "qualscore");
            EXPECT_LE(q, 5);
            // Each fault costs 1.5, so the values run 5, 3.5, 2, 0.5 and on below zero. They are
            // all exact halves, which makes the comparison with 0 exact.
            EXPECT_TRUE(q == 0 || std::fmod(5 - q, 1.5) == 0) << q;  // 0: done found no three items
            for (const char* sc : {"sc1", "sc2", "sc3"}) {
                const double v = f_number(g, sc);
                EXPECT_TRUE(v >= 0 && v <= 5) << sc << " " << v;
            }
            // Looked at during play alone, since done empties the plate even with an item in hand.
            if (screen->currentFrame() == 1 && f_number(g, "ondrag") == 1) {
                EXPECT_FALSE(screen->child("loadfun")->children().empty());
                // Counts the change from an empty hand to a full one, so a take that replaces a
                // held item adds nothing.
                if (!held) ++takes;
                held = true;
            } else {
                held = false;
            }
        }
    }
    // The monkey got about: it took items, reached results and went back.
    EXPECT_GT(takes, 20);
    EXPECT_GT(results, 3);
    EXPECT_GT(backs, 3);
}
