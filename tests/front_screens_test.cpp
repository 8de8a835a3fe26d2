// Title, main menu, style choice, intro and dish choice, played through the
// headless script vocabulary.
#include <tuple>

#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {
// Gets from a fresh start to the dish choice. The 650 ms wait lets btplay answer, since a release
// 500 ms after the start is still ignored; btmain needs no such wait. The single frame after each
// click comes before the next screen is used.
const char* kToDishChoice =
    "start\n"
    "wait 650\n"
    "moveto btplay\nclick\nframes 1\n"
    "moveto btmain\nclick\nframes 1\n";
}

TEST(TitleScreen, PlayWaitsOutTheInputDelay) {
    Game g;
    // The first click comes 500 ms after the start, which is still too early, so the title screen
    // stays. The next run continues the same game with the pointer still on btplay, so 100 ms more
    // is enough.
    EXPECT_EQ(g.run("start\nprint sounds\nmoveto btplay\nwait 500\nclick\nframes 1\nprint screen\n"),
              "sound bg Class1022\nscreen menu_first 1\n");
    EXPECT_EQ(g.run("wait 100\nclick\nframes 1\nprint screen\nprint sounds\n"),
              "screen menu 1\nsound bg menu_sound.mp3\n")
        << "the same button works on a later release";
}

TEST(MainMenu, FirstButtonRemovesAllItsHandlers) {
    Game g;
    g.run("start\nwait 650\nmoveto btplay\nclick\nframes 1\n");
    // Holds a shared reference, because the click may replace the current screen and the old
    // menu's buttons are examined afterwards.
    auto menu = g.screen()->shared_from_this();
    // No frame is run after the click, so the checks below see the handlers as the release itself
    // leaves them.
    g.run("moveto btmain\nclick\n");
    EXPECT_EQ(g.ask("print root lastScreenAsked"), "root.lastScreenAsked choose_menu_forone");
    for (const char* b : {"btmain", "btfun", "btvs", "btintro"})
        EXPECT_FALSE(menu->child(b)->listens()) << b << " would still open a screen";
    // A button shows exactly when its screen exists.
    for (auto [button, screen] : {std::pair{"btmain", "choose_menu_forone"}, std::pair{"btfun", "funstuff_random"},
                                  std::pair{"btvs", "vsMode"}})
        EXPECT_EQ(menu->child(button)->visible, g.stage().classes().find(screen) != nullptr) << button;
}

TEST(MainMenu, ReturningRestartsItsMusic) {
    Game g;
    g.run(kToDishChoice);
    // The first print sounds comes before the return and its output is dropped; the text checked
    // below is asked for after the menu is back. The 650 ms are for btback, which has an input
    // delay on this screen.
    g.run("print sounds\nwait 650\nmoveto btback\nclick\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint sounds\n"), "screen menu 1\nsound bg menu_sound.mp3\n");
}

TEST(StyleScreen, ChoicesWaitButBackDoesNot) {
    Game g;
    g.run("start choose_style\n");
    EXPECT_EQ(g.ask("print sounds"), "sound bg meadowtune.mp3");
    // Both choices are clicked with no wait after the start, so the two releases fall inside the
    // delay.
    g.run("moveto hitmain\nclick\nmoveto hitfun\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen choose_style 1") << "choices within 500 ms do nothing";
    // After the delay a choice opens its screen; a way not in the game yet
    // says so and keeps the player here.
    for (auto [hit, screen, soon] :
         {std::tuple{"hitfun", "funstuff_random", "soonfun"}, std::tuple{"hitmain", "choose_char", "soonmain"}}) {
        // The wait is repeated for each choice, and the soon label is checked only when the screen
        // stayed.
        g.run(std::string("wait 500\nmoveto ") + hit + "\nclick\nframes 1\n");
        if (g.root().canOpen(screen)) {
            EXPECT_EQ(g.ask("print screen"), std::string("screen ") + screen + " 1");
            // Once a choice has opened its screen, the style screen is gone and the other choice
            // can't be tried. With funstuff_random in the game, the loop ends before hitmain.
            break;
        }
        EXPECT_EQ(g.ask("print screen"), "screen choose_style 1") << screen;
        EXPECT_EQ(g.ask(std::string("print child ") + soon + " visible"), std::string(soon) + ".visible true");
    }

    // A new game is needed, because the first one may have left the style screen. No time passes
    // before this click, unlike the choices above.
    Game h;
    h.run("start choose_style\nmoveto btback\nclick\nframes 1\n");
    EXPECT_EQ(h.ask("print screen"), "screen menu 1") << "back works at once";
}

