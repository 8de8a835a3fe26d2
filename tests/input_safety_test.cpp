// Taps, touches and recordings that once crashed the game or fooled it: a
// press that changes the screen, objects freed between press and release,
// and a recorded session that must replay frame for frame.
#include <algorithm>
#include <sstream>

#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// The centre of a child of the current screen, as "X Y".
std::string centreOf(Game& g, const std::string& child) {
    Rect r = g.screen()->find(child)->boundsIn(nullptr);
    std::ostringstream s;
    s << r.x + r.w / 2 << " " << r.y + r.h / 2;
    return s.str();
}

}  // namespace

// Skip opens the main menu on its press; the menu's intro button lies under
// Skip, so the release of the same tap must not reach the new screen (nor the
// freed button under the pointer).
TEST(TapThatChangesTheScreen, TheReleaseStaysWithTheOldScreen) {
    struct Case {
        const char* name;
        const char* input;  // after "start introoo_12" with the pointer on Skip
    };
    const Case cases[] = {
        {"press, a frame, release", "down\nframes 1\nup\n"},
        {"press, a frame, click", "down\nframes 1\nclick\n"},
        {"click in one go", "click\n"},
        {"press, release, no frame between", "down\nup\n"},
        {"press, move on the spot, release", "down\nmove 0 0\nup\n"},
    };
    for (const auto& c : cases) {
        Game g;
        g.run("start introoo_12\nmoveto btskip\n");
        g.run(c.input);
        g.run("frames 2\n");
        EXPECT_EQ(g.ask("print screen"), "screen menu 1") << c.name;
    }
}

TEST(TapThatChangesTheScreen, AFingerOnSkipIsOneTapToo) {
    for (const char* between : {"", "frames 1\n"}) {
        Game g;
        g.run("start introoo_12\n");
        std::string at = centreOf(g, "btskip");
        g.run("touch begin 1 " + at + "\n" + between + "touch end 1 " + at + "\nframes 2\n");
        EXPECT_EQ(g.ask("print screen"), "screen menu 1") << "frames between: " << between;
    }
}

TEST(TapThatChangesTheScreen, InTouchPointModeTheNewScreenGetsNoTouchOfIt) {
    // The same tap in touch-point mode: begin and end go to the screen they began on.
    Game g;
    g.run("start introoo_12\n");
    g.stage().setTouchMode(TouchMode::TouchPoint);
    std::string at = centreOf(g, "btskip");
    g.run("touch begin 3 " + at + "\nframes 1\ntouch move 3 " + at + "\ntouch end 3 " + at + "\nframes 2\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1");

    Game m;  // the mouse, which is touch point 0 in this mode
    m.run("start introoo_12\n");
    m.stage().setTouchMode(TouchMode::TouchPoint);
    m.run("moveto btskip\ndown\nframes 1\nup\nframes 2\n");
    EXPECT_EQ(m.ask("print screen"), "screen menu 1");
}

// A double tap on a button that changes the screen: the second tap lands on
// the new screen's card under the finger (the first dish of each page) and
// must not open it; the same tap once a double tap's gap has passed does.
TEST(TapThatChangesTheScreen, TheSecondTapOfADoubleTapOpensNothing) {
    struct Case {
        const char* name;
        const char* toButton;  // leads to the button, the pointer on it
        const char* gap;       // between the two taps
        const char* screen;    // where the player is after the second tap
    };
    const char* mainCourse = "start menu\nframes 2\nmoveto btmain\n";
    const char* dishChoice = "start game_matoom\nframes 2\nkey 27\nframes 2\nmoveto pausecard.btleave\n";
    const Case cases[] = {
        {"Main course, double tap", mainCourse, "frames 3\n", "screen choose_menu_forone 1"},
        {"Main course, a slow double tap", mainCourse, "frames 8\n", "screen choose_menu_forone 1"},
        {"Main course, then a tap after the gap", mainCourse, "wait 300\n", "screen game_matoom 1"},
        {"the pause card's Dish choice, double tap", dishChoice, "frames 3\n", "screen choose_menu_forone 1"},
        {"Dish choice, then a tap after the gap", dishChoice, "wait 300\n", "screen game_takrai 1"},
    };
    for (const auto& c : cases) {
        Game g;
        g.run(c.toButton);
        g.run(std::string("click\n") + c.gap + "click\nframes 2\n");
        EXPECT_EQ(g.ask("print screen"), c.screen) << c.name;
    }
}

