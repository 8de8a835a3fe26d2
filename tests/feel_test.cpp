// What answers the player's actions: the counters beside the gesture steps,
// the dwell ring, the clock's last seconds, brisk stirring in the dishes, and
// the feedback sounds, which never reach the game's two channels.
#include <algorithm>
#include <cmath>

#include "controls/gesture.hpp"
#include "dish_play.hpp"
#include "dishes/dish_frame.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// The feedback sounds started since the game began, in order.
std::vector<std::string> feedbackNames(Game& g) {
    std::vector<std::string> v;
    for (auto& e : g.sound().feedback) v.push_back(e.name);
    return v;
}

int countOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Whether a sizzle still plays: feedback sounds get the handles -1, -2, ...
// in the order they start, and a stopped one leaves the playing set.
bool sizzling(Game& g) {
    const auto& fb = g.sound().feedback;
    for (size_t i = 0; i < fb.size(); ++i)
        if (fb[i].name == "fb_sizzle" && g.sound().playing.count(-static_cast<int>(i) - 1)) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- feedback sounds

TEST(FeedbackSounds, AWholeDishLeavesTheGameChannelsAsTheyWereWithoutThem) {
    std::string soundsOn, soundsOff;
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "feedback on" : "feedback off");
        Game g;
        const std::string out =
            g.run(std::string(on ? "" : "set root feedbackOn 0\n") + test::bundledDemo("game_takrai") +
                  "frames 90\nprint sounds\nprint root soundBG\nprint root soundEF\n");
        (on ? soundsOn : soundsOff) = out;
        const auto fb = feedbackNames(g);
        if (!on) {
            EXPECT_TRUE(fb.empty());
            continue;
        }
        for (const char* s : {"fb_tick", "fb_chop", "fb_sizzle", "fb_ding", "fb_pop", "fb_pour", "fb_win"})
            EXPECT_TRUE(has(fb, s)) << s;
        EXPECT_FALSE(has(fb, "fb_lose"));
        for (auto& e : g.sound().feedback) EXPECT_EQ(e.role, "fb");
        for (auto& e : g.sound().log) EXPECT_NE(e.name.rfind("fb_", 0), 0u) << e.name << " on a game channel";
        EXPECT_EQ(g.run("print feedback\n").substr(0, 17), "feedback fb_tick\n");
        EXPECT_EQ(g.run("print feedback\n"), "") << "each is printed once";
    }
    EXPECT_EQ(soundsOn, soundsOff) << "print sounds and the two channels' handles";
}

// A wrong ingredient knocks, dropped by its key or dragged onto the pot; the
// right one pops; the heat step held to its end rings.
TEST(FeedbackSounds, AWrongIngredientKnocksAndTheRightOnePops) {
    for (bool dragged : {false, true}) {
        SCOPED_TRACE(dragged ? "dragged" : "by its key");
        Game g;
        g.run("start game_masman\nframes 1\n");
        g.screen()->gotoAndStop(2);  // the chicken beside a wrong meat
        g.run("frames 1\nprint feedback\n");
        g.run(dragged ? test::dragOnto("ingre_wrongm", "krati") : "key 82\nframes 1\n");
        EXPECT_EQ(g.run("print feedback\n"), "feedback fb_wrong\n");
        g.run("key 69\nframes 1\n");
        EXPECT_EQ(g.run("print feedback\n"), "feedback fb_pop\n");
    }
}

TEST(FeedbackSounds, ALostDishFallsSoftlyAndTheStartSwitchTurnsThemOff) {
    {
        Game g;
        g.run("start game_takrai\nwait 96900\nframes 90\n");
        EXPECT_TRUE(has(feedbackNames(g), "fb_lose"));
        EXPECT_FALSE(has(feedbackNames(g), "fb_win"));
    }
    // --no-feedback: every game root of the run starts with them off.
    GameRoot::feedbackAtStart = 0;
    Game g;
    g.run(test::bundledDemo("game_takrai") + "frames 90\n");
    GameRoot::feedbackAtStart = 1;
    EXPECT_EQ(g.ask("print root feedbackOn"), "root.feedbackOn 0");
    EXPECT_TRUE(g.sound().feedback.empty());
    EXPECT_EQ(g.root().feedback("click"), 0);
}

