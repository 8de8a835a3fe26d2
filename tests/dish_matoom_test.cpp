// The bael fruit drink, `game_matoom`: stirring the pieces with the ladle
// (and the tilt), then heat, sugar and pour, by gestures and by keys.
#include <fstream>
#include <sstream>

#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// One circle of the ladle round the pan's middle (606, 330) through the
// four guide lines: top, right, bottom, left.
const char* kCircle =
    "move 606 230\nframes 1\nmove 706 330\nframes 1\nmove 606 430\nframes 1\nmove 506 330\nframes 1\n";
const char* kMiddle = "move 606 330\nframes 1\n";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// n alternations of A and D after the arming press.
std::string alternations(int n) {
    std::string out = "key 65\n";
    for (int i = 0; i < n; ++i) out += (i % 2 == 0) ? "key 68\n" : "key 65\n";
    return out;
}
std::string pos(Game& g, const char* piece) {
    return g.run(std::string("print child ") + piece + " x\nprint child " + piece + " y\n");
}
// The bundled demo's tilt (three samples, 18 frames), which the pad tests play on the pad instead.
const std::string kDemoTilt = "tilt 0.3 0\nframes 6\ntilt 0 0.3\nframes 6\ntilt 0 0\nframes 6\n";
// The dish on a device with no sensor reported yet, played up to the demo's tilt.
void toTheTilt(Game& g) {
    const std::string demo = test::bundledDemo("game_matoom");
    const size_t from = demo.find("start game_matoom\n") + 18, at = demo.find(kDemoTilt);
    ASSERT_NE(at, std::string::npos);
    g.run("start game_matoom\n");
    g.stage().setTiltFallback(true);  // as the window sets it until a sensor reports
    g.run(demo.substr(from, at - from));
}

}  // namespace

TEST(MatoomStirring, CirclesWithTheLadleForEachCook) {
    const std::pair<int, int> cases[] = {{1, 3}, {2, 6}, {3, 9}};
    for (auto [cook, circles] : cases) {
        Game g;
        g.run(test::startDish("game_matoom", cook) + repeat(kCircle, circles - 1) + kMiddle);
        EXPECT_EQ(g.run("print screen\nprint child stirr chround\n"),
                  "screen game_matoom 1\nstirr.chround " + std::to_string(circles - 1) + "\n")
            << cook;
        g.run(kCircle);
        EXPECT_EQ(g.ask("print screen"), "screen game_matoom 1") << "the step ends only off the lines";
        g.run(kMiddle);
        EXPECT_EQ(g.run("print screen\nprint handlers\nprint tilt\n"),
                  "screen game_matoom 2\nhandlers frame=0 timers=2 keys=0\ntilt listeners=1\n")
            << "cook " << cook << ": the ladle, the pieces' update, the keys and the control's check are gone;"
            << " the clock and the hint's one-shot run on";
        EXPECT_TRUE(g.root().cur()->visible) << "frame 2 shows the cursor";
    }
}

TEST(MatoomStirring, KeysAloneForEachCook) {
    const std::pair<int, int> cases[] = {{1, 60}, {2, 120}, {3, 180}};
    for (auto [cook, needed] : cases) {
        Game g;
        g.run(test::startDish("game_matoom", cook) + "move 20 700\nframes 1\n" + alternations(needed - 1));
        EXPECT_EQ(g.ask("print screen"), "screen game_matoom 1") << cook;
        g.run(needed % 2 == 0 ? "key 65\n" : "key 68\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_matoom 2\nhandlers frame=0 timers=2 keys=0\n")
            << cook;
        // The hint's one-shot runs its course, 2000 ms after the dish started, and stops itself.
        EXPECT_EQ(g.run("wait 2000\nprint screen\nprint handlers\n"),
                  "screen game_matoom 2\nhandlers frame=0 timers=1 keys=0\n")
            << cook;
    }
}

TEST(MatoomStirring, TheKeyboardStirHidesTheLadleWhichStillCounts) {
    Game g;
    g.run(test::startDish("game_matoom", 1) + kMiddle + "key 65\nkey 68\nframes 1\n");
    EXPECT_EQ(g.run("print child talil visible\nprint child tl_keybroad playing\n"),
              "talil.visible false\ntl_keybroad.playing true\n");
    g.run(kCircle);
    EXPECT_EQ(g.run("print child talil visible\nprint child talil x\nprint child stirr chround\n"),
              "talil.visible false\ntalil.x 506\nstirr.chround 1.05\n")
        << "the hidden ladle follows the pointer and its circle counts";
    g.run("frames 12\n");
    EXPECT_EQ(g.run("print child tl_keybroad frame\nprint child tl_keybroad playing\nprint child talil visible\n"),
              "tl_keybroad.frame 1\ntl_keybroad.playing false\ntalil.visible true\n");
}

