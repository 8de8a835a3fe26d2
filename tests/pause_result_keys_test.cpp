// How the game answers the player: the pause of a dish, the result that leads
// on (try again, next dish, the score out of 100), the pressed state of the
// buttons with the fade between screens, and the menu keys.
#include <algorithm>

#include "dishes/dish_frame.hpp"
#include "harness.hpp"
#include "shell/buttons.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// What a dish shows frame by frame: its clock, the hint's playhead and the
// clock's text.
std::string trace(Game& g, int frames) {
    std::string out;
    for (int i = 0; i < frames; ++i)
        out += g.run("frames 1\nprint field timee\nprint child m1 frame\nprint child timer text\n");
    return out;
}

std::string focusedName(Game& g) {
    DisplayObject* f = g.root().feel().focused();
    return f ? f->name : "none";
}

const char* kPause = "key 27\n";
const char* kSlice = "moveto slide.line1\nmoveto slide.line2\nmoveto slide.line3\nmove 600 620\n";

}  // namespace

// ---------------------------------------------------------------- pause

TEST(DishPause, NothingOfTheDishRunsWhilePausedAndNothingIsLostOnResume) {
    std::string neverPaused;
    {
        Game played;
        played.run("start game_takrai\nwait 2000\n");
        neverPaused = trace(played, 90);
    }
    Game paused;
    paused.run("start game_takrai\nwait 2000\n");
    paused.run(kPause);
    EXPECT_EQ(paused.ask("print field paused"), "field.paused 1");
    EXPECT_TRUE(paused.sound().paused);
    const std::string still = paused.run("print field timee\nprint child m1 frame\n");
    paused.run("wait 10000\n");
    EXPECT_EQ(paused.run("print field timee\nprint child m1 frame\n"), still) << "the clock and the hint stood still";
    paused.run(kPause);
    EXPECT_EQ(paused.ask("print field paused"), "field.paused 0");
    EXPECT_FALSE(paused.sound().paused);
    // From here the paused dish runs frame for frame as the one never paused.
    EXPECT_EQ(trace(paused, 90), neverPaused);
}

TEST(DishPause, InputWhilePausedReachesNothingOfTheDish) {
    Game g;
    g.run("start game_takrai\nframes 2\n");
    g.run(kPause);
    g.run(std::string(kSlice) + test::alternate(kKeyW, kKeyX, 4) + "frames 2\n");
    EXPECT_EQ(g.run("print child slide chround\nprint field tmpkey\nprint child m1 visible\n"),
              "slide.chround 0\nfield.tmpkey 0\nm1.visible true\n");
    g.run(kPause);
    g.run(std::string(kSlice) + "frames 1\n");
    EXPECT_EQ(g.ask("print child slide chround"), "slide.chround 1") << "the same stroke counts once resumed";

    // The key that pauses and the key that resumes are not the dish's: on the
    // papaya any key puts the shredder away, Escape does not.
    Game s;
    s.run("start game_somtum\nframes 2\n");
    s.run(std::string(kPause) + "frames 5\n" + kPause + "frames 1\n");
    EXPECT_EQ(s.ask("print child knife1 visible"), "knife1.visible true");
}

TEST(DishPause, AKeyLetGoWhilePausedIsLetGoOnResume) {
    Game g;
    g.run(
        "start game_takrai\nset child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\n"
        "set child slide chround 99\nframes 101\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 3");
    g.run("keydown 83\nframes 2\n");
    EXPECT_EQ(g.ask("print child t keybroad"), "t.keybroad 1");
    g.run(std::string(kPause) + "keyup 83\nframes 2\n");
    EXPECT_EQ(g.ask("print child t keybroad"), "t.keybroad 1") << "held still";
    g.run(std::string(kPause) + "frames 1\n");
    EXPECT_EQ(g.ask("print child t keybroad"), "t.keybroad 2") << "the heat falls as after a let-go key";
}

TEST(DishPause, AnIngredientDraggedWhenPausedIsLetGoIfThePointerWas) {
    Game g;
    g.run(
        "start game_takrai\nset child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\n"
        "set child slide chround 99\nframes 101\nmoveto t.mctouch\ndown\nframes 60\nkeydown 83\nup\nframes 32\n"
        "keyup 83\nframes 5\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 4");
    const std::string before = g.ask("print child sugar x");
    g.run("moveto sugar\ndown\nmove 1000 300\nframes 1\n");
    const std::string dragged = g.ask("print child sugar x");
    EXPECT_NE(dragged, before) << "the sugar follows the pointer";
    g.run(std::string(kPause) + "move 900 650\nup\nframes 1\n" + kPause + "move 1100 300\nframes 1\n");
    EXPECT_EQ(g.ask("print child sugar x"), dragged) << "let go while paused, it no longer follows";
}

