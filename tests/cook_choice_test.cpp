// Choosing your cook: the name entry with its keys and dwell controls, the
// character choice, and the chain from the main menu to a dish.
#include <algorithm>
#include <random>

#include "harness.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// A spot on the name entry over no dwell control.
const char* kOffControls = "move 640 230\nframes 1\n";

// No frame runs inside a tap, so the press and release land within the same frame and a dwell ring
// doesn't advance meanwhile. Callers add "frames 1" where they test something that happens on the
// next frame, such as a change of screen.
std::string tap(const std::string& child) { return "moveto " + child + "\ndown\nup\n"; }
// Keys go by number, not by character: 1 to 9 type the digits, 10 types 0, and 11 to 36 type A to
// Z, so {24, 25, 21} types NOK.
std::string typeKeys(std::initializer_list<int> keys) {
    std::string s;
    for (int k : keys) s += tap("k" + std::to_string(k));
    return s;
}
// Rests the cursor on a dwell control for n frames.
std::string dwell(const std::string& control, int frames) {
    // The ring isn't reset first. From rest, a press falls on frame 81 and then every 90 frames:
    // 171, 261 and so on. A cursor coming straight from another dwell control brings its count
    // along, so put kOffControls in between when the count must start fresh.
    return "moveto " + control + "\nframes " + std::to_string(frames) + "\n";
}

// Reads the name as the text field holds it, trailing spaces included, which the tests on spaces
// depend on.
std::string nameOf(Game& g) {
    std::string s = g.ask("print child txtLogin text");
    // An empty name leaves just the 14 characters of the prefix, and substr at exactly the
    // string's length gives an empty string; a shorter reply would throw.
    return s.substr(std::string("txtLogin.text ").size());
}

}  // namespace

TEST(DwellCursor, StandsAtThePointerOnEveryScreen) {
    for (const char* screen :
         {"menu_first", "menu", "login", "choose_style", "choose_char", "choose_menu_forone", "game_takrai"}) {
        Game g;
        // The cursor is moved only after the screen's first frame, and its position is read with
        // no further frame, so it has to follow the pointer at once.
        g.run(std::string("start ") + screen + "\nframes 1\nmove 321 123\n");
        EXPECT_EQ(g.root().cur()->x, 321) << screen;
        EXPECT_EQ(g.root().cur()->y, 123) << screen;
        g.run("frames 5\ndown\nmove 1000 600\nup\nframes 1\n");
        EXPECT_EQ(g.root().cur()->x, 1000) << screen << ": a drag moves it too";
        EXPECT_EQ(g.root().cur()->y, 600) << screen;
    }
}

TEST(NameEntry, KeysTypeTheirCharacterAtOnce) {
    // Both ends of the digits and of the letters, and J (11 + 9 = 20) from the middle, pin the
    // numbering of the keys.
    const std::pair<int, const char*> cases[] = {{11, "A"}, {10, "0"}, {36, "Z"}, {1, "1"}, {20, "J"}};
    for (auto [key, typed] : cases) {
        Game g;
        g.run("start login\nframes 1\n");
        const std::string k = "k" + std::to_string(key);
        EXPECT_EQ(g.ask("print child " + k + ".label text"), k + ".label.text " + typed)
            << "the key shows what it types";
        // No frame follows the tap: the name and the prompt must change with the press itself, not
        // on a later update.
        g.run(tap(k));
        EXPECT_EQ(nameOf(g), typed) << k;
        EXPECT_EQ(g.ask("print child type visible"), "type.visible false") << "typing hides the prompt";
    }
}