TEST(Intro, SkipAndEndBothLeadToTheMainMenu) {
    Game g;
    // The screen starts on frame 1 and each step moves it on by one, so 30 steps end on frame 31.
    g.run("start introoo_12\nframes 30\n");
    EXPECT_EQ(g.ask("print screen"), "screen introoo_12 31");
    // There is no release here: the skip button must act on the press alone.
    g.run("moveto btskip\ndown\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1");
    EXPECT_EQ(g.ask("print handlers"), "handlers frame=0 timers=0 keys=0");

    Game h;
    // 358 steps reach frame 359, the last on which the intro still stands; one more step must open
    // the menu without any input.
    h.run("start introoo_12\nframes 358\n");
    EXPECT_EQ(h.ask("print screen"), "screen introoo_12 359");
    h.run("frames 1\n");
    EXPECT_EQ(h.ask("print screen"), "screen menu 1");
    EXPECT_EQ(h.ask("print handlers"), "handlers frame=0 timers=0 keys=0");
}

TEST(DishChoice, EachAreaOpensItsPagesDish) {
    struct Case {
        int page;
        const char* area;
        const char* dish;
    } cases[] = {{1, "hit1", "game_matoom"},  {1, "hit2", "game_takrai"}, {2, "hit1", "game_baitoey"},
                 {2, "hit2", "game_mamuang"}, {3, "hit1", "game_sarim"},  {3, "hit2", "game_kanomtom"},
                 {4, "hit1", "game_somtum"},  {4, "hit2", "game_masman"}, {5, "hit1", "game_tomyum"}};
    for (auto& c : cases) {
        Game g;
        g.run("start choose_menu_forone\n");
        // Page 1 needs no click and page p needs p - 1, so page 3 is reached after two. The paging
        // button answers at once, without the input delay.
        for (int p = 1; p < c.page; ++p) g.run("moveto nextt\nclick\nframes 1\n");
        ASSERT_EQ(g.ask("print child menu frame"), "menu.frame " + std::to_string(c.page));
        // A tap opens at once, even within the input delay; a dish not in
        // the game yet shows that it is coming and the screen stays alive.
        g.run(std::string("moveto ") + c.area + "\nclick\nframes 1\n");
        // The fourth character of the area name is its digit, so "hit2" leads to "menu.soon2". A
        // renamed area would break this.
        const std::string soon = std::string("menu.soon") + (c.area[3] == '1' ? "1" : "2");
        // Both outcomes are accepted, so the test holds whether or not a dish is in the game yet.
        if (g.root().canOpen(c.dish)) {
            EXPECT_EQ(g.ask("print root lastScreenAsked"), std::string("root.lastScreenAsked ") + c.dish);
            EXPECT_EQ(g.ask("print screen"), std::string("screen ") + c.dish + " 1");
            continue;
        }
        EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1") << c.dish;
        EXPECT_EQ(g.ask("print child " + soon + " visible"), soon + ".visible true") << c.dish;
        // The back button does wait out the input delay, unlike the dish areas, so time has to
        // pass first.
        g.run("wait 700\nmoveto btback\nclick\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen menu 1") << "the screen still answers after " << c.dish;
    }
}

TEST(DishChoice, CardsInTheGameShowNoComingSoon) {
    Game g;
    g.run("start choose_menu_forone\nframes 1\n");
    EXPECT_EQ(g.run("print child menu.soon1 visible\nprint child menu.soon2 visible\n"),
              "menu.soon1.visible false\nmenu.soon2.visible false\n")
        << "the bael and lemongrass drinks are in the game";
    // Four clicks lead from page 1 to page 5.
    for (int i = 0; i < 4; ++i) g.run("moveto nextt\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print child menu.soon2 visible"), "menu.soon2.visible false") << "page 5 has no second card";
}

