// Every screen by a player's hands: each button takes a tap wherever it is
// drawn, also while it shows its press.
#include <sstream>

#include "harness.hpp"
#include "shell/buttons.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// The screens with buttons, each as the script lines that lead to it.
struct ScreenCase {
    const char* name;
    const char* lines;
};
const ScreenCase kScreens[] = {
    {"title", "start\nframes 2\n"},
    {"main menu", "start menu\nframes 2\n"},
    {"style", "start choose_style\nframes 2\n"},
    {"name entry", "start login\nframes 2\n"},
    {"cook choice", "start choose_char\nframes 12\nmoveto bt_nextchar\nclick\nframes 12\n"},
    {"dish choice", "start choose_menu_forone\nframes 2\nmoveto nextt\nclick\nframes 12\n"},
    {"dish", "start game_matoom\nframes 2\n"},
    {"pause card", "start game_matoom\nframes 2\nkey 27\nframes 2\n"},
    {"dish result", "start game_takrai\nframes 1\nset root win 1\n"},
    {"fun stuff", "start funstuff_random\nframes 2\nmoveto funblock2\nclick\nframes 12\n"},
    {"fun stuff result", "start funstuff_random\nframes 2\nmoveto btdone\nclick\nframes 3\n"},
    {"versus setup", "start vsMode\nframes 2\n"},
    {"controls lab", "start controls_lab\nframes 2\n"},
    {"cookbook", "start cookbook\nframes 2\n"},
    {"settings", "start settings\nframes 2\n"},
};

// Whether `o` is `button` or inside it.
bool within(const DisplayObject* o, const DisplayObject* button) {
    for (; o; o = o->parent())
        if (o == button) return true;
    return false;
}

std::string at(Vec2 p) {
    std::ostringstream s;
    s << p.x << " " << p.y;
    return s.str();
}

}  // namespace

// A press shrinks a button's drawing, never what takes the tap: 3 px inside
// each edge of what is drawn at rest (a card's picture, for a hit area over
// one) still reaches the button after three frames held, the press's full depth.
TEST(HitAreas, CoverWhatIsDrawnAlsoWhilePressed) {
    for (const auto& screen : kScreens) {
        Game probe;
        probe.run(screen.lines);
        if (std::string(screen.name) == "dish result") probe.screen()->gotoAndStop(probe.screen()->totalFrames());
        const auto buttons = probe.root().feel().tappable();
        EXPECT_FALSE(buttons.empty()) << screen.name;
        for (size_t i = 0; i < buttons.size(); ++i) {
            Game g;
            g.run(screen.lines);
            if (std::string(screen.name) == "dish result") g.screen()->gotoAndStop(g.screen()->totalFrames());
            g.run("frames 1\n");
            const auto now = g.root().feel().tappable();
            ASSERT_EQ(now.size(), buttons.size()) << screen.name;
            DisplayObject* button = now[i].first;
            const Rect drawn = (now[i].second ? now[i].second : button)->boundsIn(nullptr);
            const double in = 3;
            const Vec2 points[] = {{drawn.x + in, drawn.y + drawn.h / 2},
                                   {drawn.x + drawn.w - in, drawn.y + drawn.h / 2},
                                   {drawn.x + drawn.w / 2, drawn.y + in},
                                   {drawn.x + drawn.w / 2, drawn.y + drawn.h - in}};
            g.run("move " + at(points[0]) + "\ndown\nframes 3\n");
            for (Vec2 p : points)
                EXPECT_TRUE(within(g.stage().hitTest(p), button))
                    << screen.name << ": " << button->name << " misses a tap at " << at(p) << " (drawn " << drawn.x
                    << " " << drawn.y << " " << drawn.w << " " << drawn.h << ")";
        }
    }
}

// ---------------------------------------------------------------- by keys alone

namespace {

DisplayObject* focused(Game& g) { return g.root().feel().focused(); }

// Presses Tab until the button at `path` is highlighted, as a player watching
// the highlight does; false when it never comes round.
bool tabTo(Game& g, const std::string& path) {
    for (int i = 0; i < 48; ++i) {
        DisplayObject* target = g.screen() ? g.screen()->find(path) : nullptr;
        if (target && focused(g) == target) return true;
        g.run("key 9\n");
    }
    return false;
}

// Tabs to a button and presses Enter, then lets `frames` run.
void choose(Game& g, const std::string& path, int frames = 2) {
    ASSERT_TRUE(tabTo(g, path)) << path << " on " << g.ask("print screen");
    g.run("key 13\nframes " + std::to_string(frames) + "\n");
}

// The option of slot k that shows picture `picture` (1 takes the part).
std::string optionShowing(Game& g, int k, int picture) {
    for (int b = 1; b <= 3; ++b) {
        const std::string op = "funblock" + std::to_string(k) + ".op" + std::to_string(b);
        DisplayObject* o = g.screen()->find(op);
        auto* pic = o ? o->childClip("optionitem_mc") : nullptr;
        if (o && o->visible && pic && pic->currentFrame() == picture) return op;
    }
    return "";
}

}  // namespace

