// The dish game frame every dish shares: the clock, time-up and `nn`, the
// closing and result frames, the score and grade, the back control, and
// the shared step mechanics (key alternation, pour zones, the drop beside a
// decoy, the closing wait). Played on the lemongrass and bael fruit drinks,
// and on a small fixture dish for the mechanics no drink uses.
#include <functional>
#include <sstream>
#include <vector>

#include "app/register.hpp"
#include "dish_routes.hpp"
#include "dishes/steps.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// The lemongrass drink up to a frame: the slicing rounds are finished through
// the slicing control's counter, the rest by the step's own input.
const char* kTakraiTo3 =
    "start game_takrai\n"
    "set child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\n"
    "frames 100\n";
const char* kHeatHold = "moveto t.mctouch\ndown\nframes 60\nkeydown 83\nup\nframes 32\nkeyup 83\n";
std::string takraiTo(int frame) {
    std::string s = kTakraiTo3;
    if (frame >= 4) s += kHeatHold;
    if (frame >= 5) s += "key 81\nframes 150\n";
    if (frame >= 6) s += "move 1100 200\nframes 1\nmove 550 200\nframes 1\n";
    return s;
}
const char* kMatoomTo4 =
    "start game_matoom\n"
    "set child stirr chround 99\nmove 20 700\nframes 1\nframes 160\n";
std::string matoomTo(int frame) {
    std::string s = kMatoomTo4;
    if (frame >= 6) s += std::string(kHeatHold) + "frames 120\n";
    if (frame >= 7) s += "key 81\nframes 150\n";
    return s;
}

// The pandan drink for the second cook up to a frame: the slicing by its
// counter, the heat by S, the sugar by Q.
std::string baitoeyTo(int frame) {
    std::string s = test::startDish("game_baitoey", 2);
    if (frame >= 3) s += std::string(test::baitoey::kSliced) + "frames 150\n";
    if (frame >= 5) s += test::baitoey::heatByKey() + "frames 95\n";
    if (frame >= 6) s += "key 81\nframes 150\n";
    return s;
}

// The clock of the dish now shown runs out: the tick after a count of 0.
const char* kRunOut = "set field timee 0\nwait 800\n";
const char* kNone = "handlers frame=0 timers=0 keys=0";

}  // namespace

TEST(DishClock, TextShowsMinutesThreeSpacesAndTwoDigitSeconds) {
    const std::pair<double, const char*> cases[] = {{120, "2   00"}, {119, "1   59"}, {65, "1   05"}, {60, "1   00"},
                                                    {9, "0   09"},   {0, "0   00"},   {180, "3   00"}};
    for (auto [count, text] : cases) EXPECT_EQ(dish::clockText(count), text) << count;
}

TEST(DishClock, FirstTickComes800MsAfterTheStartAndShowsTheClockStart) {
    Game g;
    g.run("start game_takrai\n");
    EXPECT_EQ(g.run("print field timee\nprint child timer text\n"), "field.timee 120\ntimer.text 2   00\n")
        << "before the first tick the field shows what the asset holds";
    g.run("wait 766\n");
    EXPECT_EQ(g.ask("print field timee"), "field.timee 120");
    g.run("wait 34\n");
    EXPECT_EQ(g.run("print field timee\nprint child timer text\n"), "field.timee 119\ntimer.text 2   00\n")
        << "the display shows the count before the tick lowered it";
    g.run("wait 800\n");
    EXPECT_EQ(g.run("print field timee\nprint child timer text\n"), "field.timee 118\ntimer.text 1   59\n");
}

// Every dish's bundled demo plays it by gestures to a won result: the
// result frame, the cook's picture, the grade, nothing of the dish left
// running, and the score on the screen as the dish computed it.
TEST(EveryDish, TheDemoPlaysItByGesturesToAWonResult) {
    struct Case {
        const char* dish;
        int resultFrame;
        int grade;  // the grade picture's frame for the demo's time left
    };
    const Case cases[] = {
        {"game_takrai", 7, 1},  {"game_matoom", 9, 1},  {"game_masman", 13, 1},
        {"game_mamuang", 8, 1}, {"game_baitoey", 8, 2}, {"game_somtum", 12, 1},
        {"game_tomyum", 12, 1}, {"game_sarim", 14, 1},  {"game_kanomtom", 17, 2},
    };
    for (const Case& c : cases) {
        Game g;
        g.run(test::bundledDemo(c.dish));
        EXPECT_EQ(g.run("print screen\nprint child charWin visible\nprint child charWin frame\nprint child charLose "
                        "visible\nprint child grademt frame\nprint handlers\n"),
                  "screen " + std::string(c.dish) + " " + std::to_string(c.resultFrame) +
                      "\ncharWin.visible true\ncharWin.frame 1\ncharLose.visible false\ngrademt.frame " +
                      std::to_string(c.grade) + "\nhandlers frame=0 timers=0 keys=0\n")
            << c.dish;
        const std::string score = g.ask("print field timepercent");
        EXPECT_EQ(g.ask("print child score text"), "score.text " + score.substr(score.find(' ') + 1)) << c.dish;
    }
}

