// The versus screen, played through the headless script vocabulary: the
// setup page, the lead-in, both contests won by either player by touch
// points and by keys, two players at once, and the new game.
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <variant>

#include "controls/gesture.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

const char* kSetup = "start vsMode\nframes 1\n";
const char* kStart = "moveto btstart\nclick\nframes 51\n";  // the lead-in runs to the contest

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Player 1's board lies left of the post, player 2's right of it; both
// boards' guide lines lie at y 328 to 480.
constexpr double kBoardX[2] = {300, 940};

// One downward stroke of a finger over a player's three guide lines.
std::string stroke(int player, int id = 0) {
    const std::string x = std::to_string(static_cast<int>(kBoardX[player - 1]));
    const std::string f = std::to_string(id ? id : player);
    return "touch begin " + f + " " + x + " 296\ntouch move " + f + " " + x + " 500\ntouch end " + f + " " + x +
           " 500\n";
}

// n counted key alternations of a player's slicing keys (W/X or I/M).
std::string keySlices(int player, int n) {
    const std::string a = player == 1 ? "87" : "73", b = player == 1 ? "88" : "77";
    return "key " + a + "\n" + repeat("key " + b + "\nkey " + a + "\n", n / 2) + (n % 2 ? "key " + b + "\n" : "");
}

std::string chopTo(int target) {
    return std::string(kSetup) + "set field numvar " + std::to_string(target) + "\n" + kStart;
}
std::string boilTo(int target) {
    return std::string(kSetup) + "moveto btnext1\nclick\nset field numvar " + std::to_string(target) + "\n" + kStart;
}

// Each player wins, by touch and by keys, and the result pictures that shows.
struct Win {
    int player;
    bool keys;
    const char* pictures;
};
constexpr Win kWins[] = {{1, false, "winloseMC1.frame 1\nwinloseMC2.frame 2\n"},
                         {2, false, "winloseMC1.frame 2\nwinloseMC2.frame 1\n"},
                         {1, true, "winloseMC1.frame 1\nwinloseMC2.frame 2\n"},
                         {2, true, "winloseMC1.frame 2\nwinloseMC2.frame 1\n"}};

// The marker placed inside the band with the gauge untouched, so it stays there.
void holdInBand(Game& g, const char* oven, const char* marker) {
    DisplayObject* m = g.screen()->find(std::string(oven) + "." + marker);
    ASSERT_TRUE(m);
    m->x = 140;
}

}  // namespace

// ---------------------------------------------------------------- setup page

TEST(VersusSetup, OpensFromTheMenuOnThreeAndChoppingWithItsMusic) {
    Game g;
    g.run("start menu\nframes 1\nprint sounds\n");
    EXPECT_EQ(g.run("moveto btvs\nclick\nframes 1\n"
                    "print screen\nprint sounds\nprint field numvar\nprint field iconvar\nprint child iconvs frame\n"
                    "print child txt text\nprint child btprev1 visible\nprint child btnext1 visible\n"),
              "screen vsMode 1\nsound bg Class1021\nfield.numvar 3\nfield.iconvar 1\niconvs.frame 2\ntxt.text 3\n"
              "btprev1.visible false\nbtnext1.visible true\n");
}

TEST(VersusSetup, TargetStaysWithinOneToFive) {
    struct Case {
        const char* button;
        int presses;
        const char* shown;
    } cases[] = {
        {"btprev2", 1, "2"}, {"btprev2", 2, "1"}, {"btprev2", 5, "1"}, {"btnext2", 2, "5"}, {"btnext2", 6, "5"}};
    for (const Case& c : cases) {
        Game g;
        g.run(std::string(kSetup) + "moveto " + c.button + "\n" + repeat("click\n", c.presses));
        EXPECT_EQ(g.run("print field numvar\nprint child txt text\n"),
                  std::string("field.numvar ") + c.shown + "\ntxt.text " + c.shown + "\n")
            << c.presses << " x " << c.button;
    }
}

