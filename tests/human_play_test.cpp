// The game played by human hands: a player who acts on what they saw a
// quarter of a second ago, a little off each time, finishes every heat step
// of every dish with every cook, scores in the versus boiling, and cooks
// every dish by touch alone; and the faults such a player met stay mended.
#include "dish_play.hpp"
#include "harness.hpp"
#include "human_cook.hpp"
#include "human_hands.hpp"

using namespace gk;
using gk::test::Game;
using gk::test::HeatFinger;

namespace {

struct HeatStepAt {
    const char* dish;
    int frame;
};
constexpr HeatStepAt kHeatSteps[] = {
    {"game_takrai", 3}, {"game_matoom", 4}, {"game_baitoey", 3}, {"game_masman", 4}, {"game_kanomtom", 13}};

// Plays the heat step in front of it; the frames until the dish moves on, or -1.
int heatByHand(Game& g, uint32_t seed, double reactionMs, int maxFrames) {
    Clip* dish = g.screen();
    const int frame = dish->currentFrame();
    HeatFinger finger(seed, "t", 0, reactionMs);
    for (int n = 1; n <= maxFrames; ++n) {
        g.run(finger.play(*dish) + "frames 1\n");
        if (g.screen() != dish || dish->currentFrame() != frame) {
            g.run(finger.lift());
            return n;
        }
    }
    return -1;
}

}  // namespace

// Reaching the band takes under two seconds and the dwell one: four seconds
// leave a late player two or three tries. A slower hand (300 ms) finishes too.
TEST(HumanPlay, EveryHeatStepWithEveryCook) {
    for (const HeatStepAt& h : kHeatSteps)
        for (int cook = 1; cook <= 3; ++cook)
            for (double reaction : {250.0, 300.0})
                for (uint32_t seed : {1u, 2u, 3u, 4u}) {
                    Game g(seed);
                    g.run("set root charSelect " + std::to_string(cook) + "\nstart " + h.dish + "\nframes 1\n");
                    g.screen()->gotoAndStop(h.frame);
                    g.run("frames 1\n");
                    const int frames = heatByHand(g, seed, reaction, 900);
                    const std::string where = std::string(h.dish) + " cook " + std::to_string(cook) + " reaction " +
                                              std::to_string(static_cast<int>(reaction)) + " seed " +
                                              std::to_string(seed);
                    EXPECT_GT(frames, 0) << where << ": never finished";
                    EXPECT_LE(frames, 4 * kFrameRate) << where;
                }
}

// Both players boil at once, each by their own finger, to a target of five
// (and each alone): a point takes the climb and two seconds in the band, and
// after each one the finger lifts when the hint says so and presses again.
TEST(HumanPlay, VersusBoilingForBothPlayers) {
    for (uint32_t seed : {1u, 2u, 3u})
        for (int alone : {0, 1, 2}) {
            Game g(seed);
            g.run(
                "start vsMode\nframes 1\nmoveto btnext1\nclick\nset field numvar 5\nmoveto btstart\nclick\nframes "
                "51\n");
            ASSERT_EQ(g.ask("print screen"), "screen vsMode 54");
            HeatFinger one(seed, "oven", 1), two(seed + 100, "oven2", 2);
            Clip* vs = g.screen();
            int n = 0;
            for (; n < 60 * kFrameRate && vs->currentFrame() == 54; ++n)
                g.run((alone != 2 ? one.play(*vs) : "") + (alone != 1 ? two.play(*vs) : "") + "frames 1\n");
            const std::string where =
                "seed " + std::to_string(seed) + (alone ? " player " + std::to_string(alone) + " alone" : " both");
            ASSERT_EQ(g.ask("print screen"), "screen vsMode 55") << where << ": nobody reached five";
            const double num = dish::numberOf(vs, "num").value_or(0), num2 = dish::numberOf(vs, "num2").value_or(0);
            EXPECT_EQ(alone == 1 ? num : alone == 2 ? num2 : std::max(num, num2), 5) << where;
            // A point is the climb (2.3 s), two seconds in the band and a lift: five in 30 s.
            EXPECT_LE(n, 30 * kFrameRate) << where;
        }
}

// ---------------------------------------------------------------- stirring

namespace {

struct StirStepAt {
    const char* dish;
    int frame;
    const char* control;
};
constexpr StirStepAt kLadleSteps[] = {{"game_matoom", 1, "stirr"},   {"game_masman", 11, "stirr2"},
                                      {"game_sarim", 5, "stirr2"},   {"game_sarim", 7, "stirr"},
                                      {"game_kanomtom", 4, "stirr"}, {"game_kanomtom", 7, "stirr2"}};

// The middle of a stirring control's four guide lines, on the stage.
Vec2 middleOfLines(Clip& screen, const std::string& control) {
    Vec2 sum{0, 0};
    for (int i = 1; i <= 4; ++i) {
        const Rect r = screen.find(control + ".line" + std::to_string(i))->boundsIn(nullptr);
        sum.x += (r.x + r.w / 2) / 4;
        sum.y += (r.y + r.h / 2) / 4;
    }
    return sum;
}

}  // namespace