TEST(MatoomStirring, TheFirstPieceUnderTheLadleInThePanFollowsIt) {
    Game g;
    g.run(test::startDish("game_matoom", 1) + "move 20 700\nframes 1\n");
    // chin2 lies on chin1; chin4 lies outside the pan.
    g.screen()->child("matoom_chin2")->x = 430;
    g.screen()->child("matoom_chin2")->y = 260;
    g.screen()->child("matoom_chin4")->x = 1150;
    g.screen()->child("matoom_chin4")->y = 650;
    g.run("move 425 300\nframes 1\n");
    EXPECT_EQ(pos(g, "matoom_chin1"), "matoom_chin1.x 425\nmatoom_chin1.y 300\n");
    EXPECT_EQ(pos(g, "matoom_chin2"), "matoom_chin2.x 430\nmatoom_chin2.y 260\n") << "one piece a frame";
    g.run("move 1150 660\nframes 1\n");
    EXPECT_EQ(pos(g, "matoom_chin4"), "matoom_chin4.x 1150\nmatoom_chin4.y 650\n") << "outside the pan it stays";
}

// The tilt moves matoom_chin1 by 15 px per g of the new sample in the
// direction the tilt changed; the first and any unchanged sample move
// nothing; the piece stays within 235..977 x 170..480.
TEST(MatoomTilt, SamplesSteerTheFirstPiece) {
    struct Case {
        double ax, ay;
        const char* x;
        const char* y;
    };
    const Case cases[] = {
        {0.3, 0, "420", "250"},     // unchanged
        {0.5, 0, "427.5", "250"},   // rising: +15 x 0.5
        {0.2, 0, "424.5", "250"},   // falling: -15 x 0.2
        {-0.6, 0, "415.5", "250"},  // tilted further left: left by 15 x 0.6
        {0, 0.4, "415.5", "256"},   // x back to 0 moves 0; y rising
        {-10, -10, "265.5", "170"}, {0, 0, "265.5", "170"}, {-10, -10, "235", "170"},
        {30, 30, "685", "480"},     {0, 0, "685", "480"},   {30, 30, "977", "480"},
    };
    Game g;
    g.run("start game_matoom\ntilt 0.3 0\nwait 200\n");
    EXPECT_EQ(pos(g, "matoom_chin1"), "matoom_chin1.x 420\nmatoom_chin1.y 250\n") << "the first sample moves nothing";
    for (const Case& c : cases) {
        std::ostringstream s;
        s << "tilt " << c.ax << " " << c.ay << "\nwait 200\n";
        g.run(s.str());
        EXPECT_EQ(pos(g, "matoom_chin1"), std::string("matoom_chin1.x ") + c.x + "\nmatoom_chin1.y " + c.y + "\n")
            << c.ax << " " << c.ay;
    }
    // The sampling goes on after the stirring step, where the piece is gone.
    g.run("set child stirr chround 99\nframes 2\ntilt 0.5 0.5\nwait 200\n");
    EXPECT_EQ(g.run("print screen\nprint field tmpX\nprint tilt\n"),
              "screen game_matoom 2\nfield.tmpX 0.5\ntilt listeners=1\n");
}

TEST(MatoomStirring, TheHintGoes2000MsAfterTheStartWhateverThePlayerDoes) {
    Game g;
    g.run("start game_matoom\n" + alternations(10) + "wait 1966\n");
    EXPECT_EQ(g.ask("print child m1 visible"), "m1.visible true") << "alternations do not hide it";
    g.run("wait 34\n");
    EXPECT_EQ(g.run("print child m1 visible\nprint handlers\n"), "m1.visible false\nhandlers frame=3 timers=1 keys=1\n")
        << "its timer stopped itself";
}

TEST(MatoomChain, KeysOnlyWhereKeysStandInForGestures) {
    Game g;
    g.run(test::startDish("game_matoom", 2) + "move 20 700\nframes 1\n" + alternations(120));
    ASSERT_EQ(g.ask("print screen"), "screen game_matoom 2");
    g.run("frames 160\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_matoom 4");
    EXPECT_EQ(g.run("print child m2 frame\nprint child m2 visible\n"), "m2.frame 1\nm2.visible true\n");
    // S alone, pressed and let go in turn once the marker is in cook 2's band.
    g.run("keydown 83\nframes 60\n");
    for (int i = 0; i < 20; ++i) g.run("keyup 83\nframes 1\nkeydown 83\nframes 1\n");
    g.run("keyup 83\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_matoom 5");
    g.run("frames 120\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_matoom 6");
    g.run("key 81\n");
    EXPECT_EQ(g.run("print child m3 visible\nprint child sugar visible\n"), "m3.visible false\nsugar.visible false\n");
    g.run("frames 150\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_matoom 7");
    g.run("key 80\nkey 80\nkey 80\nkey 80\n");  // P tips the pour a stage a press
    EXPECT_EQ(g.ask("print screen"), "screen game_matoom 8");
    g.run("frames 140\n");
    EXPECT_EQ(g.run("print screen\nprint child charWin frame\n"), "screen game_matoom 9\ncharWin.frame 2\n");
}