TEST(FeedbackSounds, TheSizzleLastsWhileTheMarkerIsInTheBand) {
    Game g;
    g.run("start controls_lab\nframes 2\nmoveto t.mctouch\ndown\n");
    int inside = 0, ringWas = 0;
    bool grew = true;
    for (int f = 0; f < 80 && inside < 12; ++f) {
        g.run("frames 1\n");
        const bool in = g.ask("print child t.tf frame") == "t.tf.frame 2";
        EXPECT_EQ(g.ask("print child t.dwell visible"), in ? "t.dwell.visible true" : "t.dwell.visible false");
        EXPECT_EQ(sizzling(g), in) << "frame " << f;
        if (!in) continue;
        ++inside;
        const std::string fr = g.ask("print child t.dwell frame");
        const int ring = std::stoi(fr.substr(fr.rfind(' ') + 1));
        grew = grew && ring >= ringWas && ring >= 2;
        ringWas = ring;
    }
    EXPECT_GE(inside, 8);
    EXPECT_TRUE(grew) << "the ring fills frame by frame while the marker stays in the band";
    EXPECT_GE(ringWas, 4);
    // Held on, the marker rises out of the band: the ring goes and the sizzle stops.
    g.run("frames 30\n");
    EXPECT_EQ(g.ask("print child t.dwell visible"), "t.dwell.visible false");
    EXPECT_FALSE(sizzling(g));
    EXPECT_EQ(countOf(feedbackNames(g), "fb_sizzle"), 1);
}

TEST(FeedbackSounds, ADishLeftInTheBandLeavesNoSizzle) {
    Game g;
    g.run("start game_takrai\nframes 1\n");
    g.screen()->gotoAndStop(3);  // the heat step
    g.run("frames 1\nmoveto t.mctouch\ndown\nframes 62\n");
    ASSERT_EQ(g.ask("print child t.tf frame"), "t.tf.frame 2");
    ASSERT_TRUE(sizzling(g));
    g.run("wait 96900\nframes 40\n");  // time runs out in the band
    EXPECT_FALSE(sizzling(g)) << "the sizzle ends with the step";
}

// ---------------------------------------------------------------- counters

TEST(StepCounters, TheSlicingCounterFollowsSlicesKeysAndRounds) {
    Game g;
    g.run("start game_takrai\nframes 2\n");
    EXPECT_EQ(g.run("print child tally.count text\nprint child tally.what text\n"),
              "tally.count.text 0 / 12\ntally.what.text slices, round 1/3\n");
    const std::string swipe =
        "move 568 280\nframes 2\nmove 568 360\nframes 1\nmove 568 440\nframes 1\nmove 568 510\nframes 2\n";
    g.run(test::repeat(swipe, 3));
    EXPECT_EQ(g.ask("print child tally.count text"), "tally.count.text 3 / 12");
    for (int presses : {4, 5, 9}) {  // tenths of a slice: the counter shows the whole slices
        g.run(test::alternate(kKeyW, kKeyX, presses));
        const std::string c = g.ask("print child slide chround");
        const double counted = std::stod(c.substr(c.rfind(' ') + 1));
        EXPECT_EQ(g.ask("print child tally.count text"),
                  "tally.count.text " + std::to_string(static_cast<int>(std::floor(counted))) + " / 12")
            << counted;
    }
    const std::string c = g.ask("print child slide chround");
    const int toGo = static_cast<int>(std::ceil(12 - std::stod(c.substr(c.rfind(' ') + 1))));
    g.run(test::repeat(swipe, toGo) + "frames 1\n");
    EXPECT_EQ(g.run("print child slide chround\nprint child tally.count text\nprint child tally.what text\n"),
              "slide.chround 0\ntally.count.text 0 / 12\ntally.what.text slices, round 2/3\n");
    g.run("wait 96900\nframes 40\n");
    EXPECT_FALSE(g.screen()->child("tally")) << "the counter ends with its step";
}