// Small circles by a finger, lifted on an arm of the lines once the count is
// made: the step ends although the finger left the ladle on a line.
TEST(HumanPlay, StirringEndsWhenTheFingerLiftsOnALine) {
    for (const StirStepAt& s : kLadleSteps) {
        SCOPED_TRACE(std::string(s.dish) + " frame " + std::to_string(s.frame));
        Game g;
        g.run(std::string("start ") + s.dish + "\nframes 1\n");
        Clip* dish = g.screen();
        dish->gotoAndStop(s.frame);
        g.run("frames 1\n");
        const Vec2 c = middleOfLines(*dish, s.control);
        const Rect arm = dish->find(std::string(s.control) + ".line1")->boundsIn(nullptr);
        const std::string onArm = formatNumber(arm.x + arm.w / 2) + " " + formatNumber(arm.y + arm.h / 2);
        g.run("touch begin 1 " + onArm + "\nframes 1\n");
        auto* ctl = dynamic_cast<StirControl*>(dish->find(s.control));
        ASSERT_TRUE(ctl);
        const double need = requiredCircles(ctl->base);
        for (int turn = 0; turn < 40 && ctl->counter < need && dish->currentFrame() == s.frame; ++turn)
            for (int i = 0; i < 12; ++i) {
                const double a = i * 3.14159265358979 / 6;
                g.run("touch move 1 " + formatNumber(c.x + 55 * std::sin(a)) + " " +
                      formatNumber(c.y - 55 * std::cos(a)) + "\nframes 1\n");
            }
        ASSERT_EQ(dish->currentFrame(), s.frame) << "the step ended while the finger still stirred";
        // Lift on the first line's arm.
        g.run("touch move 1 " + onArm + "\nframes 1\ntouch end 1 " + onArm + "\n");
        bool moved = false;
        for (int f = 0; f < 15 && !moved; ++f) {
            g.run("frames 1\n");
            moved = dish->currentFrame() != s.frame;
        }
        EXPECT_TRUE(moved) << "still " << g.ask("print child tally.count text");
    }
}

// ---------------------------------------------------------------- keys

// The steps whose first key puts the tool away take no menu key for it: Tab,
// Shift and the arrows leave the knife or ladle out and the gesture counting.
TEST(HumanPlay, MenuKeysLeaveTheToolOut) {
    struct Row {
        const char* dish;
        int frame;
        const char* tool;
        const char* control;  // a slicing control, whose stroke must still count
    };
    const Row rows[] = {{"game_somtum", 1, "knife1", "slide2"},
                        {"game_mamuang", 5, "knife", "slide"},
                        {"game_mamuang", 6, "knife2", "slide2"},
                        {"game_sarim", 7, "talil", nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.dish) + " frame " + std::to_string(r.frame));
        Game g;
        g.run(std::string("start ") + r.dish + "\nframes 1\n");
        Clip* dish = g.screen();
        if (r.frame != 1) dish->gotoAndStop(r.frame);
        g.run("frames 1\nmove 640 360\nframes 1\n");
        ASSERT_EQ(dish->currentFrame(), r.frame);
        g.run("key 9\nkey 16\nkey 37\nkey 38\nkey 39\nkey 40\nframes 1\n");
        EXPECT_EQ(g.ask(std::string("print child ") + r.tool + " visible"), std::string(r.tool) + ".visible true");
        if (!r.control) continue;
        auto* ctl = dynamic_cast<SlideControl*>(dish->find(r.control));
        ASSERT_TRUE(ctl);
        const Rect l1 = dish->find(std::string(r.control) + "." + ctl->member.lines[0])->boundsIn(nullptr);
        const Rect l3 = dish->find(std::string(r.control) + "." + ctl->member.lines[2])->boundsIn(nullptr);
        // A stroke from beyond the first line to beyond the third, through their middles.
        const Vec2 a{l1.x + l1.w / 2, l1.y + l1.h / 2}, b{l3.x + l3.w / 2, l3.y + l3.h / 2};
        const Vec2 from{a.x + (a.x - b.x) * 0.3, a.y + (a.y - b.y) * 0.3},
            to{b.x + (b.x - a.x) * 0.3, b.y + (b.y - a.y) * 0.3};
        g.run("move " + formatNumber(from.x) + " " + formatNumber(from.y) + "\nframes 1\n");
        const double before = ctl->counter;
        g.run("move " + formatNumber(to.x) + " " + formatNumber(to.y) + "\nframes 1\n");
        EXPECT_EQ(ctl->counter, before + 1) << "a stroke after the menu keys counts";
    }
}