TEST(VersusSetup, TheStripSlidesToTwoDifferentEnds) {
    Game g;
    g.run(kSetup);
    // The previous-contest button is hidden while chopping is chosen: a release there does nothing.
    g.run("moveto btprev1\nclick\n");
    EXPECT_EQ(g.ask("print field iconvar"), "field.iconvar 1");

    g.run("moveto btnext1\nclick\n");
    EXPECT_EQ(g.run("print field iconvar\nprint child iconvs frame\nprint child iconvs x\n"),
              "field.iconvar 2\niconvs.frame 3\niconvs.x -850.95\n");
    Clip* strip = g.screen()->childClip("iconvs");
    double furthest = strip->x;
    for (int i = 0; i < 8; ++i) {
        g.run("frames 1\n");
        furthest = std::max(furthest, strip->x);
    }
    EXPECT_EQ(g.ask("print child iconvs x"), "iconvs.x -788.95");
    EXPECT_GT(furthest, -788.95) << "a back-out slide overshoots before it settles";
    EXPECT_EQ(g.run("print child btprev1 visible\nprint child btnext1 visible\n"),
              "btprev1.visible true\nbtnext1.visible false\n");

    g.run("moveto btprev1\nclick\nframes 8\n");
    EXPECT_EQ(
        g.run("print field iconvar\nprint child iconvs frame\nprint child iconvs x\nprint child btnext1 visible\n"),
        "field.iconvar 1\niconvs.frame 2\niconvs.x -718.95\nbtnext1.visible true\n");
}

TEST(VersusSetup, BackLeadsToTheMainMenuAndLeavesNothingBehind) {
    Game g;
    g.run(std::string(kSetup) + "moveto btback\nclick\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen menu 1\nhandlers frame=0 timers=0 keys=0\n");
}

TEST(VersusSetup, StartPlaysTheLeadInThenTheChosenContest) {
    struct Case {
        bool boiling;
        const char* contest;
    } cases[] = {{false, "screen vsMode 53"}, {true, "screen vsMode 54"}};
    for (const Case& c : cases) {
        Game g;
        g.run(std::string(kSetup) + (c.boiling ? "moveto btnext1\nclick\n" : "") + "moveto btstart\nclick\n");
        EXPECT_EQ(g.run("print screen\nprint child leadin.contest frame\n"),
                  std::string("screen vsMode 2\nleadin.contest.frame ") + (c.boiling ? "2" : "1") + "\n")
            << "the lead-in names the contest";
        g.run("frames 50\n");
        EXPECT_EQ(g.ask("print screen"), "screen vsMode 51") << "the lead-in plays frames 2 to 51";
        g.run("frames 1\n");
        EXPECT_EQ(g.run("print screen\nprint field num\nprint field num2\nprint field winner\n"),
                  std::string(c.contest) + "\nfield.num 0\nfield.num2 0\nfield.winner 0\n");
        // The start removed the setup page's handlers: the old buttons are gone with their frame.
        EXPECT_EQ(g.stage().touchMode(), TouchMode::TouchPoint);
    }
}

// ---------------------------------------------------------------- chopping

TEST(VersusChop, SetsCookOneAndTenSlicesAPoint) {
    Game g;
    g.run(std::string("set root charSelect 3\n") + chopTo(3));
    EXPECT_EQ(
        g.run("print root charSelect\nprint root def\nprint child countt frame\nprint child countt.bowlcount frame\n"),
        "root.charSelect 1\nroot.def 10\ncountt.frame 1\ncountt.bowlcount.frame 3\n")
        << "the counter shows the target";
    g.run(repeat(stroke(1), 9) + "frames 1\n");
    EXPECT_EQ(g.run("print child slide chround\nprint child bait frame\nprint field num\n"),
              "slide.chround 9\nbait.frame 9\nfield.num 0\n");
    g.run(stroke(1) + "frames 1\n");
    EXPECT_EQ(g.run("print field num\nprint child countt frame\nprint child slide chround\nprint screen\n"),
              "field.num 1\ncountt.frame 2\nslide.chround 0\nscreen vsMode 53\n")
        << "ten slices score one point and the control counts from 0 again";
}

TEST(VersusChop, EitherPlayerWinsByTouchOrByKeys) {
    for (const Win& c : kWins) {
        Game g;
        g.run(chopTo(2));
        const std::string slices = c.keys ? keySlices(c.player, 10) : repeat(stroke(c.player), 10);
        g.run(slices + "frames 1\n");
        const std::string counter = c.player == 1 ? "countt" : "countt2";
        EXPECT_EQ(g.run("print child " + counter + " frame\nprint screen\n"), counter + ".frame 2\nscreen vsMode 53\n");
        g.run(slices + "frames 1\n");
        EXPECT_EQ(
            g.run("print screen\nprint child winloseMC1 frame\nprint child winloseMC2 frame\nprint field winner\n"),
            std::string("screen vsMode 55\n") + c.pictures + "field.winner 0\n")
            << "player " << c.player << (c.keys ? " by keys" : " by touch");
        EXPECT_EQ(g.ask("print handlers"), "handlers frame=0 timers=0 keys=0");
    }
}

