// The game root: defaults, screen switching, sound channels, randomm and the
// input-delay guard.
#include "harness.hpp"

using namespace gk;
using gk::test::Game;

TEST(GameRoot, StartSetsDefaultsAndOpensTheTitle) {
    Game g;
    EXPECT_EQ(g.run("start\nprint screen\nprint root charSelect\nprint root roundSlide\n"
                    "print root roundStir\nprint root win\nprint root cangovar\nprint root def\n"),
              "screen menu_first 1\nroot.charSelect 1\nroot.roundSlide 1 1.5 0.5\n"
              "root.roundStir 0.5 1 1.5\nroot.win 1\nroot.cangovar 0\nroot.def none\n");
    ASSERT_TRUE(g.root().cur());
    EXPECT_FALSE(g.root().cur()->isPlaying()) << "the dwell cursor rests until name entry plays it";
}

TEST(GameRoot, CallMCEmptiesTheWholeHolder) {
    Game g;
    g.run("start");
    auto* mc = g.root().mc();
    mc->addChild(std::make_shared<DisplayObject>());
    mc->addChild(std::make_shared<DisplayObject>());
    ASSERT_EQ(mc->children().size(), 3u);
    g.root().callMC("menu_first");
    EXPECT_EQ(mc->children().size(), 1u);
    // A name without a screen leaves the player on the screen they are on,
    // with one message for the developer.
    auto before = g.screen()->shared_from_this();
    testing::internal::CaptureStderr();
    g.root().callMC("choose_leap");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.screen(), before.get());
    EXPECT_EQ(mc->children().size(), 1u);
    EXPECT_NE(err.find("no screen 'choose_leap'"), std::string::npos) << err;
    EXPECT_EQ(g.run("frames 2\nprint screen\nprint root lastScreenAsked\n"),
              "screen menu_first 1\nroot.lastScreenAsked choose_leap\n");
}

TEST(GameRoot, MusicRestartsAndEffectsCutEachOther) {
    Game g;
    g.run("start");
    auto& s = g.sound();
    s.log.clear();
    g.root().playBG("meadowtune.mp3");
    int first = g.root().soundBG;
    g.root().playBG("meadowtune.mp3");  // the same music again starts from its beginning
    EXPECT_NE(g.root().soundBG, first);
    EXPECT_FALSE(s.playing.count(first));
    EXPECT_TRUE(s.playing.count(g.root().soundBG));
    ASSERT_EQ(s.log.size(), 2u);
    EXPECT_EQ(s.log[1].times, 999);

    g.root().playEF("chop_sound");
    int chop = g.root().soundEF;
    g.root().playEF("pour_sound");
    EXPECT_FALSE(s.playing.count(chop)) << "a second effect cuts the first off";
    EXPECT_EQ(s.log.back().times, 1);

    int bg = g.root().soundBG, ef = g.root().soundEF;
    g.root().playBG("");
    g.root().playEF("");
    EXPECT_EQ(g.root().soundBG, bg);
    EXPECT_EQ(g.root().soundEF, ef);
    EXPECT_TRUE(s.playing.count(bg) && s.playing.count(ef)) << "an empty name changes nothing";
    EXPECT_EQ(g.run("print sounds\n"),
              "sound bg meadowtune.mp3\nsound bg meadowtune.mp3\n"
              "sound ef chop_sound\nsound ef pour_sound\n");
}

TEST(GameRoot, RandommCoversItsWholeRangeOnly) {
    Game g(3);
    g.run("start");
    EXPECT_EQ(g.root().randomm(5, 5), 5);
    std::map<int, int> seen;
    for (int i = 0; i < 4000; ++i) ++seen[g.root().randomm(1, 4)];
    ASSERT_EQ(seen.size(), 4u);
    for (auto& [v, n] : seen) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 4);
        EXPECT_GT(n, 800) << v;  // roughly uniform
    }
}

TEST(GameRoot, InputDelayGuardFiresOnceAndOnlyOneRuns) {
    Game g;
    g.run("start");
    GameRoot& r = g.root();
    r.startGuard(600);
    int first = r.latetime;
    EXPECT_EQ(r.cangovar, 0);
    g.run("frames 17");  // 566 ms
    EXPECT_EQ(r.cangovar, 0);
    // A second guard while the first runs replaces it.
    r.startGuard(500);
    int second = r.latetime;
    EXPECT_FALSE(g.stage().timerRunning(first));
    EXPECT_TRUE(g.stage().timerRunning(second));
    g.run("frames 14");  // 466 ms after the second guard, 1033 ms after the first
    EXPECT_EQ(r.cangovar, 0) << "the first guard was stopped";
    g.run("frames 1");  // 500 ms
    EXPECT_EQ(r.cangovar, 1);
    EXPECT_FALSE(g.stage().timerRunning(second)) << "latetimefn stops its timer";
    // A guard left running when the screen changes still fires later.
    r.startGuard(600);
    r.callMC("menu_first");
    g.run("wait 700");
    EXPECT_EQ(r.cangovar, 1);
}

TEST(GameRoot, ScriptsSetRootFieldsBeforeTheStartAndStartAgainFresh) {
    Game g;
    EXPECT_EQ(g.run("set root charSelect 2\nstart choose_menu_forone\nprint root charSelect\nprint screen\n"),
              "root.charSelect 2\nscreen choose_menu_forone 1\n");
    EXPECT_EQ(g.run("wait 1000\nstart\nprint root charSelect\nprint screen\nprint handlers\n"),
              "root.charSelect 1\nscreen menu_first 1\nhandlers frame=0 timers=1 keys=0\n")
        << "a second start is a fresh game: the dish choice's update and guard are gone";
    // A field unknown to the root is an error at the start that applies it.
    Game h;
    std::string err;
    EXPECT_TRUE(h.runner().line("set root nosuchfield 3", err));
    EXPECT_FALSE(h.runner().line("start", err));
    EXPECT_NE(err.find("nosuchfield"), std::string::npos) << err;
}
