// The screens around the dishes go to the places in their art by the clips'
// labels: the asset check names every label that is gone, and a redrawn
// clip keeps its screen working.
#include "harness.hpp"

using namespace gk;

namespace {

// The game's library with one label of a symbol gone.
AssetLibrary without(const std::string& symbol, const std::string& label) {
    AssetLibrary lib = test::gameAssets();
    Symbol s = *lib.symbol(symbol);
    EXPECT_TRUE(s.labels.erase(label)) << symbol << " has no label " << label;
    lib.addSymbol(s);
    return lib;
}

std::vector<std::string> problems(const AssetLibrary& lib) { return test::classCheckLines(lib); }

}  // namespace

TEST(ScreenLabels, TheAssetCheckNamesEachLabelAScreenNeeds) {
    EXPECT_EQ(problems(test::gameAssets()), std::vector<std::string>{});
    struct Case {
        const char *symbol, *label;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // A screen's own places: the lead-in's end, the result (and nothing
        // said of the banners that stand on it), a slot's closing run, the
        // fun stuff's result, the intro's end.
        {"vsMode", "leadinEnd", {"clips/versus.json: symbol 'vsMode': has no label 'leadinEnd', which its code needs"}},
        {"vsMode", "winlose", {"clips/versus.json: symbol 'vsMode': has no label 'winlose', which its code needs"}},
        {"funblock",
         "closing",
         {"clips/funstuff.json: symbol 'funblock': has no label 'closing', which its code needs"}},
        {"funstuff_random",
         "result",
         {"clips/funstuff.json: symbol 'funstuff_random': has no label 'result', which its code needs"}},
        {"introoo_12", "end", {"clips/shell.json: symbol 'introoo_12': has no label 'end', which its code needs"}},
        // Pictures a screen sends to a label: the contest strip, the lead-in's
        // banner (on the lead-in's frame), both players' result banners, the
        // dwell cursor's press.
        {"vs_contest_strip",
         "boiling",
         {"clips/versus.json: symbol 'vsMode' frame 1: sends child 'iconvs' to label 'boiling', which "
          "'vs_contest_strip' does not have"}},
        {"vs_lead_contest",
         "chopping",
         {"clips/versus.json: symbol 'vsMode' frame 2: sends child 'leadin.contest' to label 'chopping', which "
          "'vs_lead_contest' does not have"}},
        {"vs_winlose",
         "lose",
         {"clips/versus.json: symbol 'vsMode' frame 55: sends child 'winloseMC1' to label 'lose', which "
          "'vs_winlose' does not have",
          "clips/versus.json: symbol 'vsMode' frame 55: sends child 'winloseMC2' to label 'lose', which "
          "'vs_winlose' does not have"}},
        {"cursor",
         "press",
         {"clips/root.json: symbol 'GameRoot' frame 1: sends child 'cur' to label 'press', which 'cursor' does not "
          "have"}},
    };
    for (const Case& c : cases) EXPECT_EQ(problems(without(c.symbol, c.label)), c.lines) << c.symbol << " " << c.label;
}

TEST(ScreenLabels, ARedrawnClipKeepsItsScreenWorking) {
    // A slot drawn with a longer opening run, and an intro cut short.
    AssetLibrary lib = test::gameAssets();
    Symbol slot = *lib.symbol("funblock");
    slot.labels["open"] = 14;
    slot.labels["closing"] = 15;
    lib.addSymbol(slot);
    Symbol intro = *lib.symbol("introoo_12");
    intro.labels["end"] = 120;
    lib.addSymbol(intro);
    std::ostringstream out;
    ScriptRunner runner(lib, test::gameClasses(), gameHooks(), out, 1);
    auto run = [&](const std::string& lines) {
        out.str("");
        std::istringstream in(lines);
        std::string l, err;
        while (std::getline(in, l))
            if (!runner.line(l, err)) ADD_FAILURE() << l << ": " << err;
        return out.str();
    };
    // The slot rests open on its new frame and takes a press there; its
    // closing run leads round to the closed rest.
    auto slotAt = [&] {
        Clip* screen = static_cast<GameRoot*>(runner.root())->screen();
        auto* s = screen ? as<Clip>(screen->find("funblock2")) : nullptr;
        DisplayObject* op = s ? s->child("op1") : nullptr;
        return op ? std::pair{s->currentFrame(), op->mouseEnabled} : std::pair{0, false};
    };
    run("start funstuff_random\nframes 2\nmoveto funblock2\nclick\nframes 30\n");
    EXPECT_EQ(slotAt(), std::pair(14, true));
    run("moveto funblock2.op1\nclick\nframes 1\n");
    EXPECT_EQ(slotAt(), std::pair(15, false));
    run("frames 30\n");
    EXPECT_EQ(slotAt(), std::pair(1, false));
    // The intro leads to the menu from its new end.
    run("start introoo_12\nframes 118\n");
    EXPECT_EQ(run("print screen\n"), "screen introoo_12 119\n");
    run("frames 2\n");
    EXPECT_EQ(run("print screen\n"), "screen menu 1\n");
}