TEST(DishPause, LeavingFromThePauseLeavesNothingOfTheDish) {
    struct Case {
        const char* name;
        const char* to;  // into a step that registered handlers of its own
    };
    const Case cases[] = {
        {"slicing", "start game_takrai\nframes 2\n"},
        {"heat with its dwell timer and key",
         "start game_takrai\nset child slide chround 99\nframes 1\n"
         "set child slide chround 99\nframes 1\nset child slide chround 99\n"
         "frames 101\nmoveto t.mctouch\ndown\nframes 20\nup\n"},
        {"the bael drink's tilt", "start game_matoom\nframes 2\n"},
        {"the closing wait", "start game_somtum\nframes 2\n"},
    };
    std::string dishChoice;
    {
        Game fresh;
        fresh.run("start choose_menu_forone\nframes 1\n");
        dishChoice = fresh.run("print handlers list\n");
    }
    for (const Case& c : cases) {
        Game g;
        g.run(c.to);
        if (std::string(c.name) == "the closing wait") g.screen()->gotoAndStop(11);
        g.run(std::string(kPause) + "frames 3\nmoveto pausecard.btleave\nclick\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1") << c.name;
        EXPECT_EQ(g.run("print handlers list\n"), dishChoice) << c.name;
        EXPECT_EQ(g.run("print tilt\nprint root win\nprint child btback visible\n"),
                  "tilt listeners=0\nroot.win 1\nbtback.visible true\n")
            << c.name;
        EXPECT_TRUE(g.root().cur()->visible) << c.name;
        EXPECT_FALSE(g.stage().holding()) << c.name;
        g.run("wait 5000\n");
        EXPECT_EQ(g.ask("print screen"), "screen choose_menu_forone 1")
            << c.name << ": nothing of the dish fired later";
    }
}

TEST(DishPause, ThePauseButtonAndTheCardsButtons) {
    Game g;
    g.run("start game_takrai\nframes 2\nmoveto btpause\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print field paused"), "field.paused 1");
    EXPECT_EQ(g.ask("print child pausecard.btresume visible"), "pausecard.btresume.visible true");
    g.run("moveto btpause\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print field paused"), "field.paused 1") << "the card covers the pause button";
    g.run("moveto pausecard.btresume\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print field paused"), "field.paused 0");
    EXPECT_EQ(g.screen()->child("pausecard"), nullptr);
    // The cursor is shown over the card and hidden again with the knife.
    const bool curBefore = g.root().cur()->visible;
    g.run(kPause);
    EXPECT_TRUE(g.root().cur()->visible);
    g.run(kPause);
    EXPECT_EQ(g.root().cur()->visible, curBefore);
}

TEST(DishPause, OnTheResultEscapeLeadsBackAndThePauseButtonIsGone) {
    Game g;
    g.run("start game_takrai\nset field timee 0\nwait 800\nframes 40\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 7");
    EXPECT_EQ(g.ask("print child btpause visible"), "btpause.visible false");
    g.run("key 27\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint root win\n"), "screen choose_menu_forone 1\nroot.win 1\n");
}

// ---------------------------------------------------------------- result

TEST(DishResult, TryAgainReplaysTheSameDishFromItsStart) {
    std::string freshDish;
    {
        Game fresh;
        fresh.run("start game_takrai\n");
        freshDish = fresh.run("print handlers list\n");
    }
    Game g;
    g.run("start game_takrai\nset field timee 0\nwait 800\nframes 40\n");
    ASSERT_EQ(g.ask("print root win"), "root.win 0");
    g.run("moveto btretry\nclick\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint field timee\nprint root win\n"),
              "screen game_takrai 1\nfield.timee 120\nroot.win 1\n");
    EXPECT_EQ(g.run("print handlers list\n"), freshDish);
}

