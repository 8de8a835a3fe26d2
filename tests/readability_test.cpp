// Every text the player reads stands out from what is behind it: at least
// 4.5:1 contrast between the drawn text and the picture under its letters,
// on every screen state the gallery shows of the dishes, the clock's last
// seconds and the time-up banner.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "harness.hpp"
#include "platform/render.hpp"

using namespace gk;
using gk::test::Game;

namespace {

// One drawn frame as tightly packed rows, four bytes a pixel. `rgba` stays empty when drawing
// failed, even though `w` and `h` are set.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // No bounds check, so callers clamp x and y first. In a picture 1000 wide, (10, 2) starts at
    // byte (2 * 1000 + 10) * 4 = 8040.
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
    }
};

// Renders the tree off screen in software, so no window is needed. A failure is reported only
// through an empty `rgba`, which expectReadable asserts on.
Pixels draw(DisplayObject& root, const AssetLibrary& lib) {
    Pixels p;
    p.w = static_cast<int>(kStageWidth);
    p.h = static_cast<int>(kStageHeight);
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* sr = surf ? SDL_CreateSoftwareRenderer(surf) : nullptr;
    if (sr) {
        Renderer r(sr, lib);
        r.pictures().setBackground(false);  // every picture drawn in this one frame, however busy the machine
        r.drawFrame(root);
        // Flushes drawing still queued in the renderer, so the surface holds the whole frame
        // before its bytes are read.
        SDL_RenderPresent(sr);
        p.rgba.resize(static_cast<size_t>(p.w) * static_cast<size_t>(p.h) * 4);
        // Copied row by row because the surface's pitch may be wider than the pixels of a row.
        for (int y = 0; y < p.h; ++y)
            std::copy_n(static_cast<const uint8_t*>(surf->pixels) + y * surf->pitch, p.w * 4,
                        &p.rgba[static_cast<size_t>(y * p.w * 4)]);
        SDL_DestroyRenderer(sr);
    }
    if (surf) SDL_FreeSurface(surf);
    return p;
}