// A device with no motion sensor: the game's own tilt pad stands in while the
// dish samples the tilt, pushes the piece as a tilt would, and the drink is
// made to its result with no sensor at all. Headless (no window) it stays away.
TEST(MatoomTiltPad, TheFallbackTiltsThePieceAndTheDrinkIsMadeWithNoSensor) {
    const std::string demo = test::bundledDemo("game_matoom");
    const std::string& tilt = kDemoTilt;
    const size_t at = demo.find(tilt);
    ASSERT_NE(at, std::string::npos);
    {
        Game g;
        g.run(demo.substr(0, at));
        ASSERT_TRUE(g.root().child("tiltpad"));
        EXPECT_FALSE(g.root().child("tiltpad")->visible) << "a script's tilt needs no pad";
    }
    {
        Game g;
        g.run("start\n");
        g.stage().setTiltFallback(true);
        g.run("frames 2\n");
        EXPECT_FALSE(g.root().child("tiltpad")->visible) << "no pad on a screen that samples no tilt";
    }
    Game g;
    toTheTilt(g);
    DisplayObject* pad = g.root().child("tiltpad");
    ASSERT_TRUE(pad);
    EXPECT_TRUE(pad->visible);
    const std::string piece = "print child matoom_chin1 x\n";
    const double before = std::stod(g.run(piece).substr(16));
    // A finger pushes the pad's knob to the right: a tilt to the right, and the piece goes with it.
    g.run("touch begin 1 1172 600\nframes 2\ntouch move 1 1208 600\nframes 4\n");
    EXPECT_EQ(g.ask("print accelerometer"), "accelerometer 0.5 0");
    g.run("touch move 1 1280 600\nframes 6\n");
    EXPECT_EQ(g.ask("print accelerometer"), "accelerometer 1 0") << "one g at the rim and beyond";
    EXPECT_GT(std::stod(g.run(piece).substr(16)), before);
    g.run("touch end 1 1280 600\nframes 6\n");
    EXPECT_EQ(g.ask("print accelerometer"), "accelerometer 0 0") << "level again when the finger lifts";
    // The rest of the dish: nothing waits on a sensor.
    g.run(demo.substr(at + tilt.size()));
    EXPECT_EQ(g.ask("print screen"), "screen game_matoom 9");
    g.run("key 27\nframes 2\n");
    EXPECT_NE(g.ask("print screen").rfind("screen game_matoom", 0), 0u);
    EXPECT_FALSE(pad->visible) << "the pad goes with the dish";
}

// The first motion reading takes the tilt over from the pad: the pad goes, and a
// finger that was on it (or landed on it in the same frame) neither levels the
// sensor's reading when it lets go nor tilts any more.
TEST(MatoomTiltPad, AMotionSensorTakesOverFromAFingerOnThePad) {
    struct Case {
        const char* what;
        const char* before;  // the finger, before the sensor's first reading
        const char* after;   // and after it, with no frame between
    };
    const Case cases[] = {
        {"held on the pad", "touch begin 1 1172 600\nframes 2\ntouch move 1 1208 600\nframes 2\n", ""},
        {"landing with the reading", "", "touch begin 1 1172 600\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g;
        toTheTilt(g);
        g.run(c.before);
        // The window's rule for a sensor's reading: the fallback ends, the reading is the tilt.
        g.stage().setTiltFallback(false);
        g.stage().setTilt(-0.25, 0.5);
        g.run(std::string(c.after) + "frames 2\n");
        EXPECT_EQ(g.ask("print accelerometer"), "accelerometer -0.25 0.5");
        EXPECT_FALSE(g.root().child("tiltpad")->visible);
        g.run("touch move 1 1100 600\nframes 3\n");
        EXPECT_EQ(g.ask("print accelerometer"), "accelerometer -0.25 0.5") << "the finger still tilts";
        g.run("touch end 1 1100 600\nframes 3\n");
        EXPECT_EQ(g.ask("print accelerometer"), "accelerometer -0.25 0.5") << "the lift levelled the sensor's tilt";
    }
}