TEST(DishResult, NextDishOpensTheNextOneOnTheDishChoice) {
    const std::pair<const char*, const char*> cases[] = {{"game_matoom", "game_takrai"},
                                                         {"game_takrai", "game_baitoey"}};
    for (auto [dish, next] : cases) {
        Game g;
        g.run(std::string("start ") + dish +
              "\nset field timee 0\nwait 800\nframes 40\nmoveto btnext\nclick\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), std::string("screen ") + next + " 1") << dish;
    }
    // A dish not in the game is passed over; after the last dish there is no next.
    Game g;
    g.run("start game_baitoey\nset field timee 0\nwait 800\nframes 40\nmoveto btnext\nclick\nframes 1\n");
    const auto& order = dish::dishChoiceOrder();
    const std::string opened = g.screen()->className();
    auto from = std::find(order.begin(), order.end(), "game_baitoey");
    auto to = std::find(order.begin(), order.end(), opened);
    ASSERT_TRUE(to != order.end() && to > from) << opened;
    for (auto it = from + 1; it != to; ++it) EXPECT_FALSE(g.root().canOpen(*it)) << *it << " was passed over";
    Game last;
    last.run("start game_tomyum\nset field timee 0\nwait 800\nframes 40\n");
    ASSERT_EQ(last.ask("print screen"), "screen game_tomyum 12");
    EXPECT_EQ(last.screen()->child("btnext"), nullptr);
    EXPECT_NE(last.screen()->child("btretry"), nullptr);
}

TEST(DishResult, TheScoreShowsOutOf100AndTheFieldKeepsTheNumber) {
    Game g;
    g.run("start game_takrai\nframes 1\n");
    g.screen()->gotoAndStop(7);
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print child score text\nprint child outof text\n"), "score.text 80\noutof.text / 100\n");
}

// ---------------------------------------------------------------- pressed state and the fade

TEST(ButtonFeel, APressedButtonShrinksAboutItsCentreAndSpringsBack) {
    Game g;
    g.run("start menu_first\nframes 1\n");
    DisplayObject* play = g.screen()->child("btplay");
    const Rect rest = play->boundsIn(nullptr);
    g.run("moveto btplay\ndown\nframes 3\n");
    // Drawn smaller about its centre; what takes the tap stays the size it is drawn at rest.
    const Matrix drawn = play->parent()->worldMatrix() * play->drawMatrix();
    const Rect pressed = drawn.applyRect(play->localBounds());
    EXPECT_LT(pressed.w, rest.w);
    EXPECT_NEAR(pressed.x + pressed.w / 2, rest.x + rest.w / 2, 1e-6);
    EXPECT_NEAR(pressed.y + pressed.h / 2, rest.y + rest.h / 2, 1e-6);
    EXPECT_DOUBLE_EQ(play->boundsIn(nullptr).w, rest.w);
    g.run("move 20 20\nup\nframes 6\n");
    EXPECT_DOUBLE_EQ(play->lookScale, 1);
    EXPECT_EQ(g.ask("print screen"), "screen menu_first 1") << "released off the button: no tap";
}

TEST(ButtonFeel, ALookTheScreenMovesKeepsItsMove) {
    // The cook slides in after a page turn; a press on it meanwhile must not
    // stop it half way.
    Game g;
    g.run("start choose_char\nframes 2\nmoveto bt_nextchar\nclick\nframes 2\nmoveto char\ndown\nframes 12\n");
    EXPECT_EQ(g.run("print child char x\nprint child char scaleX\n"), "char.x 300\nchar.scaleX 1\n");
}

TEST(ButtonFeel, AHitAreaOverACardShadesItUntilTheTapOrSwipeEnds) {
    Game g;
    g.run("start choose_menu_forone\nframes 1\nmoveto hit2\ndown\n");
    DisplayObject* shade = g.root().child("pressshade");
    ASSERT_NE(shade, nullptr);
    EXPECT_TRUE(shade->visible);
    g.run("move 300 420\nup\nframes 1\n");  // a drag: a swipe, no release
    EXPECT_FALSE(shade->visible);
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 2");
}

TEST(ButtonFeel, TheFadeBetweenScreensNeverHoldsUpInput) {
    Game g;
    g.run("start menu\nframes 1\nmoveto btmain\nclick\nframes 1\n");
    DisplayObject* fade = g.root().child("fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_GT(fade->alpha, 0) << "the dish choice fades in";
    g.run("moveto hit1\nclick\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen game_matoom 1") << "a card answers in the first frame of the fade";
    g.run("frames 5\n");
    EXPECT_LE(fade->alpha, 0);
}

// ---------------------------------------------------------------- menu keys

TEST(MenuKeys, TabReachesEveryButtonAndEnterOpensIt) {
    struct Case {
        const char* start;
        int tabs;
        const char* opens;  // the screen, or a check printed after
    };
    const Case cases[] = {
        {"start menu_first\nwait 700\n", 1, "screen menu 1"},
        {"start menu\n", 1, "screen cookbook 1"},
        {"start menu\n", 2, "screen settings 1"},
        {"start menu\n", 3, "screen choose_menu_forone 1"},
        {"start menu\n", 4, "screen funstuff_random 1"},
        {"start menu\n", 5, "screen vsMode 1"},
        {"start menu\n", 6, "screen login 1"},
        {"start menu\n", 8, "screen introoo_12 1"},
        {"start choose_style\nwait 600\n", 1, "screen menu 1"},
        {"start choose_style\nwait 600\n", 2, "screen choose_char 1"},
        {"start choose_style\nwait 600\n", 3, "screen funstuff_random 1"},
        {"start choose_menu_forone\nwait 700\n", 1, "screen menu 1"},
        {"start choose_menu_forone\nwait 700\n", 2, "screen game_matoom 1"},
        {"start choose_menu_forone\nwait 700\n", 3, "screen game_takrai 1"},
        {"start choose_char\nframes 2\n", 1, "screen choose_style 1"},
        {"start vsMode\nframes 2\n", 1, "screen menu 1"},
        {"start funstuff_random\nframes 2\n", 1, "screen menu 1"},
    };
    for (const Case& c : cases) {
        Game g;
        g.run(c.start);
        g.run(test::repeat("key 9\n", c.tabs) + "key 13\nframes 1\n");
        EXPECT_EQ(g.ask("print screen"), c.opens) << c.start << c.tabs << " tabs";
    }
}

TEST(MenuKeys, ArrowsMoveToTheNearestButtonThatWayAndShiftTabGoesBack) {
    Game g;
    g.run("start choose_menu_forone\nframes 1\nkey 9\nkey 9\n");
    EXPECT_EQ(focusedName(g), "hit1");
    g.run("key 39\n");
    EXPECT_EQ(focusedName(g), "hit2");
    g.run("key 39\n");
    EXPECT_EQ(focusedName(g), "nextt");
    g.run("key 13\nframes 1\n");
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 2") << "Enter pages as a tap does";
    g.run("key 37\nkey 37\nkey 37\n");
    EXPECT_EQ(focusedName(g), "prevv") << "page 2 shows the previous-page button";
    g.run("key 38\n");
    EXPECT_EQ(focusedName(g), "btback");
    g.run("keydown 16\nkey 9\nkeyup 16\n");
    EXPECT_EQ(focusedName(g), "nextt") << "Shift+Tab wraps from the first to the last";
}

TEST(MenuKeys, EnterChoosesAKeyOrADwellControlOfNameEntry) {
    Game g;
    g.run("start login\nframes 2\nkey 9\n");
    EXPECT_EQ(focusedName(g), "btback") << "the back control first, in reading order";
    g.run("key 9\nkey 13\nframes 1\n");
    EXPECT_EQ(focusedName(g), "k1");
    EXPECT_EQ(g.ask("print field name"), "field.name 1");
    // Down from the bottom row of keys lies nothing; right of the keys the dwell controls.
    g.run(test::repeat("key 39\n", 12) + "key 13\nframes 1\n");
    EXPECT_EQ(focusedName(g), "btdel");
    EXPECT_EQ(g.ask("print field name"), "field.name ");
}

TEST(MenuKeys, EscapeGoesBackWhereABackButtonIsShown) {
    Game g;
    g.run("start choose_style\nframes 1\nkey 27\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1");
    g.run("key 27\nframes 1\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1") << "the main menu has no back";
    Game d;
    d.run("start choose_menu_forone\nframes 1\nkey 27\nframes 1\n");
    EXPECT_EQ(d.ask("print screen"), "screen choose_menu_forone 1") << "back waits out the input delay";
    d.run("wait 700\nkey 27\nframes 1\n");
    EXPECT_EQ(d.ask("print screen"), "screen menu 1");
}

TEST(MenuKeys, TheKeysAreStatedWhereAKeyboardIsAndThereAreButtonsToReach) {
    Game g;
    g.run("start menu\nframes 1\n");
    DisplayObject* line = g.root().child("menukeys");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->visible);
    g.stage().setKeyboard(false);  // a device with no keyboard
    g.run("frames 1\n");
    EXPECT_FALSE(line->visible);
    g.run("key 9\nframes 1\n");
    EXPECT_TRUE(line->visible) << "its first key press shows it has one";
    g.run("start game_takrai\nframes 2\n");
    line = g.root().child("menukeys");
    EXPECT_FALSE(line->visible) << "a dish in play has no menu buttons";
    g.run("key 27\nframes 1\n");
    EXPECT_FALSE(line->visible) << "the pause card states its own keys";
    EXPECT_EQ(g.ask("print child pausecard.keys visible"), "pausecard.keys.visible true");
    g.run("key 9\n");
    EXPECT_EQ(focusedName(g), "btresume") << "only the card's buttons are reached";
    g.run("key 9\nkey 9\nkey 9\n");
    EXPECT_EQ(focusedName(g), "btresume");
}