TEST(DishTimeUp, ComesOnTick121AndEndsTheDishAsLost) {
    Game g;
    g.run("start game_takrai\nset root charSelect 2\nwait 96000\n");
    EXPECT_EQ(g.run("print field timee\nprint child tu visible\nprint root win\n"),
              "field.timee 0\ntu.visible false\nroot.win 1\n");
    g.run("wait 800\n");
    EXPECT_EQ(g.run("print child timer text\nprint child tu visible\nprint child tu playing\nprint root win\n"),
              "timer.text 0   00\ntu.visible true\ntu.playing true\nroot.win 0\n");
    // The step still takes input during the animation; only the clock stopped.
    EXPECT_EQ(g.ask("print handlers"), "handlers frame=2 timers=0 keys=1");
    g.run("frames 23\n");
    EXPECT_EQ(g.run("print screen\nprint child tu frame\n"), "screen game_takrai 1\ntu.frame 25\n");
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\nprint child score text\nprint child grademt frame\n"
                    "print child charLose frame\nprint child charLose visible\nprint child charWin visible\n"
                    "print child WinLose visible\nprint root timee\n"),
              "screen game_takrai 7\nhandlers frame=0 timers=0 keys=0\nscore.text 0\ngrademt.frame 4\n"
              "charLose.frame 2\ncharLose.visible true\ncharWin.visible false\nWinLose.visible false\nroot.timee 0\n");
}

