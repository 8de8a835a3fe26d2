// A gesture control drawn without one of its guide lines cannot be finished:
// every slicing and stirring member says which line is missing.
#include <algorithm>

#include "harness.hpp"

using namespace gk;
using gk::test::Game;

TEST(GuideLines, AMissingLineIsNamedByEveryMember) {
    const std::pair<const char*, const char*> cases[] = {
        {"slide_20", "line2"}, {"stir", "line3"}, {"stir2_194", "line1"}, {"stir3_pang_205", "line4"}};
    for (auto [cls, line] : cases) {
        Game g;
        g.run("start\n");
        auto control = g.stage().create(cls);
        ASSERT_TRUE(control) << cls;
        DisplayObject* l = control->child(line);
        ASSERT_TRUE(l) << cls << " is drawn with " << line;
        control->removeChild(l);
        g.stage().root().addChild(control);
        g.run("frames 2\n");
        const std::string msg = std::string("'") + cls + "' has no guide line '" + line + "'";
        const auto& w = g.stage().warnings();
        EXPECT_NE(std::find(w.begin(), w.end(), msg), w.end()) << msg;
    }
}