// From the title through the cook chain to a dish and its pause, then versus
// and the intro, with Tab, Enter, Escape and typed letters only (fun stuff
// by keys is the test after next).
TEST(ByKeysAlone, EveryScreenAroundPlay) {
    Game g;
    g.run("start\nwait 700\n");
    choose(g, "btplay");
    ASSERT_EQ(g.ask("print screen"), "screen menu 1");
    choose(g, "btcook");
    ASSERT_EQ(g.ask("print screen"), "screen login 1");
    // A keyboard types the name; Enter, with nothing highlighted, is done.
    g.run("key 78\nkey 79\nkey 75\nkey 13\nframes 2\n");
    ASSERT_EQ(g.ask("print screen"), "screen choose_style 1");
    EXPECT_EQ(g.ask("print root playerName"), "root.playerName NOK");
    g.run("wait 500\n");
    choose(g, "hitmain");
    ASSERT_EQ(g.ask("print screen"), "screen choose_char 1");
    choose(g, "bt_nextchar", 12);
    choose(g, "char");
    ASSERT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
    EXPECT_EQ(g.ask("print root charSelect"), "root.charSelect 2");
    for (int page = 2; page <= 5; ++page) choose(g, "nextt", 10);
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 5");
    choose(g, "hit1");
    ASSERT_EQ(g.ask("print screen"), "screen game_tomyum 1");
    g.run("key 27\nframes 2\n");
    choose(g, "pausecard.btleave");
    ASSERT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
    g.run("wait 700\nkey 27\nframes 2\n");
    ASSERT_EQ(g.ask("print screen"), "screen menu 1");
    choose(g, "btvs");
    ASSERT_EQ(g.ask("print screen"), "screen vsMode 1");
    g.run("key 27\nframes 2\n");
    ASSERT_EQ(g.ask("print screen"), "screen menu 1");
    choose(g, "btintro");
    choose(g, "btskip");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1");
}

// Page 5 has one dish: Enter on Next turning to it hands the highlight to a
// button still shown, and Tab never lands on the empty second area.
TEST(ByKeysAlone, DishChoicePageFive) {
    Game g;
    g.run("start choose_menu_forone\nframes 2\n");
    for (int page = 2; page <= 5; ++page) choose(g, "nextt", 10);
    ASSERT_EQ(g.ask("print child menu frame"), "menu.frame 5");
    ASSERT_NE(focused(g), nullptr) << "the highlight stays in sight";
    EXPECT_EQ(focused(g)->name, "hit1") << "the nearest button still shown";
    for (int i = 0; i < 6; ++i) {
        g.run("key 9\n");
        ASSERT_NE(focused(g), nullptr);
        EXPECT_NE(focused(g)->name, "hit2");
        EXPECT_TRUE(focused(g)->visible) << focused(g)->name;
    }
    choose(g, "hit1");
    EXPECT_EQ(g.ask("print screen"), "screen game_tomyum 1");
}

// Fun stuff from the deal to the result and back: Enter on a slot opens it and
// highlights its first option, Enter on "take" puts the part in hand and
// highlights the plate, Enter there sets it down on its model spot.
TEST(ByKeysAlone, FunStuffFromTheDealToTheResult) {
    Game g;
    g.run("start funstuff_random\nframes 2\n");
    for (int k = 1; k <= 3; ++k) {
        choose(g, "funblock" + std::to_string(k), 12);
        DisplayObject* first = focused(g);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->parent()->name, "funblock" + std::to_string(k)) << "an option of the slot opened";
        const std::string take = optionShowing(g, k, 1);
        ASSERT_FALSE(take.empty()) << k;
        choose(g, take);
        EXPECT_EQ(focused(g)->name, "hitplate");
        g.run("key 13\nframes 12\n");
        EXPECT_EQ(g.ask("print field ondrag"), "field.ondrag 0") << "set down";
        EXPECT_EQ(g.ask("print field sc" + std::to_string(k)), "field.sc" + std::to_string(k) + " 5")
            << "on its model spot";
    }
    choose(g, "btdone", 3);
    ASSERT_EQ(g.ask("print screen"), "screen funstuff_random 3");
    EXPECT_EQ(g.ask("print child txtpercent text"), "txtpercent.text 100");
    g.run("key 27\nframes 2\n");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1") << "Escape works the result's back button";
}