// Time-up on every kind of step of every dish: nn removes exactly what the
// step it finds registered, also what the step's gesture control registered
// on itself (the heat control's key handlers and dwell timer included). The
// step goes on untouched during the time-up animation; then the dish stands
// lost on its result frame with the cook's losing picture, a score of 0 and
// nothing of it left running (the bael drink's tilt stays), no input moves it
// on, and back leads to the dish choice with the game's win flag set again.
TEST(EveryDish, TimeUpLeavesNothingOfTheStepItFinds) {
    using Reach = std::function<void(Game&)>;
    // "handlers frame=F timers=T keys=K" without its timers.
    auto withoutTimers = [](std::string h) {
        const size_t t = h.find(" timers=");
        return t == std::string::npos ? h : h.erase(t, h.find(' ', t + 1) - t);
    };
    auto play = [](std::string lines) -> Reach { return [lines](Game& g) { g.run(lines); }; };
    // The dumplings for the first cook by keys, with the hints' 2000 ms gone by.
    auto kanomtomTo = [](int frame) -> Reach {
        return [frame](Game& g) {
            g.run(test::kanomtom::startAs(1));
            test::kanomtom::keysTo(g, 1, frame);
            g.run("wait 2000\n");
        };
    };
    namespace ma = test::masman;
    namespace sa = test::sarim;
    struct Step {
        const char* what;
        int frame;
        int cook;
        Reach reach;              // from a fresh game to the step, waiting on the player
        const char* during = "";  // what the step has live during the animation, where pinned
    };
    struct Case {
        const char* dish;
        int resultFrame;
        const char* tilt;  // the tilt samplers left on the result frame
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"game_takrai",
         7,
         "tilt listeners=0",
         {{"slicing", 1, 1, play("start game_takrai\nframes 1\n"), "handlers frame=2 timers=0 keys=1"},
          {"heat", 3, 1, play(takraiTo(3) + "moveto t.mctouch\ndown\nframes 40\nup\n"),
           "handlers frame=2 timers=0 keys=2"},
          {"sugar held", 4, 1, play(takraiTo(4) + "moveto sugar\ndown\nmove 900 400\n"),
           "handlers frame=1 timers=0 keys=1"},
          {"pour", 5, 1, play(takraiTo(5) + "move 1100 200\nframes 1\n"), "handlers frame=1 timers=0 keys=1"}}},
        {"game_matoom",
         9,
         "tilt listeners=1",
         {{"stirring", 1, 1, play("start game_matoom\nwait 2000\n"), "handlers frame=3 timers=0 keys=1"},
          {"heat", 4, 1, play(matoomTo(4)), "handlers frame=2 timers=0 keys=2"},
          {"sugar", 6, 1, play(matoomTo(6)), "handlers frame=1 timers=0 keys=1"},
          {"pour", 7, 1, play(matoomTo(7)), "handlers frame=1 timers=0 keys=1"}}},
        {"game_masman",
         13,
         "tilt listeners=0",
         {{"drop beside a decoy", 2, 2, play(test::startDish("game_masman", 2) + ma::kOpening)},
          {"heat held", 4, 2, play(ma::toHeat(2) + "moveto t.mctouch\ndown\nframes 200\n")},
          {"pause", 10, 2, [](Game& g) { ma::afterHeatTo(g, 2, 10); }},
          {"stirring", 11, 2, [](Game& g) { ma::toStirring(g, 2); }}}},
        {"game_mamuang",
         8,
         "tilt listeners=0",
         {{"salt beside a decoy", 1, 3, play(test::mamuang::upTo(3, 1))},
          {"sugar", 2, 3, play(test::mamuang::upTo(3, 2))},
          {"pour", 3, 3, play(test::mamuang::upTo(3, 3))},
          {"first slicing", 5, 3, play(test::mamuang::upTo(3, 5))},
          {"second slicing", 6, 3, play(test::mamuang::upTo(3, 6))}}},
        {"game_baitoey",
         8,
         "tilt listeners=0",
         {{"slicing swiped", 1, 2, play(baitoeyTo(1) + "move 568 280\nframes 1\nmove 568 500\nframes 1\n")},
          {"heat held", 3, 2, play(baitoeyTo(3) + "moveto t.mctouch\ndown\nframes 40\n")},
          {"sugar held", 5, 2, play(baitoeyTo(5) + "moveto sugar\ndown\nmove 900 400\n")},
          {"pour", 6, 2, play(baitoeyTo(6) + "move 650 200\nframes 1\n")}}},
        {"game_somtum",
         12,
         "tilt listeners=0",
         {{"shredding", 1, 2, play(test::startDish("game_somtum", 2))},
          {"chilli held", 3, 2,
           play(test::startDish("game_somtum", 2) + test::somtum::upTo(3) +
                "moveto prik\ndown\nmove 700 300\nframes 1\n")},
          {"pounding", 5, 2, play(test::startDish("game_somtum", 2) + test::somtum::upTo(5))},
          {"lime held", 9, 2,
           play(test::startDish("game_somtum", 2) + test::somtum::upTo(9) +
                "moveto lemon\ndown\nmove 700 300\nframes 1\n")}}},
        {"game_tomyum",
         12,
         "tilt listeners=0",
         {{"slicing swiped", 1, 3, play(test::startDish("game_tomyum", 3) + test::tomyum::kSwipe)},
          {"shrimp beside a decoy", 4, 3, play(test::startDish("game_tomyum", 3) + test::tomyum::upTo(4))},
          {"last drop", 10, 3, play(test::startDish("game_tomyum", 3) + test::tomyum::upTo(10))}}},
        {"game_sarim",
         14,
         "tilt listeners=0",
         {{"pour", 1, 1, play(test::startDish("game_sarim", 1, "move 850 300\n"))},
          {"flour", 4, 1, play(sa::startAs(1) + "frames 80\n")},
          {"second stirring", 7, 1,
           play(sa::startAs(1) + sa::kToFirstStir + test::alternate(kKeyA, kKeyD, 40) + "frames 50\n")},
          {"cut", 8, 2, play(sa::startAs(2) + sa::kToFirstStir + sa::stirByKeys(2) + "frames 1\n")},
          {"coconut milk beside a decoy", 9, 2,
           play(sa::startAs(2) + sa::kToFirstStir + sa::stirByKeys(2) + "key 87\nkey 88\nframes 95\n")}}},
        {"game_kanomtom",
         17,
         "tilt listeners=0",
         {{"cut", 2, 1, kanomtomTo(2)},
          {"drop beside a decoy", 3, 1, kanomtomTo(3)},
          {"ladle stirring", 4, 1, kanomtomTo(4)},
          {"kneading", 11, 1, kanomtomTo(11)},
          {"heat", 13, 1, kanomtomTo(13)}}},
    };
    for (const Case& c : cases) {
        for (const Step& s : c.steps) {
            const std::string where = std::string(c.dish) + " " + s.what, dish = std::string("screen ") + c.dish + " ";
            Game g;
            s.reach(g);
            if (g.ask("print screen") != dish + std::to_string(s.frame)) {
                ADD_FAILURE() << where << ": the way there ends on " << g.ask("print screen");
                continue;
            }
            const std::string before = g.ask("print handlers");
            // The count left goes to 0: the next tick runs the clock out on this very step.
            g.run("set field timee 0\n");
            for (int i = 0; i < 30 && g.ask("print child tu visible") != "tu.visible true"; ++i) g.run("frames 1\n");
            if (g.run("print child tu visible\nprint root win\n") != "tu.visible true\nroot.win 0\n") {
                ADD_FAILURE() << where << ": the clock never ran out";
                continue;
            }
            const std::string during = g.ask("print handlers");
            EXPECT_EQ(withoutTimers(during), withoutTimers(before))
                << where << ": the step keeps its updates and keys; only timers (the clock's) stop";
            if (*s.during) {
                EXPECT_EQ(during, s.during) << where;
            }
            g.run("frames 23\n");
            EXPECT_EQ(g.ask("print screen"), dish + std::to_string(s.frame))
                << where << ": the step goes on during the time-up animation";
            g.run("frames 1\n");
            EXPECT_EQ(g.run("print screen\nprint handlers\nprint tilt\nprint root win\nprint field timepercent\n"
                            "print child charLose visible\nprint child charLose frame\nprint child charWin visible\n"
                            "print child score text\nprint child grademt frame\n"),
                      dish + std::to_string(c.resultFrame) + "\n" + kNone + "\n" + c.tilt +
                          "\nroot.win 0\nfield.timepercent 0\ncharLose.visible true\ncharLose.frame " +
                          std::to_string(s.cook) + "\ncharWin.visible false\nscore.text 0\ngrademt.frame 4\n")
                << where;
            // Nothing left over moves the dish on from its result frame, not even
            // letting go of what the player held through the animation.
            g.run(
                "keydown 83\nkeyup 83\nkey 69\nkey 82\nkey 87\nkey 88\nkey 65\nkey 68\nkey 80\nkey 81\nkey 83\n"
                "key 90\nmove 100 100\nup\nwait 3000\n");
            EXPECT_EQ(g.ask("print screen"), dish + std::to_string(c.resultFrame))
                << where << ": something left behind moved the dish on";
            g.run("moveto btback\nclick\nframes 2\n");
            EXPECT_EQ(g.run("print screen\nprint root win\n"), "screen choose_menu_forone 1\nroot.win 1\n") << where;
        }
    }
}