TEST(DishChoice, PageFiveSecondAreaAndEndPagesDoNothing) {
    Game g;
    // A swipe with x = 1 asks for the previous page, one with x = -1 for the next.
    g.run("start choose_menu_forone\nframes 1\nmoveto gesTab\nswipe 1 0\nframes 1\n");
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 1") << "no page before the first";
    // These swipes start on a dish area but have no vertical part, so they page without opening a
    // dish: 1, 2, 3, 4, 5.
    for (int i = 0; i < 4; ++i) g.run("moveto hit1\nswipe -1 0\nframes 1\n");
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 5");
    EXPECT_EQ(g.ask("print child nextt visible"), "nextt.visible false");
    // Tries three things on the last page: paging further, tapping the area that has no dish, and
    // swiping up on it. None may change the page or the screen.
    g.run("swipe -1 0\nframes 1\nmoveto hit2\nclick\nswipe 0 -1\nframes 1\n");
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 5");
    EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
}

TEST(DishChoice, SwipePagesFirstThenOpens) {
    Game g;
    // The horizontal part acts first, so hit1 then stands for page 2's dish, game_baitoey, and not
    // for page 1's game_matoom.
    g.run("start choose_menu_forone\nmoveto hit1\nswipe -1 -1\nframes 1\n");
    if (g.root().canOpen("game_baitoey"))
        EXPECT_EQ(g.ask("print root lastScreenAsked"), "root.lastScreenAsked game_baitoey");
    else
        EXPECT_EQ(g.run("print screen\nprint child menu frame\n"), "screen choose_menu_forone 1\nmenu.frame 2\n");
    // A swipe on the paging area only pages.
    Game h;
    h.run("start choose_menu_forone\nmoveto gesTab\nmove 640 690\nswipe -1 -1\nframes 1\n");
    EXPECT_EQ(h.ask("print child menu frame"), "menu.frame 2");
    EXPECT_EQ(h.ask("print screen"), "screen choose_menu_forone 1");
}

TEST(DishChoice, MouseDragPagesLikeASwipe) {
    Game g;
    // The pointer goes 200 px left and 10 px down while held, which must count as one page
    // forward.
    g.run("start choose_menu_forone\nmove 900 400\ndown\nmove 700 410\nup\nframes 1\n");
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 2");
    EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1") << "a drag is not a tap";
}

TEST(DishChoice, PagingDuringASlideRestartsIt) {
    Game g;
    // Three frames stop in the middle of the slide, which begins at x 250 and comes to rest at
    // 556.
    g.run("start choose_menu_forone\nmoveto nextt\nclick\nframes 3\n");
    EXPECT_NE(g.ask("print child menu x"), "menu.x 250");
    // No frame follows, so the jump back to 250 has to happen in the click itself.
    g.run("click\n");
    EXPECT_EQ(g.ask("print child menu x"), "menu.x 250");
    // Four frames after the restart the slide is still under way; four more bring it to rest, so
    // it takes its full course again. Both clicks count, which gives page 3.
    g.run("frames 4\n");
    EXPECT_NE(g.ask("print child menu x"), "menu.x 556");
    g.run("frames 4\n");
    EXPECT_EQ(g.run("print child menu x\nprint child menu frame\n"), "menu.x 556\nmenu.frame 3\n");
}

TEST(DishChoice, BackWaitsOutTheInputDelay) {
    Game g;
    g.run("start choose_menu_forone\nwait 500\nmoveto btback\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
    g.run("wait 100\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1");
}

TEST(DishChoice, EntrySwitchesBackToGestureMode) {
    Game g;
    g.run("start menu\n");
    // Forced by hand, because going straight from the menu would not show that the dish choice
    // sets the mode itself. The swipe below then proves that gestures work again.
    g.stage().setTouchMode(TouchMode::TouchPoint);  // as a versus game leaves it
    g.root().callMC("choose_menu_forone");
    g.run("frames 1\nmoveto hit2\nswipe -1 0\nframes 1\n");
    EXPECT_EQ(g.stage().touchMode(), TouchMode::Gesture);
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 2");
}
