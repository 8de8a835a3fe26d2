// The tom yum soup, `game_tomyum`: the mushrooms sliced once through, then
// nine ingredients into the pot, eight of them beside a decoy.
#include <cstring>
#include <random>

#include "dish_routes.hpp"
#include "harness.hpp"

using namespace gk;
using gk::test::alternate;
using gk::test::Game;
using namespace gk::test::tomyum;
using gk::test::repeat;

TEST(TomyumSlicing, OnePassToTheGoalForEachCook) {
    const std::pair<int, int> cases[] = {{1, 6}, {2, 9}, {3, 3}};
    for (auto [cook, swipes] : cases) {
        Game g;
        g.run(test::startDish("game_tomyum", cook) + repeat(kSwipe, swipes - 1) +
              "move 616 280\nframes 1\nmove 616 500\n");
        EXPECT_EQ(g.run("print child hed frame\nprint child m1 visible\n"), "hed.frame 6\nm1.visible false\n") << cook;
        g.run("frames 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_tomyum 2") << cook;
    }
}

TEST(TomyumSlicing, KeysAloneAndTenAlternationsThenASwipe) {
    const std::pair<int, int> cases[] = {{1, 120}, {2, 180}, {3, 60}};
    for (auto [cook, needed] : cases) {
        Game g;
        g.run(test::startDish("game_tomyum", cook) + alternate(kKeyW, kKeyX, needed - 1) + "key 88\nkey 88\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_tomyum 1") << cook << ": pressing X again counts nothing";
        g.run("key 87\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_tomyum 2\nhandlers frame=1 timers=1 keys=1\n")
            << cook << ": the slicing's handlers are gone, the first drop's are in";
    }
    Game g;
    g.run(test::startDish("game_tomyum", 1) + alternate(kKeyW, kKeyX, 10) + kSwipe);
    EXPECT_EQ(g.run("print child slide chround\nprint child hed frame\nprint screen\n"),
              "slide.chround 1.5\nhed.frame 1\nscreen game_tomyum 1\n");
}

TEST(TomyumDrops, TheKeysOfEachDropAndTheWrongOne) {
    for (const Drop& d : kDrops) {
        Game g;
        g.run(test::startDish("game_tomyum", 1) + upTo(d.frame));
        ASSERT_EQ(g.ask("print screen"), "screen game_tomyum " + std::to_string(d.frame));
        const std::string n = d.frame == 2 ? "" : std::to_string(d.frame - 1);
        const std::string decoyLabel = (d.key == kKeyR ? "aa" : "bb") + n;
        const std::string itemLabel = (d.key == kKeyR ? "bb" : "aa") + n;
        const int frame =
            std::stoi(g.ask(std::string("print child ") + d.decoy + " frame").substr(std::strlen(d.decoy) + 7));
        const std::pair<int, int> range = d.frame == 2   ? std::pair{6, 9}
                                          : d.frame == 3 ? std::pair{9, 11}
                                          : d.frame == 4 ? std::pair{1, 4}
                                          : d.frame == 5 ? std::pair{6, 9}
                                          : d.frame <= 7 ? std::pair{1, 5}
                                          : d.frame == 8 ? std::pair{2, 5}
                                                         : std::pair{8, 11};
        EXPECT_TRUE(frame >= range.first && frame <= range.second) << d.decoy << " shows picture " << frame;
        g.run("key " + std::to_string(d.key == kKeyR ? kKeyE : kKeyR) + "\n");
        EXPECT_EQ(g.run(std::string("print screen\nprint child ") + d.decoy +
                        " visible\nprint child wrongg playing\nprint child " + decoyLabel + " visible\nprint child " +
                        itemLabel + " visible\n"),
                  "screen game_tomyum " + std::to_string(d.frame) + "\n" + d.decoy +
                      ".visible false\nwrongg.playing true\n" + decoyLabel + ".visible false\n" + itemLabel +
                      ".visible true\n")
            << "frame " << d.frame;
        g.run("key " + std::to_string(d.key) + "\n");
        EXPECT_EQ(
            g.run(std::string("print child ") + d.item + " visible\nprint child " + d.starter +
                  " playing\nprint handlers\n"),
            std::string(d.item) + ".visible false\n" + d.starter + ".playing true\nhandlers frame=0 timers=1 keys=0\n")
            << "frame " << d.frame;
        g.run("frames 100\n");
        EXPECT_EQ(g.ask("print screen"), "screen game_tomyum " + std::to_string(d.frame + 1));
    }
}

TEST(TomyumDrops, TheShrimpCountsOnlyWhileItsAnimationRests) {
    Game g;
    g.run(test::startDish("game_tomyum", 1) + upTo(4));
    // The shrimp's animation already past its first frame: the shrimp in the pot does nothing.
    g.screen()->childClip("shrimpmc")->gotoAndStop(3);
    g.run("moveto shrimp\ndown\nmove 800 400\nframes 1\nmove 660 320\nframes 2\n");
    EXPECT_EQ(g.run("print child shrimp visible\nprint handlers\n"),
              "shrimp.visible true\nhandlers frame=1 timers=1 keys=1\n");
    g.screen()->childClip("shrimpmc")->gotoAndStop(1);
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print child shrimp visible\nprint child shrimpmc frame\nprint child shrimpmc playing\n"),
              "shrimp.visible false\nshrimpmc.frame 2\nshrimpmc.playing true\n")
        << "at rest again it counts, and the animation plays on from its frame 2";
    g.run("up\nframes 60\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_tomyum 5");
}