// A live session recorded with the window's recorder replays headless to the
// same screen, whatever frame the tap fell on: a tap just before the title's
// input delay ends is ignored both live and in the replay.
TEST(Recording, ReplaysTheSameFrames) {
    const auto& lib = gk::test::gameAssets();
    const auto& reg = gk::test::gameClasses();
    for (int tapFrame = 14; tapFrame <= 22; ++tapFrame) {
        std::ostringstream script;
        std::string live;
        {
            RecordingSound sound;
            Stage stage(lib, reg, sound, 7);
            SessionRecorder rec(script);
            auto hooks = gameHooks();
            auto root = hooks.start(stage);
            ASSERT_TRUE(root);
            stage.tick();
            rec.started(stage, 7, "");
            while (stage.frameCount() < tapFrame) stage.tick();
            Rect r = hooks.screen(*root)->find("btplay")->boundsIn(nullptr);
            std::ostringstream mv;
            mv << "move " << r.x + r.w / 2 << " " << r.y + r.h / 2;
            stage.pointerMove(r.x + r.w / 2, r.y + r.h / 2);
            rec.line(stage, mv.str());
            stage.pointerDown();
            rec.line(stage, "down");
            stage.pointerUp();
            rec.line(stage, "up");
            for (int i = 0; i < 3; ++i) stage.tick();
            rec.finish(stage);
            Clip* s = hooks.screen(*root);
            live = "screen " + s->className() + " " + std::to_string(s->currentFrame()) + "\n";
        }
        std::istringstream in(script.str());
        std::ostringstream out;
        ScriptRunner replay(lib, reg, gameHooks(), out);
        ASSERT_EQ(replay.run(in), 0) << script.str();
        EXPECT_EQ(out.str(), live) << "tap at frame " << tapFrame << "\n" << script.str();
    }
}

// Every malformed script line stops the run with exit code 2 and one clear
// line naming it; numbers past the documented bounds are refused, never cut,
// wrapped or left to run forever.
TEST(ScriptInput, EachBadLineIsOneClearRefusal) {
    struct Case {
        std::string line;
        const char* expect;
    };
    const Case cases[] = {
        {"move 1e300 1e300", "move needs two numbers from -1000000 to 1000000"},
        {"move 1 nan", "move needs two numbers"},
        {"move 1", "usage: move X Y"},
        {"move 1 2 3", "usage: move X Y"},
        {"wait 1e300", "wait needs milliseconds from 0 to 86400000"},
        {"wait 1e18", "wait needs milliseconds from 0 to 86400000"},
        {"wait -5", "wait needs milliseconds"},
        {"frames 99999999999", "frames needs a whole number from 0 to 2592000"},
        {"frames -1", "frames needs a whole number"},
        {"frames 1.5", "frames needs a whole number"},
        {"set root charSelect 1e10", "'1e10' does not fit field 'charSelect'"},
        {"set root charSelect inf", "does not fit field 'charSelect'"},
        {"key 99999999999", "a key code is a whole number from 0 to 65535"},
        {"touch begin 5000000000 1 1", "touch needs an id from 0 to 1000000"},
        {"touch push 1 1 1", "touch begin, move or end, not 'push'"},
        {"tilt 1e9 0", "tilt needs two numbers from -1000 to 1000"},
        {"print screen now", "usage: print screen"},
        {"print handlers all", "usage: print handlers [list]"},
        {"dance", "unknown command 'dance'"},
        {std::string("fr\x01\xff"
                     "ames 1"),
         "unknown command 'fr\\x01\\xFFames'"},
        {std::string(1 << 20, 'a'), "unknown command 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...'"},
        {std::string((1 << 20) + 1, 'a'), "longer than 1048576 characters"},
        {"start no_such_screen", "no screen class 'no_such_screen'"},
        {"swipe 1e308 -1e308", "swipe needs two numbers from -1000000 to 1000000"},
        {"move +-5 3", "move needs two numbers"},
        {"frames +-5", "frames needs a whole number"},
        {"key ++65", "a key code is a whole number"},
    };
    for (const Case& c : cases) {
        std::istringstream in("start\n" + c.line + "\nprint screen\n");
        std::ostringstream out;
        ScriptRunner runner(test::gameAssets(), test::gameClasses(), gameHooks(), out);
        testing::internal::CaptureStderr();
        int code = runner.run(in);
        std::string err = testing::internal::GetCapturedStderr();
        const std::string shown = c.line.substr(0, 40);
        EXPECT_EQ(code, 2) << shown;
        EXPECT_EQ(err.rfind("script line 2: ", 0), 0u) << shown << ": " << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << shown << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << shown << ": one line";
        EXPECT_EQ(out.str(), "") << shown << ": nothing after the bad line runs";
    }
}