// ---------------------------------------------------------------- pours

namespace {

struct PourAt {
    const char* dish;
    int frame;
    const char* clip;
    const char* hint;
    double last, beyond;  // the last zone: between these pointer x
    int upright;          // the clip's first stage
};
constexpr PourAt kPours[] = {{"game_takrai", 5, "pour_takrai", "m4", 600, 500, 1},
                             {"game_matoom", 7, "pour_takrai", "m4", 600, 500, 1},
                             {"game_baitoey", 6, "pour_takrai", "m5", 600, 500, 1},
                             {"game_mamuang", 3, "pour_kratiii", "m3", 380, 254, 1},
                             {"game_sarim", 1, "pour_bt", "m1", 600, 500, 1}};

// The pour step in front of the pointer, which the previous step left at x.
void toPourWithThePointerAt(Game& g, const PourAt& p, double x) {
    g.run("start choose_menu_forone\nframes 1\nmove " + formatNumber(x) + " 300\nframes 1\n");
    g.root().callMC(p.dish);
    g.run("frames 1\n");
    if (p.frame != 1) g.screen()->gotoAndStop(p.frame);
    g.run("frames 1\n");
}

}  // namespace

// A pointer the previous step left anywhere, even in the last zone, pours
// nothing: the clip stands upright until the pointer moves in the step.
TEST(HumanPlay, APourAnswersOnlyAGestureOfItsOwnStep) {
    for (const PourAt& p : kPours)
        for (double x : {(p.last + p.beyond) / 2, p.beyond - 40, 640.0}) {
            SCOPED_TRACE(std::string(p.dish) + " pointer left at " + formatNumber(x));
            Game g;
            toPourWithThePointerAt(g, p, x);
            g.run("frames 40\n");
            EXPECT_EQ(g.run("print screen\nprint child " + std::string(p.clip) + " frame\n"),
                      "screen " + std::string(p.dish) + " " + std::to_string(p.frame) + "\n" + p.clip + ".frame " +
                          std::to_string(p.upright) + "\n");
        }
}

// The pour hint's arrow ends, and its hand stops, inside the last zone: a
// stroke along the arrow, from its tail to its tip, finishes the pour.
TEST(HumanPlay, AStrokeAlongThePourArrowFinishesThePour) {
    for (const PourAt& p : kPours) {
        SCOPED_TRACE(p.dish);
        Game g;
        toPourWithThePointerAt(g, p, 1200);
        auto* hint = dynamic_cast<Clip*>(g.screen()->find(p.hint));
        ASSERT_TRUE(hint);
        hint->gotoAndStop(hint->totalFrames() - 6);  // the hand at the end of its stroke
        const Rect arrow = hint->child("arrow")->boundsIn(nullptr), hand = hint->child("hand")->boundsIn(nullptr);
        EXPECT_GT(arrow.x, p.beyond);
        EXPECT_LT(arrow.x, p.last);
        EXPECT_GT(hand.x, p.beyond);
        EXPECT_LT(hand.x, p.last);
        const double y = arrow.y + arrow.h / 2;
        for (int i = 0; i <= 10; ++i)
            g.run("move " + formatNumber(arrow.x + arrow.w - (arrow.w - 4) * i / 10) + " " + formatNumber(y) +
                  "\nframes 1\n");
        EXPECT_NE(g.screen()->currentFrame(), p.frame) << "the pour is not finished";
    }
}

// ---------------------------------------------------------------- whole dishes

// Every dish from its first frame to its result, by touch alone, for each
// cook, played by human hands: it must end won, within its clock.
TEST(HumanPlay, EveryDishByTouchForEveryCook) {
    const char* dishes[] = {"game_matoom", "game_takrai",  "game_baitoey", "game_somtum",  "game_tomyum",
                            "game_masman", "game_mamuang", "game_sarim",   "game_kanomtom"};
    for (const char* d : dishes)
        for (int cook = 1; cook <= 3; ++cook) {
            const std::string where = std::string(d) + " cook " + std::to_string(cook);
            Game g(static_cast<uint64_t>(cook));
            g.run("set root charSelect " + std::to_string(cook) + "\nstart " + d + "\nframes 1\n");
            test::HumanCook player(static_cast<uint32_t>(cook) * 7);
            const int frames = player.play(g, 200 * kFrameRate);
            EXPECT_GT(frames, 0) << where << ": stuck on " << g.ask("print screen");
            EXPECT_EQ(g.ask("print child charWin visible"), "charWin.visible true")
                << where << " in " << frames << " frames";
        }
}
