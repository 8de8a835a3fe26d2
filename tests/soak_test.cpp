// A seeded random player over every screen, with the game's rules checked
// after every event (tools/soak/rules.hpp). A fault prints the run as a
// script that replays it.
#include "harness.hpp"
#include "platform/headless/monkey.hpp"
#include "tools/soak/rules.hpp"

using namespace gk;

TEST(Soak, TwentyThousandRandomEventsOverEveryScreen) {
    std::set<std::string> seen;
    long long total = 0;
    for (uint64_t seed : {11u, 12u, 13u, 14u}) {
        std::ostringstream out;
        ScriptRunner runner(test::gameAssets(), test::gameClasses(), gameHooks(), out, seed);
        Monkey monkey(runner, seed, soak::screens(test::gameClasses()));
        std::string fault;
        bool ok = monkey.run(
            5000, [&] { return soak::check(*static_cast<GameRoot*>(runner.root()), runner.stage(), seen); }, fault);
        total += monkey.events();
        if (!ok) {
            std::string s = monkey.script();
            ADD_FAILURE() << "seed " << seed << " after " << monkey.events() << " events: " << fault
                          << "\nthe last lines of the run:\n"
                          << s.substr(s.size() > 3000 ? s.size() - 3000 : 0);
            return;
        }
    }
    EXPECT_EQ(total, 20000);
    for (const std::string& s : soak::screens(test::gameClasses())) EXPECT_TRUE(seen.count(s)) << "never reached " << s;
}

TEST(Soak, TheRulesSeeWhatAScreenLeavesBehind) {
    test::Game g;
    g.run("start menu\nframes 1\n");
    std::set<std::string> seen;
    EXPECT_EQ(soak::check(g.root(), g.stage(), seen), "");
    EXPECT_TRUE(seen.count("menu"));
    // A screen that leaves without removing its per-frame update.
    auto menu = g.screen()->shared_from_this();
    menu->onFrame("forgotten", [] {});
    g.root().callMC("choose_menu_forone");
    EXPECT_EQ(soak::check(g.root(), g.stage(), seen).rfind("handler left behind: frame menu", 0), 0u);
    menu->offFrame("forgotten");
    EXPECT_EQ(soak::check(g.root(), g.stage(), seen), "");
    g.root().mc()->addChild(std::make_shared<DisplayObject>());
    EXPECT_EQ(soak::check(g.root(), g.stage(), seen), "the holder has 2 screens");
}