TEST(VersusChop, TwoFingersAtOnceKeepTheirPlayersApart) {
    Game g;
    g.run(chopTo(3));
    // Both fingers go down together and move in turns: player 1 makes a full
    // stroke while player 2 goes over the first two lines and back up.
    g.run(
        "touch begin 7 300 296\ntouch begin 8 940 296\n"
        "touch move 7 300 340\ntouch move 8 940 340\n"
        "touch move 7 300 404\ntouch move 8 940 404\n"
        "touch move 7 300 500\ntouch move 8 940 300\n"
        "touch end 7 300 500\ntouch end 8 940 300\n");
    EXPECT_EQ(
        g.run("print child slide chround\nprint child slide ch\nprint child slide2 chround2\nprint child slide2 ch2\n"),
        "slide.chround 1\nslide.ch 4\nslide2.chround2 0\nslide2.ch2 1\n");
    // Then both stroke at the same time, interleaved: one slice each.
    g.run(
        "touch begin 7 300 296\ntouch begin 8 940 296\n"
        "touch move 7 300 404\ntouch move 8 940 404\n"
        "touch move 8 940 500\ntouch move 7 300 500\n"
        "touch end 8 940 500\ntouch end 7 300 500\n");
    EXPECT_EQ(g.run("print child slide chround\nprint child slide2 chround2\n"),
              "slide.chround 2\nslide2.chround2 1\n");
    // A player's keys feed only their own control.
    g.run(keySlices(2, 3));
    EXPECT_EQ(g.run("print child slide chround\nprint child slide2 chround2\n"),
              "slide.chround 2\nslide2.chround2 4\n");
}

TEST(VersusChop, TheWinDetachesBothControlsSoLaterSlicesDoNothing) {
    Game g;
    g.run(chopTo(1));
    g.run(repeat(stroke(1), 9) + repeat(stroke(2), 9) + "frames 1\n");
    auto slide2 = g.screen()->child("slide2")->shared_from_this();
    auto* p2 = dynamic_cast<SlideControl*>(slide2.get());
    ASSERT_TRUE(p2);
    // Both reach ten slices before the next frame: player 1's check comes first and wins.
    g.run(stroke(1) + stroke(2) + "frames 1\n");
    EXPECT_EQ(g.run("print screen\nprint child winloseMC1 frame\nprint field num\nprint field num2\n"),
              "screen vsMode 55\nwinloseMC1.frame 1\nfield.num 1\nfield.num2 0\n");
    EXPECT_FALSE(slide2->hasFrame("drawSlide2"));
    EXPECT_FALSE(slide2->child("line32")->listensFor(Ev::TouchRollOver));
    EXPECT_FALSE(slide2->listensFor(Ev::TouchOver)) << "movee2 goes too";
    // Player 2's later input finds nothing to score.
    const double before = p2->counter;
    g.run(stroke(2) + keySlices(2, 12) + "frames 2\n");
    EXPECT_EQ(p2->counter, before);
    EXPECT_EQ(g.run("print screen\nprint child winloseMC2 frame\nprint handlers\n"),
              "screen vsMode 55\nwinloseMC2.frame 2\nhandlers frame=0 timers=0 keys=0\n");
    EXPECT_TRUE(g.stage().warnings().empty()) << g.stage().warnings().front();
}

TEST(VersusChop, EachKnifeFollowsItsPlayersFingerOnTheBoard) {
    Game g;
    g.run(chopTo(3));
    auto bladeX = [&](const char* knife) {
        Rect r = g.screen()->child(knife)->boundsIn(nullptr);
        return r.x + r.w / 2;
    };
    const double rest1 = bladeX("knife"), rest2 = bladeX("knife2");
    // A finger coming onto each board (between the lines) brings that player's knife over it.
    g.run("touch begin 1 180 290\ntouch begin 2 1100 290\n");
    EXPECT_NEAR(bladeX("knife"), 180, 1);
    EXPECT_NEAR(bladeX("knife2"), 1100, 1);
    EXPECT_NE(rest1, 180);
    EXPECT_NE(rest2, 1100);
    // Player 2's finger coming onto a guide line moves their knife along too.
    g.run("touch move 2 1000 290\ntouch move 2 1000 340\n");
    EXPECT_NEAR(bladeX("knife2"), 1000, 1);
    EXPECT_NEAR(bladeX("knife"), 180, 1) << "the other player's knife stays";
}

// ---------------------------------------------------------------- boiling