// What a script may say either way: a plus sign on any number, whole or
// not, and a byte order mark before the first line (as some editors save).
TEST(ScriptInput, PlusSignsAndAByteOrderMarkAreRead) {
    std::istringstream in(
        "\xEF\xBB\xBFstart\nframes +5\nkey +65\nmove +5 +6\nswipe +1 -1\nprint time\nprint pointer\n");
    std::ostringstream out;
    ScriptRunner runner(test::gameAssets(), test::gameClasses(), gameHooks(), out);
    EXPECT_EQ(runner.run(in), 0);
    EXPECT_EQ(out.str(), "time 200 frame 6\npointer 5 6\n");
}

TEST(ScriptInput, AFarMoveLeavesTheNextMoveExact) {
    Game g;
    g.run("start\nmove 1000000 -1000000\nmove 10 20\n");
    EXPECT_EQ(g.ask("print pointer"), "pointer 10 20");
    g.run("wait 100000\n");  // a long wait ends, and later waits still run
    g.run("wait 1000\n");
    EXPECT_EQ(g.ask("print time"), "time 101033.33333333333 frame 3031");
}

// Away in the background the game runs no frame: the dish clock and its
// timers lose no time and do not fire, the sound pauses; a hundred trips
// away and back change nothing but the trips.
TEST(Lifecycle, AwayLosesNoTimeAndPausesTheSound) {
    Game g;
    g.run("start game_takrai\nwait 2400\n");
    const std::string before = g.run("print field timee\nprint time\nprint handlers\n");
    g.run("background\nframes 900\nwait 30000\n");
    EXPECT_TRUE(g.sound().paused);
    EXPECT_EQ(g.run("print field timee\nprint time\nprint handlers\n"), before) << "nothing ran while away";
    g.run("foreground\n");
    EXPECT_FALSE(g.sound().paused);
    g.run("wait 800\n");
    EXPECT_NE(g.ask("print field timee"), "field.timee 120") << "the clock goes on once back";

    Game h;
    h.run("start game_matoom\nframes 1\n");
    for (int i = 0; i < 100; ++i) h.run("background\nframes 5\nforeground\nframes 1\n");
    EXPECT_EQ(h.ask("print time"), "time 3400 frame 102") << "only the frames between trips ran";
    EXPECT_FALSE(h.sound().paused);
}

// Away, no input reaches the game: whatever the player does in the
// background, the game comes back as it went, with no click heard.
TEST(Lifecycle, AwayNoInputReachesTheGame) {
    struct Case {
        const char* what;
        const char* setup;
        const char* input;  // while away
    } cases[] = {
        {"a click on the title's play", "start\nwait 700\n", "moveto btplay\nclick\n"},
        {"a finger's tap on it", "start\nwait 700\n", "touch begin 1 640 644\ntouch end 1 640 644\n"},
        {"Tab and Enter on the menu", "start menu\nframes 1\n", "key 9\nkey 13\n"},
        {"a swipe on dish choice", "start choose_menu_forone\nframes 2\nmoveto gesTab\n", "swipe -1 0\n"},
        {"Escape in a dish", "start game_takrai\nwait 2400\n", "key 27\n"},
        {"the slicing keys in a dish", "start game_takrai\nwait 2400\n", "key 87\nkey 88\nkey 87\nkey 88\n"},
    };
    for (const Case& c : cases) {
        auto after = [&](const std::string& input) {
            Game g;
            g.run(c.setup);
            g.run("print feedback\nprint sounds\nbackground\n" + input + "foreground\nframes 1\n");
            return g.run("print screen\nprint feedback\nprint sounds\n") +
                   stateLine(g.stage(), g.runner().root(), g.screen());
        };
        EXPECT_EQ(after(c.input), after("")) << c.what << " reached the game while it was away";
    }
}