// The counter names what its step counts.
TEST(StepCounters, EachStepCountsInItsOwnWord) {
    struct Row {
        const char* dish;
        int frame;
        const char* what;
    } rows[] = {{"game_takrai", 1, "slices, round 1/3"},
                {"game_somtum", 1, "shreds"},
                {"game_somtum", 5, "pounds"},
                {"game_somtum", 10, "pounds"},
                {"game_kanomtom", 2, "squeezes"},
                {"game_sarim", 8, "presses"},
                {"game_matoom", 1, "circles"}};
    for (const Row& r : rows) {
        Game g;
        g.run(std::string("start ") + r.dish + "\nframes 1\n");
        if (r.frame != 1) g.screen()->gotoAndStop(r.frame);
        g.run("frames 1\n");
        EXPECT_EQ(g.ask("print child tally.what text"), std::string("tally.what.text ") + r.what)
            << r.dish << " " << r.frame;
    }
}

// The dumplings' squeeze ends on its one cut and the flowers' 7 s animation
// plays in the same frame: the guide lines, lit by the cut, go dim with the
// step and stay dim through it.
TEST(StepCounters, GuideLinesGoDimWhenTheirStepEnds) {
    Game g;
    g.run("start game_kanomtom\nframes 1\n");
    g.screen()->gotoAndStop(2);
    g.run("frames 1\n");
    auto* ctl = dynamic_cast<SlideControl*>(g.screen()->find("slide4"));
    ASSERT_TRUE(ctl);
    std::string stroke;
    for (const char* line : ctl->member.lines) {
        const Rect r = ctl->child(line)->boundsIn(nullptr);
        stroke += "move " + formatNumber(r.x + r.w / 2) + " " + formatNumber(r.y + r.h / 2) + "\nframes 1\n";
    }
    g.run(stroke + "frames 30\n");
    ASSERT_EQ(g.ask("print child namaun playing"), "namaun.playing true") << "the cut was made";
    for (const char* line : ctl->member.lines)
        EXPECT_EQ(g.ask(std::string("print child slide4.") + line + " frame"),
                  std::string("slide4.") + line + ".frame 1");
}

TEST(StepCounters, TheStirringCounterFollowsEachMember) {
    struct Row {
        const char* dish;
        int frame;
        const char* control;
        const char* counter;
        int need;  // circles, first cook
        int perCircle = 1;
    };
    const Row rows[] = {
        {"game_matoom", 1, "stirr", "chround", 3},     // `stir`: its callback comes before the count
        {"game_masman", 11, "stirr2", "chround2", 3},  // `stir2_194`: after
        // The pointer member; the dish adds one more a round, so 4 rounds make its 7.
        {"game_kanomtom", 11, "stirr3", "chround3", 4, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dish);
        Game g;
        g.run(std::string("start ") + r.dish + "\nframes 1\n");
        if (r.frame != 1) g.screen()->gotoAndStop(r.frame);
        g.run("frames 1\n");
        const std::string need = " / " + std::to_string(r.need);
        EXPECT_EQ(g.ask("print child tally.count text"), "tally.count.text 0" + need);
        const Vec2 c = g.screen()->child(r.control)->localToGlobal({0, 0});
        g.run(test::circleAround(c.x, c.y, 98, -30, 360, 15) + "move " + formatNumber(c.x) + " " + formatNumber(c.y) +
              "\nframes 1\n");
        const std::string counted = std::to_string(r.perCircle);
        EXPECT_EQ(g.ask(std::string("print child ") + r.control + " " + r.counter),
                  std::string(r.control) + "." + r.counter + " " + counted);
        EXPECT_EQ(g.ask("print child tally.count text"), "tally.count.text 1" + need) << "one circle";
        EXPECT_EQ(countOf(feedbackNames(g), "fb_stir"), 1);
    }
}

// ---------------------------------------------------------------- brisk stirring