// ---------------------------------------------------------------- by touch alone

namespace {

std::string centreOf(Game& g, const std::string& path) {
    DisplayObject* o = g.screen() ? g.screen()->find(path) : nullptr;
    if (!o) return "";
    const Rect r = o->boundsIn(nullptr);
    return at({r.x + r.w / 2, r.y + r.h / 2});
}

// A finger taps the middle of a child, resting two frames, then the player
// takes a moment before the next (a double tap's gap and more).
void fingerTap(Game& g, const std::string& path) {
    const std::string p = centreOf(g, path);
    ASSERT_FALSE(p.empty()) << path << " on " << g.ask("print screen");
    g.run("touch begin 1 " + p + "\nframes 2\ntouch end 1 " + p + "\nwait 400\n");
}

}  // namespace

// The same round by a finger: taps, a finger resting on a dwell control, a
// swipe across the dish pages, the pause button and fun stuff's plate.
TEST(ByTouchAlone, EveryScreenAroundPlay) {
    Game g;
    g.run("start\nwait 700\n");
    fingerTap(g, "btplay");
    ASSERT_EQ(g.ask("print screen"), "screen menu 1");
    fingerTap(g, "btcook");
    ASSERT_EQ(g.ask("print screen"), "screen login 1");
    for (const char* k : {"k24", "k25", "k21"}) fingerTap(g, k);
    const std::string done = centreOf(g, "btdone");
    g.run("touch begin 1 " + done + "\nframes 81\ntouch end 1 " + done + "\nframes 2\n");
    ASSERT_EQ(g.ask("print screen"), "screen choose_style 1");
    EXPECT_EQ(g.ask("print root playerName"), "root.playerName NOK");
    g.run("wait 500\n");  // the style's choices wait out their input delay
    fingerTap(g, "hitmain");
    ASSERT_EQ(g.ask("print screen"), "screen choose_char 1");
    fingerTap(g, "bt_nextchar");
    fingerTap(g, "char");
    ASSERT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
    EXPECT_EQ(g.ask("print root charSelect"), "root.charSelect 2");
    // A swipe to the left across the cards turns the page.
    g.run("touch begin 1 900 400\ntouch move 1 700 410\ntouch move 1 500 410\ntouch end 1 500 410\nframes 10\n");
    EXPECT_EQ(g.ask("print child menu frame"), "menu.frame 2");
    fingerTap(g, "hit1");
    ASSERT_EQ(g.ask("print screen"), "screen game_baitoey 1");
    fingerTap(g, "btpause");
    EXPECT_TRUE(g.root().stage().holding()) << "paused";
    fingerTap(g, "pausecard.btleave");
    ASSERT_EQ(g.ask("print screen"), "screen choose_menu_forone 1");
    g.run("wait 300\n");
    fingerTap(g, "btback");
    ASSERT_EQ(g.ask("print screen"), "screen menu 1");
    fingerTap(g, "btfun");
    ASSERT_EQ(g.ask("print screen"), "screen funstuff_random 1");
    for (int k = 1; k <= 3; ++k) {
        fingerTap(g, "funblock" + std::to_string(k));
        const std::string take = optionShowing(g, k, 1);
        ASSERT_FALSE(take.empty()) << k;
        fingerTap(g, take);
        EXPECT_EQ(g.ask("print field ondrag"), "field.ondrag 1");
        fingerTap(g, "hitplate");  // the part in hand goes where the finger lands
        EXPECT_EQ(g.ask("print field ondrag"), "field.ondrag 0");
    }
    fingerTap(g, "btdone");
    ASSERT_EQ(g.ask("print screen"), "screen funstuff_random 3");
    fingerTap(g, "btback2");
    ASSERT_EQ(g.ask("print screen"), "screen menu 1");
    fingerTap(g, "btvs");
    ASSERT_EQ(g.ask("print screen"), "screen vsMode 1");
    fingerTap(g, "btback");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1");
}
