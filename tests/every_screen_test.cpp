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