// What is held down as the game goes away is let go: a key handler hears
// the key up, and a press ends with no click (the release made away, or
// after the return, is no tap); the next tap plays as ever.
TEST(Lifecycle, GoingAwayLetsGoOfWhatIsHeld) {
    std::vector<int> ups;
    Game g;
    g.run("start\nwait 700\n");
    auto listener = std::make_shared<DisplayObject>();
    g.stage().root().addChild(listener);
    listener->onKeyUp("heard", [&](int k) { ups.push_back(k); });
    g.run("keydown 83\nmoveto btplay\ndown\nprint feedback\nbackground\n");
    EXPECT_EQ(ups, std::vector<int>{83}) << "the key held as the game went away is let up";
    g.run("keyup 83\nup\nforeground\nframes 1\n");
    EXPECT_EQ(ups, std::vector<int>{83}) << "a key-up made away is not heard";
    g.run("up\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu_first 1") << "the press ended with the trip: no click";
    EXPECT_EQ(g.run("print feedback\n"), "");
    g.run("click\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1") << "the next tap plays";
    g.stage().root().removeChild(listener.get());
}

// Whatever handler frees the object under the pointer or a finger, in
// whichever input path, the next events find nothing freed (run under
// AddressSanitizer this is where a use-after-free would show).
TEST(FreedTargets, EveryInputPathLetsGoOfWhatAHandlerRemoved) {
    const Ev kinds[] = {Ev::Press,      Ev::Release,  Ev::Click,     Ev::RollOver,      Ev::RollOut,     Ev::Swipe,
                        Ev::TouchBegin, Ev::TouchEnd, Ev::TouchMove, Ev::TouchRollOver, Ev::TouchRollOut};
    const char* input =
        "move 40 40\ndown\nmove 45 45\nup\nclick\nswipe 1 0\nmove 400 400\nmove 40 40\n"
        "touch begin 1 40 40\ntouch move 1 42 42\ntouch move 1 400 400\ntouch move 1 40 40\ntouch end 1 40 40\n"
        "down\nmove 300 40\nup\nframes 1\n";
    for (bool touchPoints : {false, true})
        for (Ev kind : kinds) {
            Game g;
            g.run("start menu\nframes 1\n");
            if (touchPoints) g.stage().setTouchMode(TouchMode::TouchPoint);
            auto holder = std::make_shared<DisplayObject>();
            g.stage().root().addChild(holder);
            std::weak_ptr<DisplayObject> gone;
            {
                auto target = g.stage().create("bt_back");
                ASSERT_TRUE(target);
                target->x = 0;
                target->y = 0;
                gone = target;
                DisplayObject* raw = target.get();
                std::weak_ptr<DisplayObject> weakHolder = holder;
                target->on(kind, "removeMe", [weakHolder, raw](const Event&) {
                    if (auto h = weakHolder.lock()) h->removeChild(raw);
                });
                target->on(Ev::Swipe, "takesSwipes", [](const Event&) {});
                holder->addChild(target);
            }
            g.run(input);
            const bool heard = touchPoints || static_cast<int>(kind) < static_cast<int>(Ev::TouchBegin);
            if (heard) {  // touch points are reported as such in touch-point mode only
                EXPECT_TRUE(gone.expired() || !gone.lock()->onStage()) << "event kind " << static_cast<int>(kind);
            }
            g.run(input);  // again, with nothing left to hit
        }
}