TEST(DishTimeUp, NnStopsTheHeatControlsDwell) {
    Game g;
    // The marker is held still in the band from frame 60 on, so the dwell
    // (30 frames) is still running when nn comes (at most 24 + 24 frames
    // after the count is set to 0 at frame 38).
    g.run(takraiTo(3) + "moveto t.mctouch\ndown\nframes 38\nset field timee 0\nframes 22\nkeydown 83\nup\n");
    for (int i = 0; i < 40 && g.ask("print child tu frame") != "tu.frame 25"; ++i) g.run("frames 1\n");
    ASSERT_EQ(g.ask("print child tu frame"), "tu.frame 25");
    EXPECT_EQ(g.ask("print handlers"), "handlers frame=2 timers=1 keys=2") << "the dwell runs";
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_takrai 7\nhandlers frame=0 timers=0 keys=0\n");
}

TEST(DishTimeUp, StepFinishedDuringTheAnimationStillMovesTheDishOn) {
    Game g;
    g.run(takraiTo(5) + kRunOut);
    EXPECT_EQ(g.ask("print child tu playing"), "tu.playing true");
    g.run("move 1100 200\nframes 1\nmove 550 200\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_takrai 6");
    g.run("frames 45\n");
    EXPECT_EQ(g.run("print screen\nprint child charLose visible\nprint child score text\nprint child grademt frame\n"),
              "screen game_takrai 7\ncharLose.visible true\nscore.text 0\ngrademt.frame 4\n");
}