TEST(NameEntry, KeysStopAtEightCharactersButSpacesGoOn) {
    Game g;
    g.run("start login\nframes 1\n" + typeKeys({11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(nameOf(g), "ABCDEFGH") << "the ninth key changes nothing";
    // Frame 81 presses the space bar once, taking the name to nine characters, one more than the
    // keys allow.
    g.run(dwell("btspacebar", 81));
    EXPECT_EQ(nameOf(g), "ABCDEFGH ");
    // With nine characters the limit has been passed, not just met, and a key must still be
    // refused.
    g.run(typeKeys({1}));
    EXPECT_EQ(nameOf(g), "ABCDEFGH ");

    // Spaces count towards the limit too: seven keys and a space leave no room for a key.
    Game h;
    h.run("start login\nframes 1\n" + typeKeys({1, 2, 3, 4, 5, 6, 7}) + dwell("btspacebar", 81) + typeKeys({8}));
    EXPECT_EQ(nameOf(h), "1234567 ");
}

TEST(NameEntry, FiveSpacesAreRefusedAndSixAccepted) {
    Game g;
    // 200 frames hold two presses of done, at 81 and 171, and both must be refused.
    g.run("start login\nframes 1\n" + dwell("btdone", 200));
    EXPECT_EQ(g.ask("print screen"), "screen login 1") << "an empty name is refused";
    // Resting on the space bar presses it again each time the ring comes round (90 frames).
    g.run(kOffControls + dwell("btspacebar", 81 + 4 * 90));
    EXPECT_EQ(nameOf(g), "     ");
    g.run(kOffControls + dwell("btdone", 100));
    EXPECT_EQ(g.ask("print screen"), "screen login 1") << "five spaces are refused";
    // The sixth space makes the name long enough. Each dwell starts from rest, so 81 frames give
    // exactly one press.
    g.run(kOffControls + dwell("btspacebar", 81) + kOffControls + dwell("btdone", 81));
    // The choice is already asked for and the name stored on the frame of the press; the screen
    // itself changes on the next frame, which is why it is read only after one more. After the
    // separating space, playerName holds six spaces.
    EXPECT_EQ(g.run("print root lastScreenAsked\nprint root playerName\n"),
              "root.lastScreenAsked choose_style\nroot.playerName       \n");
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen choose_style 1\nhandlers frame=0 timers=1 keys=0\n")
        << "the name entry's update is gone; the style screen's guard runs";
    EXPECT_EQ(g.root().cur()->currentFrame(), 1);
    EXPECT_FALSE(g.root().cur()->isPlaying()) << "the cursor rests on its idle ring on the next screen";
}

TEST(NameEntry, DeleteTakesTheLastCharacterAndLeavesAnEmptyNameEmpty) {
    Game g;
    // Key 11 and 12 give AB, and the single press at frame 81 takes the B.
    g.run("start login\nframes 1\n" + typeKeys({11, 12}) + dwell("btdel", 81));
    EXPECT_EQ(nameOf(g), "A");
    // Frame 171 brings the second press, which takes the A.
    g.run("frames 90\n");
    EXPECT_EQ(nameOf(g), "");
    // The prompt comes back one frame after the name has become empty, so it is checked after this
    // frame.
    g.run("frames 1\n");
    EXPECT_EQ(g.ask("print child type visible"), "type.visible true") << "the empty name shows the prompt again";
    // 81 + 90 + 1 + 89 = 261, the frame of the third press. It must neither bring up an error nor
    // leave the screen.
    g.run("frames 89\n");  // the next press, on the empty name
    EXPECT_EQ(g.run("print child txtLogin text\nprint child type visible\nprint screen\n"),
              "txtLogin.text \ntype.visible true\nscreen login 1\n");
}

// A space typed by the dwell shows in the name as a raised dot, and every
// dwell press sinks its control in and clicks like a tapped key.
TEST(NameEntry, ADwellPressShowsAndSounds) {
    Game g;
    // Printing the feedback after the two taps reads off their clicks, so that later reads hold
    // only what the dwell causes.
    g.run("start login\nframes 1\n" + typeKeys({11, 12}) + "print feedback\n" + dwell("btspacebar", 80));
    EXPECT_EQ(g.run("print feedback\n"), "") << "nothing before the ring fills";
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print child txtLogin text\nprint child txtShown text\nprint feedback\n"),
              "txtLogin.text AB \ntxtShown.text AB\u00B7\nfeedback fb_click\n");
    EXPECT_LT(g.screen()->child("btspacebar")->lookScale, 1) << "the space bar sinks in";
    EXPECT_FALSE(g.screen()->child("txtLogin")->visible) << "the name is drawn once, with its spaces shown";
}

// A physical keyboard types: letters and digits, Space, Backspace; Enter with
// nothing highlighted is done, Escape goes back.
TEST(NameEntry, AKeyboardTypesAndEscapeGoesBack) {
    Game g;
    // N, O, space and 1 are typed, Backspace takes the 1 away, and K follows the space.
    g.run("start login\nframes 1\nkey 78\nkey 79\nkey 32\nkey 49\nkey 8\nkey 75\n");
    EXPECT_EQ(nameOf(g), "NO K");
    g.run("key 13\nframes 1\n");
    EXPECT_EQ(g.run("print screen\nprint root playerName\n"), "screen choose_style 1\nroot.playerName NO K\n");
    Game b;
    b.run("start login\nframes 1\nkey 65\nkey 27\nframes 1\n");
    EXPECT_EQ(b.ask("print screen"), "screen menu 1");
    EXPECT_EQ(b.ask("print handlers"), "handlers frame=0 timers=0 keys=0");
}

// A finger is a resting cursor only while it rests: one tap on Delete deletes
// nothing (the ring never filled) and the ring does not go on dwelling where
// the finger lifted; a finger held on it deletes once the ring fills.
TEST(NameEntry, ALiftedFingerIsNoRestingCursor) {
    Game g;
    g.run("start login\nframes 1\n" + typeKeys({11, 12, 13, 14}));
    // The touch lines take a point rather than a child's name, so the middle of Delete is worked
    // out in stage coordinates.
    const Rect del = g.screen()->child("btdel")->boundsIn(nullptr);
    const std::string on = std::to_string(del.x + del.w / 2) + " " + std::to_string(del.y + del.h / 2);
    // 400 frames are enough for four presses, so a ring that went on after the lift would empty
    // the four-letter name.
    g.run("touch begin 1 " + on + "\nframes 1\ntouch end 1 " + on + "\nframes 400\n");
    EXPECT_EQ(nameOf(g), "ABCD");
    // The hold lasts just to frame 81 and takes the D alone. The 400 frames after the lift would
    // take the other letters if the ring kept going.
    g.run("touch begin 1 " + on + "\nframes 81\ntouch end 1 " + on + "\nframes 400\n");
    EXPECT_EQ(nameOf(g), "ABC");
}

TEST(NameEntry, LeavingAControlRestartsTheDwell) {
    Game g;
    g.run("start login\nframes 1\n" + dwell("btspacebar", 60));
    EXPECT_EQ(g.root().cur()->currentFrame(), 60);
    g.run(kOffControls);
    EXPECT_EQ(g.root().cur()->currentFrame(), 1);
    EXPECT_FALSE(g.root().cur()->isPlaying());
    // Had the ring kept its 60 frames, the space would have come 21 frames into this rest.
    g.run(dwell("btspacebar", 80));
    EXPECT_EQ(nameOf(g), "") << "the dwell started again from frame 1";
    g.run("frames 1\n");
    EXPECT_EQ(nameOf(g), " ");
}

TEST(NameEntry, TheDwellCarriesOverFromOneControlToTheNext) {
    Game g;
    // 40 frames on Delete and 40 on done leave the ring at frame 80, one short of the press. Both
    // letters survive, which shows that Delete got no press for its share.
    g.run("start login\nframes 1\n" + typeKeys({11, 12}) + dwell("btdel", 40) + dwell("btdone", 40));
    EXPECT_EQ(g.ask("print screen"), "screen login 1");
    g.run("frames 1\n");
    EXPECT_EQ(g.run("print root lastScreenAsked\nprint root playerName\n"),
              "root.lastScreenAsked choose_style\nroot.playerName AB\n")
        << "the press goes to the control under the cursor at frame 81";
}

TEST(NameEntry, BackByDwellReturnsToTheMainMenu) {
    Game g;
    g.run("start login\nframes 1\n" + typeKeys({11}) + dwell("btback", 80));
    EXPECT_EQ(g.ask("print screen"), "screen login 1");
    // One frame for the press at 81, one for the change of screen. The typed A is dropped: going
    // back stores no name.
    g.run("frames 2\n");
    EXPECT_EQ(g.run("print screen\nprint handlers\nprint root playerName\n"),
              "screen menu 1\nhandlers frame=0 timers=0 keys=0\nroot.playerName \n");
}

TEST(NameEntry, TheMainMenusCookButtonOpensItAndRemovesEveryMenuHandler) {
    Game g;
    g.run("start menu\nframes 1\n");
    // Holds on to the menu's clip, so that its buttons can still be asked about after the name
    // entry has replaced it.
    auto menu = g.screen()->shared_from_this();
    EXPECT_TRUE(menu->child("btcook")->visible);
    g.run(tap("btcook") + "frames 1\n");
    EXPECT_EQ(g.run("print screen\nprint sounds\n"),
              "screen login 1\nsound bg menu_sound.mp3\nsound bg meadowtune.mp3\n");
    for (const char* b : {"btmain", "btfun", "btvs", "btintro", "btcook"})
        EXPECT_FALSE(menu->child(b)->listens()) << b << " would still open a screen";
}

// ---------------------------------------------------------------- character choice

TEST(CharacterChoice, PagesBySwipesAndButtonsWithTheEndButtonsHidden) {
    Game g;
    g.run("start choose_char\nframes 1\n");
    auto state = [&] {
        return g.run(
            "print child char frame\nprint child bt_prevchar visible\nprint child bt_nextchar visible\n"
            "print child gateslide frame\nprint child gatestir frame\nprint child gateboil frame\n");
    };
    // Builds the text that state() must return. The three gauges share one number, as they move
    // together with the cook.
    auto shows = [](int cook, bool prev, bool next, int gauge) {
        auto b = [](bool v) { return v ? "true" : "false"; };
        const std::string f = std::to_string(gauge);
        return "char.frame " + std::to_string(cook) + "\nbt_prevchar.visible " + b(prev) + "\nbt_nextchar.visible " +
               b(next) + "\ngateslide.frame " + f + "\ngatestir.frame " + f + "\ngateboil.frame " + f + "\n";
    };
    EXPECT_EQ(state(), shows(1, false, true, 1));
    // A swipe to the right pages back, one to the left pages on.
    g.run("moveto gesTab\nswipe 1 0\nframes 1\n");
    EXPECT_EQ(state(), shows(1, false, true, 1)) << "no cook before the first";
    g.run("moveto gesTab\nmove 200 300\nswipe -1 0\nframes 1\n");
    EXPECT_EQ(state(), shows(2, true, true, 2));
    g.run(tap("bt_nextchar") + "frames 1\n");
    EXPECT_EQ(state(), shows(3, true, false, 3));
    g.run("moveto gesTab\nmove 200 300\nswipe -1 0\nframes 1\n" + tap("bt_nextchar") + "frames 1\n");
    EXPECT_EQ(state(), shows(3, true, false, 3)) << "no cook after the last; the hidden button does nothing";
    g.run(tap("bt_prevchar") + "frames 1\n");
    EXPECT_EQ(state(), shows(2, true, true, 2));
    // A swipe across the cook pages too, and a mouse drag over it pages instead of choosing.
    g.run("moveto char\nswipe 1 0\nframes 1\n");
    EXPECT_EQ(state(), shows(1, false, true, 1));
    g.run("move 560 400\ndown\nmove 400 410\nup\nframes 1\n");
    EXPECT_EQ(state(), shows(2, true, true, 2));
    EXPECT_EQ(g.ask("print screen"), "screen choose_char 1");
}

TEST(CharacterChoice, AChangeSlidesTheCookInAndRestartsTheHints) {
    Game g;
    // 20 frames let the hints run off their first frame; otherwise finding them on frame 1 after
    // the change would prove nothing.
    g.run("start choose_char\nframes 20\n");
    EXPECT_EQ(g.ask("print child char x"), "char.x 300");
    EXPECT_NE(g.ask("print child m1 frame"), "m1.frame 1");
    // No frame follows, so the values read next are the slide's starting point: x 40, before any
    // step towards 300.
    g.run(tap("bt_nextchar"));
    EXPECT_EQ(g.run("print child char x\nprint child m1 frame\nprint child m2 frame\nprint child m3 frame\n"
                    "print child m3 playing\nprint field TwX\n"),
              "char.x 40\nm1.frame 1\nm2.frame 1\nm3.frame 1\nm3.playing true\nfield.TwX 2\n");
    // The slide takes eight frames: after seven the cook is still short of 300, and the next one
    // puts it there.
    g.run("frames 7\n");
    EXPECT_NE(g.ask("print child char x"), "char.x 300");
    g.run("frames 1\n");
    EXPECT_EQ(g.ask("print child char x"), "char.x 300");
}

TEST(CharacterChoice, TwoChangesWithinOneFrameStopAtTheLastCook) {
    Game g;
    // The tap brings cook 2, the first swipe cook 3. The button is hidden only when a frame runs,
    // so its still being visible can't be what stops the second swipe; the paging has to check the
    // last cook itself. TwX reads 2 after one change and 3 after two.
    g.run("start choose_char\nframes 1\n" + tap("bt_nextchar") + "frames 1\nmoveto char\nswipe -1 0\nswipe -1 0\n");
    EXPECT_EQ(g.run("print child char frame\nprint field TwX\nprint child bt_nextchar visible\n"),
              "char.frame 3\nfield.TwX 3\nbt_nextchar.visible true\n")
        << "the second swipe, while the button still shows, starts no slide";
}

TEST(CharacterChoice, EveryVisitStartsOnTheFirstCook) {
    Game g;
    // Cook 3 is set beforehand so that a screen opening on the stored cook would show. The 40
    // frames would reveal pictures that play on by themselves.
    g.run("set root charSelect 3\nstart choose_char\nframes 40\n");
    EXPECT_EQ(g.run("print child char frame\nprint child char playing\nprint child gateboil frame\nprint child "
                    "gateboil playing\n"),
              "char.frame 1\nchar.playing false\ngateboil.frame 1\ngateboil.playing false\n");
    EXPECT_EQ(g.ask("print root charSelect"), "root.charSelect 3") << "only a choice changes the cook";
}

TEST(CharacterChoice, BackLeavesTheCookAsItWas) {
    Game g;
    // Paging to another cook before going back must not write charSelect; it stays 3.
    g.run("set root charSelect 3\nstart choose_char\nframes 1\n" + tap("bt_nextchar") + tap("btback") + "frames 1\n");
    EXPECT_EQ(g.run("print screen\nprint root charSelect\nprint handlers\n"),
              "screen choose_style 1\nroot.charSelect 3\nhandlers frame=0 timers=1 keys=0\n");
}

TEST(CharacterChoice, ButtonsWorkInTouchPointModeToo) {
    Game g;
    g.run("start choose_char\nframes 1\n");
    g.stage().setTouchMode(TouchMode::TouchPoint);  // as a versus game leaves it
    g.run(tap("bt_nextchar") + "frames 1\n");
    EXPECT_EQ(g.ask("print child char frame"), "char.frame 2");
}

TEST(CookChain, ANewPlayerReachesADishAsTheCookChosen) {
    Game g;
    g.run("start menu\nframes 1\n" + tap("btcook") + "frames 1\n" + typeKeys({24, 25, 21}) + dwell("btdone", 81) +
          "frames 1\n");
    ASSERT_EQ(g.ask("print screen"), "screen choose_style 1");
    EXPECT_EQ(g.ask("print root playerName"), "root.playerName NOK");
    // The style screen opens with a guard timer running, so the tap on the card waits first.
    g.run("wait 500\n" + tap("hitmain") + "frames 1\n");
    ASSERT_EQ(g.ask("print screen"), "screen choose_char 1");
    // The cook lies where the style's card was: a tap there waits out a double tap's gap.
    g.run("moveto gesTab\nmove 200 300\nswipe -1 0\nwait 300\n" + tap("char") + "frames 1\n");
    EXPECT_EQ(g.run("print screen\nprint root charSelect\nprint handlers\n"),
              "screen choose_menu_forone 1\nroot.charSelect 2\nhandlers frame=1 timers=1 keys=0\n");

    // The second cook needs 18 slices of the lemongrass's base 12 in each round...
    g.run(tap("hit2") + "frames 1\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 1");
    const std::string swipe = "move 568 280\nframes 1\nmove 568 500\nframes 1\n";
    for (int i = 0; i < 17; ++i) g.run(swipe);
    EXPECT_EQ(g.run("print root def\nprint field num\n"), "root.def 12\nfield.num 0\n");
    g.run(swipe);
    EXPECT_EQ(g.ask("print field num"), "field.num 1");
    // ...and holds the heat in a band 110 wide.
    g.run("set child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\nframes 100\n");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 3");
    EXPECT_EQ(g.ask("print child t.medd width"), "t.medd.width 110");
}

// Random input over both screens: taps, drags, swipes and waits in any order
// never strand the player, and the screens' rules hold throughout.
TEST(CookChain, SeededMonkeyKeepsTheRules) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Seeded by number, so a failure's seed and step, as printed, lead back to the same input
        // with the same build.
        std::mt19937 rnd(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
        Game g(seed);
        // Odd seeds begin on the name entry, even ones on the character choice.
        g.run(seed % 2 ? "start login\nframes 1\n" : "start choose_char\nframes 1\n");
        for (int step = 0; step < 300; ++step) {
            std::string line;
            switch (pick(0, 5)) {
                case 0:
                    line = "move " + std::to_string(pick(0, 1279)) + " " + std::to_string(pick(0, 719));
                    break;
                case 1:
                    line = "click";
                    break;
                case 2:
                    line = "down\nmove " + std::to_string(pick(0, 1279)) + " " + std::to_string(pick(0, 719)) + "\nup";
                    break;
                case 3:
                    line = "swipe " + std::to_string(pick(-1, 1)) + " " + std::to_string(pick(-1, 1));
                    break;
                case 4: {  // where a key of the name entry lies
                    const int k = pick(0, 35);
                    // Ten keys to a row, 80 apart both ways: k = 35 gives column 5 and row 3, so
                    // the point 500, 576. On the character choice the same click simply lands
                    // wherever that point falls.
                    line = "move " + std::to_string(100 + k % 10 * 80) + " " + std::to_string(336 + k / 10 * 80) +
                           "\nclick";
                    break;
                }
                default:
                    // Waits run up to 100 frames, past the 81 a press needs, so a single step can
                    // complete a dwell.
                    line = "frames " + std::to_string(pick(1, 100));
                    break;
            }
            // The extra frame lets a requested screen change and the buttons' visibility catch up
            // before the rules are checked.
            g.run(line + "\nframes 1\n");
            const std::string screen = g.ask("print screen");
            ASSERT_NE(screen, "screen none") << "seed " << seed << " step " << step;
            if (screen == "screen login 1") {
                const std::string name = g.ask("print field name").substr(std::string("field.name ").size());
                EXPECT_EQ(nameOf(g), name);
                // Only the characters other than spaces are bounded, since the space bar goes on
                // past eight: eight letters and two spaces make a legal name of ten.
                EXPECT_LE(std::count_if(name.begin(), name.end(), [](char c) { return c != ' '; }), 8) << name;
            } else if (screen == "screen choose_char 1") {
                const int cook = std::stoi(g.ask("print child char frame").substr(std::string("char.frame ").size()));
                ASSERT_TRUE(cook >= 1 && cook <= 3);
                EXPECT_EQ(g.ask("print child bt_prevchar visible"),
                          cook == 1 ? "bt_prevchar.visible false" : "bt_prevchar.visible true");
                EXPECT_EQ(g.ask("print child gateslide frame"), "gateslide.frame " + std::to_string(cook));
            } else {
                // Left the two screens: the cursor rests, and play goes on from one of them again.
                EXPECT_FALSE(g.root().cur()->isPlaying()) << screen;
                // Either screen may follow, whichever the seed began with, so one run can cover
                // both.
                g.run(pick(0, 1) ? "start login\nframes 1\n" : "start choose_char\nframes 1\n");
            }
        }
    }
}