TEST(VersusBoil, EachDwellScoresOnePointAndDropsTheMarker) {
    Game g;
    g.run(boilTo(3));
    EXPECT_EQ(g.run("print child count1 frame\nprint child count2.bowlcount frame\n"),
              "count1.frame 1\ncount2.bowlcount.frame 3\n");
    holdInBand(g, "oven", "tabb");
    g.run("wait 1900\n");
    EXPECT_EQ(g.run("print field num\nprint child oven hit\n"), "field.num 0\noven.hit 1\n");
    g.run("wait 200\n");
    EXPECT_EQ(g.run("print field num\nprint child count1 frame\nprint child oven.tabb x\nprint child oven tt\n"
                    "print child oven hit\n"),
              "field.num 1\ncount1.frame 2\noven.tabb.x -556.8\noven.tt 3\noven.hit 0\n")
        << "one point, and the marker drops to the bottom and stays there";
    g.run("wait 3000\n");
    EXPECT_EQ(g.run("print field num\nprint child oven.tabb x\n"), "field.num 1\noven.tabb.x -556.8\n");
}

TEST(VersusBoil, EitherPlayerWinsByTouchOrByAHeldKey) {
    for (const Win& c : kWins) {
        Game g;
        g.run(boilTo(2));
        const std::string oven = c.player == 1 ? "oven" : "oven2";
        const std::string area = oven + (c.player == 1 ? ".mctouch" : ".mctouch2");
        const std::string tt = c.player == 1 ? "tt" : "tt2";
        const std::string key = c.player == 1 ? "83" : "75";
        Rect r = g.screen()->find(area)->boundsIn(nullptr);
        const std::string at =
            std::to_string(static_cast<int>(r.x + r.w / 2)) + " " + std::to_string(static_cast<int>(r.y + r.h / 2));
        const std::string hold = c.keys ? "keydown " + key + "\n" : "touch begin 3 " + at + "\n";
        const std::string let = c.keys ? "keyup " + key + "\n" : "touch end 3 " + at + "\n";
        // Held from the bottom the marker enters the band after 80 frames;
        // holding and letting go in turns keeps it there.
        const std::string dwell = hold + "frames 84\n" + repeat(let + "frames 1\n" + hold + "frames 1\n", 31) + let;
        g.run(hold);
        EXPECT_EQ(g.ask("print child " + oven + " " + tt), oven + "." + tt + " 1");
        g.run(let);
        EXPECT_EQ(g.ask("print child " + oven + " " + tt), oven + "." + tt + " 2");
        g.run(dwell + "frames 1\n");
        EXPECT_EQ(g.ask(std::string("print field ") + (c.player == 1 ? "num" : "num2")),
                  std::string("field.") + (c.player == 1 ? "num" : "num2") + " 1");
        g.run(dwell + "frames 1\n");
        EXPECT_EQ(g.run("print screen\nprint child winloseMC1 frame\nprint child winloseMC2 frame\n"),
                  std::string("screen vsMode 55\n") + c.pictures)
            << "player " << c.player << (c.keys ? " by keys" : " by touch");
        EXPECT_EQ(g.ask("print handlers"), "handlers frame=0 timers=0 keys=0");
    }
}

TEST(VersusBoil, TheWinStopsTheOtherPlayersDwell) {
    Game g;
    g.run(boilTo(1));
    holdInBand(g, "oven", "tabb");
    g.run("frames 30\n");
    holdInBand(g, "oven2", "tabb2");
    g.run("wait 1500\n");  // player 1's dwell is done, player 2's half way
    EXPECT_EQ(g.run("print screen\nprint field num\n"), "screen vsMode 55\nfield.num 1\n");
    g.run("wait 3000\n");
    EXPECT_EQ(g.run("print screen\nprint child winloseMC1 frame\nprint child winloseMC2 frame\nprint handlers\n"),
              "screen vsMode 55\nwinloseMC1.frame 1\nwinloseMC2.frame 2\nhandlers frame=0 timers=0 keys=0\n");
    EXPECT_TRUE(g.stage().warnings().empty()) << g.stage().warnings().front();
}

// ---------------------------------------------------------------- result

TEST(VersusResult, EitherButtonStartsAFreshVersusOnItsSetupPage) {
    for (const char* button : {"btback1", "btback2"}) {
        Game g;
        g.run(chopTo(1));
        g.run(repeat(stroke(2), 10) + "frames 1\nprint sounds\n");
        g.run(std::string("moveto ") + button + "\nclick\nframes 1\n");
        EXPECT_EQ(g.run("print screen\nprint field numvar\nprint field iconvar\nprint child iconvs frame\n"
                        "print root charSelect\nprint sounds\n"),
                  "screen vsMode 1\nfield.numvar 3\nfield.iconvar 1\niconvs.frame 2\nroot.charSelect 1\n"
                  "sound bg Class1021\n")
            << button;
        EXPECT_EQ(g.stage().touchMode(), TouchMode::TouchPoint) << "touch-point mode stays on after versus";
    }
}