// The count left when the dish closes gives the score and the grade; the
// count is set in the closing frame, where the clock has stopped.
TEST(DishResult, ScoreAndGradeByTheCountLeft) {
    struct Case {
        double count;
        bool lostBefore;  // a dish was lost earlier in this run of the game
        const char* score;
        const char* grade;  // grademt frame, or "hidden"
    };
    const Case cases[] = {
        {120, false, "80", "1"}, {90, false, "60", "1"}, {89, false, "59", "2"}, {87, false, "57", "2"},
        {60, false, "40", "2"},  {59, false, "39", "3"}, {2, false, "1", "3"},   {1, false, "0", "hidden"},
        {1, true, "0", "4"},     {0, true, "0", "4"},
    };
    for (const Case& c : cases) {
        Game g;
        g.run(takraiTo(6));
        ASSERT_EQ(g.ask("print screen"), "screen game_takrai 6");
        std::ostringstream set;
        set << "set field timee " << c.count << "\n" << (c.lostBefore ? "set root timee 0\n" : "") << "frames 45\n";
        g.run(set.str());
        ASSERT_EQ(g.ask("print screen"), "screen game_takrai 7");
        EXPECT_EQ(g.ask("print child score text"), std::string("score.text ") + c.score) << c.count;
        if (std::string(c.grade) == "hidden")
            EXPECT_EQ(g.ask("print child grademt visible"), "grademt.visible false") << c.count;
        else
            EXPECT_EQ(g.run("print child grademt frame\nprint child grademt visible\n"),
                      std::string("grademt.frame ") + c.grade + "\ngrademt.visible true\n")
                << c.count;
        EXPECT_EQ(g.run("print child charWin visible\nprint child charWin frame\nprint child charLose visible\n"),
                  "charWin.visible true\ncharWin.frame 1\ncharLose.visible false\n")
            << "a dish that was not lost shows the winning cook";
    }
}

TEST(DishResult, BackReturnsToDishChoiceWithWinRestored) {
    Game g;
    g.run("start game_matoom\nwait 97700\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_matoom 9");
    EXPECT_EQ(g.ask("print root win"), "root.win 0");
    g.run("moveto btback\nclick\nframes 1\n");
    EXPECT_EQ(g.run("print root lastScreenAsked\nprint root win\nprint tilt\n"),
              "root.lastScreenAsked choose_menu_forone\nroot.win 1\ntilt listeners=0\n")
        << "the bael drink's tilt sampling ends with its screen";
    // The next dish starts with win 1 and the earlier loss remembered.
    g.root().callMC("game_takrai");
    g.run("frames 2\n");
    EXPECT_EQ(g.run("print screen\nprint root win\nprint root timee\n"),
              "screen game_takrai 1\nroot.win 1\nroot.timee 0\n");
}

// Key alternation: the first press only arms the latches; each press of the
// other key than the one pressed last counts one alternation.
TEST(DishKeys, AlternationCountsEachChangeOfKeyOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"87 87 87", "0"}, {"87 88 87 88", "0.3"}, {"88 87", "0.1"}, {"87 65 68 88", "0.1"}, {"87 88 88 88 87", "0.2"},
    };
    for (auto [keys, counter] : cases) {
        Game g;
        g.run("start game_takrai\nframes 1\n");
        std::istringstream in(keys);
        for (std::string k; in >> k;) g.run("key " + k + "\n");
        EXPECT_EQ(g.ask("print child slide chround"), std::string("slide.chround ") + counter) << keys;
    }
}