TEST(TomyumDrops, TheLastLeavesTakeQOrADragAndTheCloseShowsTheCursor) {
    for (bool byKey : {true, false}) {
        Game g;
        g.run(test::startDish("game_tomyum", 1) + upTo(10));
        ASSERT_EQ(g.ask("print screen"), "screen game_tomyum 10");
        g.run("key 69\nkey 82\n");
        EXPECT_EQ(g.ask("print child magrood visible"), "magrood.visible true") << "E and R do nothing here";
        g.run(byKey ? "key 81\n" : "moveto magrood\ndown\nmove 800 400\nframes 1\nmove 660 320\nframes 1\nup\n");
        EXPECT_EQ(
            g.run("print child magrood visible\nprint child m10 visible\nprint child magroodmc playing\nprint "
                  "handlers\n"),
            "magrood.visible false\nm10.visible false\nmagroodmc.playing true\nhandlers frame=0 timers=1 keys=0\n");
        g.root().cur()->visible = false;
        g.run("frames 40\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_tomyum 11\nhandlers frame=0 timers=1 keys=0\n")
            << "the clock has stopped; the closing wait runs";
        EXPECT_TRUE(g.root().cur()->visible);
        g.run("wait 2000\n");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen game_tomyum 12\nhandlers frame=0 timers=0 keys=0\n");
    }
}

TEST(TomyumChain, OpenedFromTheDishChoiceAndPlayedByKeysForCook2) {
    Game g;
    g.run("set root charSelect 2\nstart choose_menu_forone\nframes 2\n" +
          repeat("moveto nextt\nclick\nframes 12\n", 4));
    g.run("moveto hit1\nclick\nframes 2\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_tomyum 1");
    g.run(alternate(kKeyW, kKeyX, 180));
    for (const Drop& d : kDrops) g.run("key " + std::to_string(d.key) + "\nframes 100\n");
    g.run("key 81\nframes 40\nwait 2000\n");
    EXPECT_EQ(g.run("print screen\nprint child charWin frame\nprint handlers\n"),
              "screen game_tomyum 12\ncharWin.frame 2\nhandlers frame=0 timers=0 keys=0\n");
}

// The cards of the pandan drink (page 2), the papaya salad (page 4) and the
// tom yum soup (page 5) open their dishes, which start on their first step.
TEST(TomyumChain, TheNewDishesOpenFromTheirCards) {
    const std::pair<int, const char*> cases[] = {{2, "game_baitoey"}, {4, "game_somtum"}, {5, "game_tomyum"}};
    for (auto [page, dish] : cases) {
        Game g;
        g.run("start choose_menu_forone\nframes 2\n" + repeat("moveto nextt\nclick\nframes 12\n", page - 1) +
              "moveto hit1\nclick\nframes 2\n");
        EXPECT_EQ(g.run("print screen\nprint field timee\n"),
                  std::string("screen ") + dish + " 1\nfield.timee " + (page == 2 ? "120" : "180") + "\n");
    }
}

// Random input on the three dishes: pointer strokes, drags, the keys of every
// step and waits, in any order. The dish only ever moves on, never strands
// the player, and after the clock runs out it rests on its result with
// nothing of its steps left running.
TEST(TomyumChain, SeededMonkeyOnTheNewDishesKeepsTheRules) {
    const std::pair<const char*, int> dishes[] = {{"game_baitoey", 8}, {"game_somtum", 12}, {"game_tomyum", 12}};
    const int keys[] = {kKeyA, kKeyD, kKeyE, kKeyR, kKeyQ, kKeyS, kKeyW, kKeyX, 80, 90};
    for (auto [dish, result] : dishes) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            std::mt19937 rnd(seed);
            auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
            Game g(seed);
            g.run("set root charSelect " + std::to_string(pick(1, 3)) + "\nstart " + dish + "\nframes 1\n");
            int frame = 1;
            for (int step = 0; step < 400; ++step) {
                const std::string at = std::to_string(pick(0, 1279)) + " " + std::to_string(pick(0, 719));
                switch (pick(0, 5)) {
                    case 0:
                        g.run("move " + at + "\n");
                        break;
                    case 1:
                        g.run("down\nmove " + at + "\nframes 2\nup\n");
                        break;
                    case 2:
                        g.run("key " + std::to_string(keys[pick(0, 9)]) + "\n");
                        break;
                    case 3:
                        g.run(std::string(pick(0, 1) ? "keydown" : "keyup") + " 83\n");
                        break;
                    default:
                        g.run("frames " + std::to_string(pick(1, 30)) + "\n");
                        break;
                }
                const std::string screen = g.ask("print screen");
                ASSERT_EQ(screen.rfind(std::string("screen ") + dish + " ", 0), 0u)
                    << dish << " seed " << seed << ": " << screen;
                const int now = std::stoi(screen.substr(screen.rfind(' ') + 1));
                ASSERT_GE(now, frame) << dish << " seed " << seed << " step " << step << ": a dish never goes back";
                frame = now;
            }
            g.run("keyup 83\nup\nwait 150000\nframes 60\n");
            EXPECT_EQ(
                g.run("print screen\nprint handlers\n"),
                std::string("screen ") + dish + " " + std::to_string(result) + "\nhandlers frame=0 timers=0 keys=0\n")
                << dish << " seed " << seed;
        }
    }
}