// The bundled demo: both players stroke at once with two fingers, and the
// one who misses a stroke now and then loses.
TEST(VersusResult, TheDemoPlaysTwoFingersToAWinner) {
    std::ifstream in(GK_GAME_ASSETS "/demos/vsMode.script");
    ASSERT_TRUE(in) << "the demo script is bundled with the assets";
    std::stringstream demo;
    demo << in.rdbuf();
    Game g;
    g.run(demo.str());
    EXPECT_EQ(g.run("print screen\nprint child winloseMC1 frame\nprint child winloseMC2 frame\nprint field num\n"
                    "print field num2\nprint handlers\n"),
              "screen vsMode 55\nwinloseMC1.frame 2\nwinloseMC2.frame 1\nfield.num 1\nfield.num2 2\n"
              "handlers frame=0 timers=0 keys=0\n");
}

// ---------------------------------------------------------------- random play

int intField(const DisplayObject* o, const char* name) {
    auto ref = o->findField(name);
    return ref && std::holds_alternative<int*>(*ref) ? *std::get<int*>(*ref) : -1;
}

// A seeded monkey: fingers, keys and taps at random over every state of the
// screen (setup, lead-in, both contests, result, back to the menu), checking
// the rules that must hold whatever the players do.
TEST(VersusMonkey, RandomPlayKeepsTheRules) {
    const char* buttons[] = {"btstart", "btstart", "btnext1", "btprev1",      "btnext2",       "btprev2",
                             "btback",  "btback1", "btback2", "oven.mctouch", "oven2.mctouch2"};
    const int keys[] = {87, 88, 83, 73, 77, 75, 65};
    int contests = 0, results = 0;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Game g(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto point = [&] { return std::to_string(pick(1280)) + " " + std::to_string(pick(720)); };
        g.run(kSetup);
        int lastFrame = 1;
        for (int step = 0; step < 500; ++step) {
            const int kind = pick(100);
            std::string line;
            if (kind < 30) {
                line = stroke(1 + pick(2), 1 + pick(3));
            } else if (kind < 42) {
                const std::string id = std::to_string(1 + pick(3));
                line = "touch begin " + id + " " + point() + "\nframes " + std::to_string(1 + pick(90)) +
                       "\ntouch move " + id + " " + point() + "\ntouch end " + id + " " + point() + "\n";
            } else if (kind < 57) {
                line = std::string(pick(2) ? "keydown " : "keyup ") + std::to_string(keys[pick(7)]) + "\n";
            } else if (kind < 70) {
                const char* b = buttons[pick(11)];
                if (g.screen() && g.screen()->find(b)) line = std::string("moveto ") + b + "\nclick\n";
            } else {
                line = "frames " + std::to_string(1 + pick(30)) + "\n";
            }
            g.run(line);
            Clip* s = g.screen();
            ASSERT_TRUE(s) << "seed " << seed << " step " << step;
            if (s->className() != "vsMode") {
                ASSERT_EQ(s->className(), "menu") << "seed " << seed << " step " << step;
                g.run("start vsMode\nframes 1\n");
                lastFrame = 1;
                continue;
            }
            const int target = intField(s, "numvar");
            ASSERT_TRUE(target >= 1 && target <= 5) << "seed " << seed << " step " << step;
            ASSERT_LE(intField(s, "num"), target);
            ASSERT_LE(intField(s, "num2"), target);
            const int frame = s->currentFrame();
            if (frame != lastFrame && (frame == 53 || frame == 54)) ++contests;
            if (frame != lastFrame && frame == 55) {
                ++results;
                const int one = s->childClip("winloseMC1")->currentFrame(),
                          two = s->childClip("winloseMC2")->currentFrame();
                EXPECT_TRUE((one == 1 && two == 2) || (one == 2 && two == 1)) << "one winner, one loser";
                EXPECT_TRUE(intField(s, "num") == target || intField(s, "num2") == target);
            }
            lastFrame = frame;
        }
        EXPECT_TRUE(g.stage().warnings().empty()) << "seed " << seed << ": " << g.stage().warnings().front();
    }
    EXPECT_GT(contests, 4) << "the monkey must reach the contests to test them";
    EXPECT_GT(results, 1) << "and finish some";
}