// The completion test after a key press reads the step's base count where
// the gesture control reads it: `def` of the game root for a slicing step,
// the control's own `def` for a stirring step. With a base count of 1 (2 for
// the first cook's stirring) the count is 1: the key press that brings the
// counter to 1 or more ends the round (the step) at once, with no frame run.
TEST(DishKeys, CompletionTestReadsTheStepsBaseCount) {
    struct Case {
        const char* setup;
        int first, second;  // the key pair
        int alternations;   // the one that reaches the count
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"start game_takrai\nframes 1\nset root def 1\n", 87, 88, 10, "field.num 0\nslide.chround 0.9\n",
         "field.num 1\nslide.chround 0\n"},
        {"start game_matoom\nmove 20 700\nframes 1\nset child stirr def 2\n", 65, 68, 20, "screen game_matoom 1\n",
         "screen game_matoom 2\n"},
    };
    for (const Case& c : cases) {
        Game g;
        g.run(c.setup);
        std::string keys = "key " + std::to_string(c.first) + "\n";
        for (int i = 0; i < c.alternations - 1; ++i)
            keys += "key " + std::to_string(i % 2 == 0 ? c.second : c.first) + "\n";
        g.run(keys);
        const bool slicing = c.first == 87;
        const char* ask = slicing ? "print field num\nprint child slide chround\n" : "print screen\n";
        EXPECT_EQ(g.run(ask), c.before) << c.setup;
        g.run("key " + std::to_string(c.alternations % 2 == 0 ? c.first : c.second) + "\n");
        EXPECT_EQ(g.run(ask), c.after) << c.setup;
    }
}

TEST(DishPour, ZonesPickTheStagesAndBoundsChangeNothing) {
    const dish::PourParams p;  // bounds 910, 800, 700, 600, 500
    const std::pair<double, int> cases[] = {{1280, 1}, {911, 1}, {910, 0}, {850, 2}, {800, 0}, {750, 3},
                                            {700, 0},  {650, 4}, {600, 0}, {550, 5}, {500, 0}, {100, 0}};
    for (auto [x, stage] : cases) EXPECT_EQ(dish::pourStage(p, x).value_or(0), stage) << x;
}

// ---------------------------------------------------------------- the children a step names

namespace {
// What the asset check says of children and labels that steps name and clips lack.
std::vector<std::string> missingChildren(const AssetLibrary& lib) {
    return test::classCheckLines(lib, {"child", "label"});
}

// The library with one child of a symbol renamed, or one label of it gone.
AssetLibrary broken(const std::string& symbol, const std::string& name) {
    AssetLibrary lib = test::gameAssets();
    Symbol s = *lib.symbol(symbol);
    for (Item& it : s.items)
        if (it.name == name) it.name = "gone";
    s.labels.erase(name);
    lib.addSymbol(s);
    return lib;
}
}  // namespace

TEST(DishAssets, EveryChildAndLabelAStepNamesStandsInItsDishClip) {
    EXPECT_EQ(missingChildren(test::gameAssets()), std::vector<std::string>{});
    // A dish child, a decoy's key label, a child of an ingredient, a pour clip's stage, the time-up's end and
    // the controls' lights' labels, each gone.
    struct Case {
        const char *symbol, *name;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"game_takrai",
         "watertakrai",
         {"clips/game_takrai.json: symbol 'game_takrai' frame 4: names child 'watertakrai', which that frame does "
          "not have"}},
        {"game_tomyum",
         "bb4",
         {"clips/game_tomyum.json: symbol 'game_tomyum' frame 5: names child 'bb4', which that frame does not have"}},
        {"dish_sugar",
         "hitsugar",
         {"clips/game_baitoey.json: symbol 'game_baitoey' frame 5: names child 'sugar.hitsugar': 'dish_sugar' has "
          "no child 'hitsugar'",
          "clips/game_mamuang.json: symbol 'game_mamuang' frame 2: names child 'sugar.hitsugar': 'dish_sugar' has "
          "no child 'hitsugar'",
          "clips/game_masman.json: symbol 'game_masman' frame 5: names child 'sugar.hitsugar': 'dish_sugar' has no "
          "child 'hitsugar'",
          "clips/game_matoom.json: symbol 'game_matoom' frame 6: names child 'sugar.hitsugar': 'dish_sugar' has no "
          "child 'hitsugar'",
          "clips/game_takrai.json: symbol 'game_takrai' frame 4: names child 'sugar.hitsugar': 'dish_sugar' has no "
          "child 'hitsugar'"}},
        {"pourbt_272",
         "tip3",
         {"clips/game_sarim.json: symbol 'game_sarim' frame 1: sends child 'pour_bt' to label 'tip3', which "
          "'pourbt_272' does not have"}},
        {"timeup_24", "over", {"clips/dish_frame.json: symbol 'timeup_24': has no label 'over', which its code needs"}},
        // The controls' lights: a stirring guide line that cannot light, a versus heat light that cannot go dim.
        {"guide_stir_3",
         "lit",
         {"clips/controls.json: symbol 'stir' frame 1: sends child 'line3' to label 'lit', which 'guide_stir_3' does "
          "not have",
          "clips/controls.json: symbol 'stir2_194' frame 1: sends child 'line3' to label 'lit', which 'guide_stir_3' "
          "does not have",
          "clips/controls.json: symbol 'stir3_pang_205' frame 1: sends child 'line3' to label 'lit', which "
          "'guide_stir_3' does not have"}},
        {"vs_heat_light_half",
         "dim",
         {"clips/controls.json: symbol 'tab_oven2player2_392' frame 1: sends child 'tf2' to label 'dim', which "
          "'vs_heat_light_half' does not have",
          "clips/controls.json: symbol 'tab_oven2player_391' frame 1: sends child 'tf' to label 'dim', which "
          "'vs_heat_light_half' does not have"}},
    };
    for (const Case& c : cases) EXPECT_EQ(missingChildren(broken(c.symbol, c.name)), c.lines) << c.name;
    // The sarim's press placed as the plain slicing control its step does not drive.
    AssetLibrary lib = test::gameAssets();
    Symbol sarim = *lib.symbol("game_sarim");
    for (Item& it : sarim.items)
        if (it.name == "slide") it.ref = "slide_20";
    lib.addSymbol(sarim);
    EXPECT_EQ(missingChildren(lib),
              std::vector<std::string>{"clips/game_sarim.json: symbol 'game_sarim' frame 8: names "
                                       "child 'slide' as a 'slide3_286', but that frame places a "
                                       "'slide_20'"});
}