// Relative luminance, 0 for black to 1 for white. The sRGB curve is undone before the channels are
// weighted, so a grey of 128 gives about 0.216, not 0.5. Alpha is ignored.
double luminance(const uint8_t* c) {
    auto lin = [](uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

// A hidden or nearly transparent ancestor hides the object too. Each alpha is tested alone, not
// multiplied down the tree: two levels at 0.2 still count as shown.
bool shown(const DisplayObject* o) {
    for (; o; o = o->parent())
        if (!o->visible || o->alpha <= 0.05) return false;
    return true;
}

// Depth first, starting with `o` itself. Only texts whose own `visible` flag is set get in, which
// expectReadable relies on when it restores them.
void texts(DisplayObject& o, std::vector<TextField*>& out) {
    if (auto* t = as<TextField>(&o); t && !t->text.empty() && shown(t)) out.push_back(t);
    for (auto& c : o.children()) texts(*c, out);
}

// Dotted names for failure messages, such as "t.tabb". The root is left out, and an unnamed object
// appears as "?".
std::string pathOf(const DisplayObject* o) {
    std::string s;
    for (; o && o->parent(); o = o->parent()) s = (o->name.empty() ? "?" : o->name) + (s.empty() ? "" : "." + s);
    return s;
}

// The contrast of each visible text of the stage: the text's own drawn
// colour (its most changed pixels) against the median of what lies under
// its letters with every text taken away.
void expectReadable(Game& g, const std::string& state) {
    DisplayObject& root = g.stage().root();
    std::vector<TextField*> all;
    texts(root, all);
    const Pixels with = draw(root, test::gameAssets());
    // All texts go at once, so one lying over another is measured against the picture and not
    // against its neighbour. No frame runs between the two draws, so the texts alone make the
    // difference.
    for (TextField* t : all) t->visible = false;
    const Pixels without = draw(root, test::gameAssets());
    // Setting true restores the exact state, since every collected text was visible before.
    for (TextField* t : all) t->visible = true;
    ASSERT_FALSE(with.rgba.empty());
    for (TextField* t : all) {
        const Rect b = t->boundsIn(nullptr);
        struct Px {
            int diff;
            double fg, bg;
        };
        std::vector<Px> px;
        // The picture has the stage's size, so stage coordinates serve as pixel coordinates.
        // Clamping keeps `at` inside the buffer when a text hangs over the edge.
        for (int y = std::max(0, static_cast<int>(b.y)); y < std::min(with.h, static_cast<int>(b.y + b.h)); ++y)
            for (int x = std::max(0, static_cast<int>(b.x)); x < std::min(with.w, static_cast<int>(b.x + b.w)); ++x) {
                const uint8_t* a = with.at(x, y);
                const uint8_t* c = without.at(x, y);
                // The largest change in one colour channel, so a text that differs in hue alone
                // still registers.
                const int d = std::max({std::abs(a[0] - c[0]), std::abs(a[1] - c[1]), std::abs(a[2] - c[2])});
                if (d > 24) px.push_back({d, luminance(a), luminance(c)});
            }
        if (px.size() < 12) continue;  // covered, or off the stage
        std::sort(px.begin(), px.end(), [](const Px& l, const Px& r) { return l.diff > r.diff; });
        // The most changed fifth, at least four: 100 pixels give 20, and 12 give 4. Smoothed
        // letter edges are blended with the background and would pull the average towards it.
        const size_t core = std::max<size_t>(4, px.size() / 5);
        double fg = 0;
        for (size_t i = 0; i < core; ++i) fg += px[i].fg;
        fg /= static_cast<double>(core);
        std::vector<double> bgs;
        for (auto& p : px) bgs.push_back(p.bg);
        // Only the middle element needs its sorted place. With 12 values that is index 6, the
        // upper of the two middle ones.
        std::nth_element(bgs.begin(), bgs.begin() + static_cast<long>(bgs.size() / 2), bgs.end());
        const double bg = bgs[bgs.size() / 2];
        // The lighter side goes on top, so light on dark and dark on light score alike, from 1 for
        // equal colours to 21 for black and white.
        const double ratio = (std::max(fg, bg) + 0.05) / (std::min(fg, bg) + 0.05);
        EXPECT_GE(ratio, 4.5) << state << ": '" << t->text << "' (" << pathOf(t) << ")";
    }
}

}  // namespace

// The clock states and the demo each get their own game, because the first one ends with the dish
// lost.
TEST(Readability, EveryTextOfTheDishesStandsOutFromWhatIsBehindIt) {
    for (const char* dish : {"game_matoom", "game_takrai", "game_baitoey", "game_somtum", "game_tomyum", "game_masman",
                             "game_mamuang", "game_sarim", "game_kanomtom"}) {
        SCOPED_TRACE(dish);
        {
            Game g;
            g.run(std::string("start ") + dish + "\nframes 12\n");
            expectReadable(g, std::string(dish) + " first step");
            g.run("set field timee 6\nwait 1600\n");
            expectReadable(g, std::string(dish) + " last seconds");
            g.run("set field timee 0\nwait 800\nframes 10\n");
            ASSERT_TRUE(g.screen()->child("tu") && g.screen()->child("tu")->visible) << "the time-up banner shows";
            expectReadable(g, std::string(dish) + " time up");
            g.run("frames 90\n");
            expectReadable(g, std::string(dish) + " lost");
        }
        // Every fifth of the way through the dish's demo, the hints and pictures of each step.
        Game g;
        std::istringstream demo(test::bundledDemo(dish));
        std::vector<std::string> lines;
        for (std::string l; std::getline(demo, l);) lines.push_back(l);
        for (size_t i = 0; i < lines.size(); ++i) {
            g.run(lines[i] + "\n");
            // Rounding the step up gives at most five samples and never a zero divisor: 23 lines
            // give a step of 5, so indices 0, 5, 10, 15 and 20. A sample that falls where no
            // screen exists is skipped, not moved.
            if (i % (lines.size() / 5 + 1) == 0 && g.runner().root() && g.screen())
                expectReadable(g, std::string(dish) + " demo line " + std::to_string(i + 1));
        }
        g.run("frames 90\n");
        expectReadable(g, std::string(dish) + " result");
    }
}

TEST(Readability, TheControlsLabReadsWell) {
    Game g;
    // `down` has no matching `up`, so the control is still held through the 66 frames and when the
    // picture is taken.
    g.run("start controls_lab\nframes 2\nmoveto t.mctouch\ndown\nframes 66\n");
    expectReadable(g, "controls lab");
}

TEST(Readability, EveryTextOfTheOtherScreensStandsOutFromWhatIsBehindIt) {
    const std::pair<const char*, const char*> states[] = {
        {"title", "start\nframes 2\n"},
        {"main menu", "start menu\nframes 2\n"},
        {"style", "start choose_style\nframes 2\n"},
        {"name entry", "start login\nframes 2\n"},
        {"cook choice", "start choose_char\nframes 14\n"},
        {"dish choice", "start choose_menu_forone\nframes 12\n"},
        {"dish choice page 2", "start choose_menu_forone\nframes 2\nmoveto nextt\nclick\nframes 12\n"},
        {"intro", "start introoo_12\nframes 200\n"},
        {"versus setup", "start vsMode\nframes 2\n"},
        {"versus lead-in", "start vsMode\nframes 2\nmoveto btstart\nclick\nframes 20\n"},
        {"versus chopping", "start vsMode\nframes 2\nmoveto btstart\nclick\nframes 60\n"},
        {"fun stuff", "start funstuff_random\nframes 2\n"},
    };
    // A fresh game for each state, so no screen inherits anything from the one before.
    for (auto& [name, script] : states) {
        Game g;
        g.run(script);
        expectReadable(g, name);
    }
}