// Circles at two a second with each dish's own ladle, round the dotted ring
// and a little wider or tighter, all count.
TEST(BriskStirring, EveryStirringStepCountsCirclesAtTwoASecond) {
    struct Row {
        const char* screen;
        int frame;  // 0: the screen as it opens
        const char* control;
        const char* counter;
        int perCircle = 1;  // what the dish adds to the count for a circle
    };
    const Row rows[] = {
        {"game_matoom", 0, "stirr", "chround"},         {"game_masman", 11, "stirr2", "chround2"},
        {"game_sarim", 5, "stirr2", "chround2"},        {"game_sarim", 7, "stirr", "chround"},
        {"game_kanomtom", 4, "stirr", "chround"},       {"game_kanomtom", 7, "stirr2", "chround2"},
        {"game_kanomtom", 11, "stirr3", "chround3", 2},  // the pointer member; a round of the dough counts twice
        {"controls_lab", 0, "stirr2", "chround2"},
    };
    for (const Row& r : rows)
        for (double radius : {60.0, 98.0, 146.0})
            for (double phase = 0; phase < 24; phase += 3) {
                SCOPED_TRACE(std::string(r.screen) + " radius " + formatNumber(radius) + " phase " +
                             formatNumber(phase));
                Game g;
                g.run(std::string("set root roundStir 20 20 20\nstart ") + r.screen + "\nframes 2\n");
                if (r.frame) {
                    g.screen()->gotoAndStop(r.frame);
                    g.run("frames 1\n");
                }
                if (std::string(r.screen) == "controls_lab") dish::setNumber(g.screen()->child(r.control), "def2", 100);
                const Vec2 c = g.screen()->child(r.control)->localToGlobal({0, 0});
                g.run(test::circleAround(c.x, c.y, radius, -40 + phase, 4 * 360, 15));
                EXPECT_EQ(g.ask(std::string("print child ") + r.control + " " + r.counter),
                          std::string(r.control) + "." + r.counter + " " + std::to_string(4 * r.perCircle));
            }
}

// ---------------------------------------------------------------- the clock

TEST(Clock, WarnsInItsLastTenSecondsAndKeepsItsText) {
    Game g;
    g.run("start game_takrai\nframes 1\n");
    g.run("set field timee 11\nwait 800\n");
    EXPECT_EQ(g.ask("print child timer text"), "timer.text 0   11");
    EXPECT_FALSE(g.screen()->child("clockwarn")) << "no warning before the last ten seconds";
    g.run("wait 800\n");
    EXPECT_EQ(g.run("print child timer text\nprint child clockwarn visible\n"),
              "timer.text 0   10\nclockwarn.visible true\n");
    auto* timer = as<TextField>(g.screen()->child("timer"));
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->color.r, dish::kClockWarnColor.r);
    g.run("wait 8000\nframes 40\n");
    EXPECT_FALSE(g.screen()->child("clockwarn")) << "the warning ends with the clock";
}

// ---------------------------------------------------------------- haptics

namespace {
// The buzzes the game asked of the device, in ms, in order.
struct Buzzes {
    std::vector<int> ms;
    explicit Buzzes(Game& g) {
        g.stage().setVibrator([this](int v) { ms.push_back(v); });
    }
    int count(int v) const { return static_cast<int>(std::count(ms.begin(), ms.end(), v)); }
};
}  // namespace

TEST(Haptics, ADishBuzzesForEachSliceCircleStepAndTheResultWithBothSwitchesOn) {
    struct Case {
        const char* dish;
        const char* sound;  // the feedback sound each small buzz goes with
        int small;          // that buzz
        int steps;          // the steps the player does
    };
    for (const Case c : {Case{"game_takrai", "fb_chop", 12, 4}, Case{"game_matoom", "fb_stir", 20, 0}}) {
        SCOPED_TRACE(c.dish);
        Game g;
        Buzzes b(g);
        g.run(test::bundledDemo(c.dish) + "frames 90\n");
        const int sounds = countOf(feedbackNames(g), c.sound);
        EXPECT_GT(sounds, 0);
        EXPECT_EQ(b.count(c.small), sounds) << "one buzz with every counted slice or finished circle";
        if (c.steps) {
            EXPECT_EQ(b.count(35), c.steps) << "one buzz for each step the player finished";
        }
        EXPECT_GT(b.count(35), 0);
        EXPECT_EQ(b.count(90), 1) << "and one for the result";
    }
    for (const char* off : {"set root feedbackOn 0\n", "set root vibrationOn 0\n"}) {
        SCOPED_TRACE(off);
        Game g;
        Buzzes b(g);
        g.run(std::string(off) + test::bundledDemo("game_takrai") + "frames 90\n");
        EXPECT_TRUE(b.ms.empty()) << b.ms.size() << " buzzes";
    }
}