// ---------------------------------------------------------------- a fixture dish

namespace {

// One drop beside a decoy (E is the right key, R the wrong one), then a
// closing frame that waits 2000 ms with the cursor shown, then the result.
const dish::DishInfo& decoyDish() {
    static const dish::DishInfo info{
        .cls = "fixture_decoy_dish",
        .clockStart = 180,
        .divisor = 210,
        .closing = {.wait = true, .showCur = true, .timerField = "timerrrr", .timerHandler = "n"},
        .steps = {dish::dropping({.ingredient = "sugar",
                                  .target = "pot",
                                  .hint = "m1",
                                  .decoy = dish::Decoy{.pictures = {2, 3}, .correctKey = kKeyE},
                                  .key = "EorR"})},
    };
    return info;
}

Item item(ItemKind kind, const std::string& ref, const std::string& name, double x, double y, int from, int to,
          double w = 0, double h = 0) {
    Item it;
    it.kind = kind;
    it.ref = ref;
    it.name = name;
    it.base.x = x;
    it.base.y = y;
    it.from = from;
    it.to = to;
    it.w = w;
    it.h = h;
    return it;
}

const AssetLibrary& fixtureAssets() {
    static AssetLibrary lib = [] {
        AssetLibrary l = test::gameAssets();
        Symbol decoy{"fixture_decoy", "fixture", 3, false, {}, {}};
        decoy.items.push_back(item(ItemKind::Hit, "", "hitingre_ran", 0, 0, 1, 3, 60, 60));
        l.addSymbol(decoy);
        Symbol wrong{"fixture_wrong", "fixture", 40, false, {}, {}};
        wrong.labels = {{"over", 30}};  // where the drop step puts it away
        wrong.items.push_back(item(ItemKind::Rect, "", "", 0, 0, 2, 40, 10, 10));
        l.addSymbol(wrong);
        Symbol d{"fixture_decoy_dish", "fixture", 3, false, {}, {}};
        d.items = {item(ItemKind::Hit, "", "pot", 500, 200, 1, 1, 200, 60),
                   item(ItemKind::Symbol, "dish_sugar", "sugar", 900, 420, 1, 1),
                   item(ItemKind::Symbol, "fixture_decoy", "ingre_wrong", 700, 500, 1, 1),
                   item(ItemKind::Symbol, "fixture_wrong", "wrongg", 0, 0, 1, 1),
                   item(ItemKind::Symbol, "namtarn_move_55", "sugarmc", 600, 230, 1, 1),
                   item(ItemKind::Symbol, "dish_key_e", "aa", 100, 100, 1, 1),
                   item(ItemKind::Symbol, "dish_key_r", "bb", 200, 100, 1, 1),
                   item(ItemKind::Symbol, "dish_hint_drag", "m1", 990, 470, 1, 1),
                   item(ItemKind::Symbol, "timeup_24", "tu", 640, 360, 1, 1)};
        Item score = item(ItemKind::Text, "", "score", 0, 0, 3, 3, 100, 40);
        d.items.push_back(score);
        l.addSymbol(d);
        return l;
    }();
    return lib;
}

const ClassRegistry& fixtureClasses() {
    static ClassRegistry reg = [] {
        ClassRegistry r = test::gameClasses();
        r.add(ClassInfo{"fixture_decoy_dish", [] { return std::make_shared<dish::DishScreen>(decoyDish()); }, {}, {}});
        return r;
    }();
    return reg;
}

class Fixture {
public:
    Fixture() : runner_(fixtureAssets(), fixtureClasses(), gameHooks(), out_) {}
    std::string run(const std::string& lines) {
        out_.str("");
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);) {
            std::string err;
            if (!runner_.line(l, err)) {
                ADD_FAILURE() << l << ": " << err;
                break;
            }
        }
        return out_.str();
    }
    std::string ask(const std::string& line) {
        std::string s = run(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    GameRoot& root() { return *static_cast<GameRoot*>(runner_.root()); }

private:
    std::ostringstream out_;
    ScriptRunner runner_;
};

}  // namespace

TEST(DishDrop, WrongDropBesideADecoyPlaysWronggButTheStepGoesOn) {
    Fixture f;
    f.run("start fixture_decoy_dish\nframes 1\n");
    const std::string start =
        f.run("print child ingre_wrong frame\nprint child wrongg visible\nprint child wrongg frame\n");
    EXPECT_TRUE(start == "ingre_wrong.frame 2\nwrongg.visible true\nwrongg.frame 1\n" ||
                start == "ingre_wrong.frame 3\nwrongg.visible true\nwrongg.frame 1\n")
        << "the decoy's picture is drawn from its range: " << start;
    // Drag the decoy onto the pot: a wrong drop.
    f.run("move 730 530\ndown\nmove 600 230\nframes 1\n");
    EXPECT_EQ(
        f.run("print screen\nprint child ingre_wrong visible\nprint child wrongg playing\nprint child bb visible\n"
              "print child aa visible\n"),
        "screen fixture_decoy_dish 1\ningre_wrong.visible false\nwrongg.playing true\nbb.visible false\n"
        "aa.visible true\n")
        << "the decoy's key label (R, bb) goes";
    f.run("up\nframes 28\n");
    EXPECT_EQ(f.ask("print child wrongg visible"), "wrongg.visible true");
    f.run("frames 2\n");
    EXPECT_EQ(f.ask("print child wrongg visible"), "wrongg.visible false") << "at its frame 30 wrongg is hidden";
    // R, the wrong key, does what a wrong drop does; E does the correct drop.
    f.run("key 82\nframes 1\n");
    EXPECT_EQ(f.ask("print screen"), "screen fixture_decoy_dish 1");
    f.run("key 69\n");
    EXPECT_EQ(
        f.run("print child sugar visible\nprint child sugarmc playing\nprint child m1 visible\nprint child aa visible\n"
              "print handlers\n"),
        "sugar.visible false\nsugarmc.playing true\nm1.visible false\naa.visible false\n"
        "handlers frame=0 timers=1 keys=0\n");
}

TEST(DishClosing, AWaitingClosingFrameShowsTheCursorAndWaits2000Ms) {
    Fixture f;
    f.run("start fixture_decoy_dish\nframes 1\nkey 69\nframes 145\n");
    ASSERT_EQ(f.ask("print screen"), "screen fixture_decoy_dish 2");
    f.run("set field timee 180\n");
    EXPECT_TRUE(f.root().cur()->visible);
    EXPECT_EQ(f.ask("print handlers"), "handlers frame=0 timers=1 keys=0") << "the clock has stopped; the wait runs";
    EXPECT_NE(f.ask("print field timerrrr"), "field.timerrrr 0");
    f.run("wait 1966\n");
    EXPECT_EQ(f.ask("print screen"), "screen fixture_decoy_dish 2");
    f.run("wait 34\n");
    EXPECT_EQ(f.run("print screen\nprint handlers\nprint child score text\n"),
              "screen fixture_decoy_dish 3\nhandlers frame=0 timers=0 keys=0\nscore.text 85\n")
        << "180 counts left of the divisor 210";
}
