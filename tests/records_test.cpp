// What the game keeps between visits: the records file, its checks, the
// profiles, and the runner's answers about them.
#include "shell/records.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "harness.hpp"
#include "records_helpers.hpp"

namespace gk {
namespace {

using test::readAll;
using test::TempFolder;
using test::writeAll;

RecordsData sample() {
    RecordsData d;
    d.current = "NOK 2";
    d.settings = {35, 60, false, false, true};
    Profile guest{kGuestName, {{"game_takrai", {64, 3, 1, 41000}}}, {}};
    Profile nok{"NOK 2", {{"game_matoom", {80, 3, 7, 120000}}, {"game_tomyum", {0, 0, 2, 0}}}, {4, 3.5, 2, 5}};
    d.profiles = {guest, nok};
    return d;
}

TEST(RecordsFile, WritesWhatItReadsBack) {
    std::string why;
    auto back = parseRecords(writeRecords(sample()), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, sample());
}

// Whatever a file holds that reads, the game writes back as it read it: the
// fuzzer's files (fun-stuff scores with no plate counted, and a `fun` holding
// nothing but a tiny speed, each lost on the next save), and numbers that need
// every digit a double has.
TEST(RecordsFile, WhatItReadsItWritesBack) {
    const char* funs[] = {
        R"({"looks": 4.1, "plays": 0, "quality": 5.0, "speed": 5.0})",
        R"({"speed": 0.00045504893135})",
        R"({"looks": 0.30000000000000004, "quality": 4.999999999999999, "speed": 1e-300})",
        R"({"speed": 5e-324})",
        R"({"quality": -0.0, "speed": 2.5e-7, "plays": 1000000000})",
    };
    for (const char* fun : funs) {
        const std::string text =
            std::string(R"({"current": "Guest", "profiles": [{"name": "Ann", "fun": )") + fun + R"(}], "version": 1})";
        std::string why;
        auto read = parseRecords(text, why);
        ASSERT_TRUE(read) << fun << ": " << why;
        ASSERT_NE(read->profiles.front().fun, FunRecord{}) << fun;
        auto back = parseRecords(writeRecords(*read), why);
        ASSERT_TRUE(back) << fun << ": " << why;
        EXPECT_EQ(*back, *read) << fun;
    }
}

TEST(RecordsFile, SavedRecordsLoadInTheNextGame) {
    TempFolder dir;
    Records a(dir.path());
    a.load();
    a.data() = sample();
    ASSERT_TRUE(a.save());
    Records b(dir.path());
    b.load();
    EXPECT_EQ(b.data(), sample());
    EXPECT_EQ(b.notice(), "");
    // Nothing is left beside the file but the file.
    EXPECT_EQ(test::filesIn(dir.path()), std::vector<std::string>{"records.json"});
}

TEST(RecordsFile, AMissingFileIsAFirstVisitAndALeftoverTemporaryGoes) {
    TempFolder dir;
    writeAll(dir.path() + "/records.json.tmp-4242", "{\"version\": 1, \"current\": \"HALF");
    Records r(dir.path());
    r.load();
    EXPECT_EQ(r.notice(), "");
    EXPECT_EQ(r.data(), Records().data());
    EXPECT_TRUE(test::filesIn(dir.path()).empty());
}

// A file the game cannot read is moved aside whole, the game starts afresh, and it says so.
TEST(RecordsFile, EveryBrokenFileIsKeptAsBadAndTheGameStartsAfresh) {
    const std::string good = writeRecords(sample());
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        auto at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return s.replace(at, from.size(), to);
    };
    const struct {
        const char* what;
        std::string text;
        const char* reason;  // a word of the reason the notice gives
    } cases[] = {
        {"empty", "", "empty"},
        {"corrupt",
         "\x7f"
         "ELF\x01\x02 garbage",
         "JSON"},
        {"truncated", good.substr(0, good.size() / 2), "JSON"},
        {"no version", edit("\"version\": 1", "\"versio\": 1"), "version"},
        {"newer version", edit("\"version\": 1", "\"version\": 2"), "newer"},
        {"score past 100", edit("\"best\": 64", "\"best\": 101"), "range"},
        {"negative plays", edit("\"plays\": 1", "\"plays\": -1"), "range"},
        {"fractional score", edit("\"best\": 64", "\"best\": 64.5"), "whole"},
        {"huge number", edit("\"left\": 41000", "\"left\": 1e400"), "JSON"},
        {"too many stars", edit("\"grade\": 3", "\"grade\": 4"), "range"},
        {"volume past 100", edit("\"musicVolume\": 35", "\"musicVolume\": 250"), "range"},
        {"name too long", edit("\"NOK 2\"", "\"ABCDEFGHIJKLMNOPQ\""), "name"},
        {"name unprintable", edit("\"name\": \"NOK 2\"", "\"name\": \"NOK\\u0007\""), "name"},
        {"two profiles of one name", edit("\"name\": \"NOK 2\"", "\"name\": \"Guest\""), "two profiles"},
        {"not an object", "[1, 2, 3]", "object"},
        {"fun score past 5", edit("\"looks\": 4", "\"looks\": 9"), "range"},
        {"switch not a flag", edit("\"leftHanded\": true", "\"leftHanded\": 1"), "true or false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        writeAll(dir.path() + "/records.json", c.text);
        Records r(dir.path());
        r.load();
        EXPECT_EQ(readAll(dir.path() + "/records.json.bad"), c.text);
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/records.json"));
        EXPECT_NE(r.notice().find("records.json.bad"), std::string::npos) << r.notice();
        EXPECT_NE(r.notice().find(c.reason), std::string::npos) << r.notice();
        EXPECT_EQ(r.data(), Records().data());
        // The fresh records save, and the next start reads them with nothing to say.
        ASSERT_TRUE(r.save());
        Records again(dir.path());
        again.load();
        EXPECT_EQ(again.notice(), "");
        EXPECT_EQ(readAll(dir.path() + "/records.json.bad"), c.text);
    }
}

TEST(Records, BestsAreKeptPerDishAndPerCook) {
    Records r;
    EXPECT_EQ(r.data().current, "Guest");
    EXPECT_TRUE(r.recordDish("game_takrai", 61, 3, 92000));   // a first score is a best
    EXPECT_FALSE(r.recordDish("game_takrai", 40, 2, 60000));  // worse: the best stays
    EXPECT_FALSE(r.recordDish("game_takrai", 61, 3, 92000));  // the same: not a new best
    EXPECT_EQ(r.dish("game_takrai"), (DishRecord{61, 3, 3, 92000}));
    EXPECT_FALSE(r.recordDish("game_matoom", 0, 0, 0));  // a lost dish counts, and beats nothing
    EXPECT_EQ(r.dish("game_matoom"), (DishRecord{0, 0, 1, 0}));

    r.switchTo("  BOON  ");
    EXPECT_EQ(r.data().current, "BOON");
    EXPECT_EQ(r.dish("game_takrai"), DishRecord{});
    EXPECT_TRUE(r.recordDish("game_takrai", 30, 1, 45000));
    r.switchTo("");
    EXPECT_EQ(r.data().current, "Guest");
    EXPECT_EQ(r.dish("game_takrai").best, 61);

    // Out of range values are kept in range, so a save never writes what a load refuses.
    EXPECT_TRUE(r.recordDish("game_tomyum", 250, 9, -5));
    EXPECT_EQ(r.dish("game_tomyum"), (DishRecord{100, 3, 1, 0}));
    r.switchTo(std::string(40, 'Z') + "\x01");
    std::string why;
    EXPECT_TRUE(parseRecords(writeRecords(r.data()), why)) << why;
    EXPECT_EQ(r.data().current, std::string(kMaxCookName, 'Z'));
}

TEST(Records, RemovingTheCurrentCookLeavesTheGuest) {
    Records r;
    r.switchTo("CHAI");
    r.recordDish("game_somtum", 50, 2, 100000);
    EXPECT_TRUE(r.remove("CHAI"));
    EXPECT_EQ(r.data().current, "Guest");
    EXPECT_EQ(r.find("CHAI"), nullptr);
    EXPECT_FALSE(r.remove("CHAI"));
    // The guest removed is the guest made anew, with nothing kept.
    r.recordDish("game_somtum", 50, 2, 100000);
    EXPECT_TRUE(r.remove("Guest"));
    EXPECT_EQ(r.dish("game_somtum"), DishRecord{});
    EXPECT_NE(r.find("Guest"), nullptr);
}

TEST(Records, FunStuffKeepsTheBiggestTriangle) {
    Records r;
    EXPECT_TRUE(r.recordFun(3, 2, 1));
    EXPECT_FALSE(r.recordFun(1, 1, 1));
    EXPECT_TRUE(r.recordFun(5, 0, 2));
    const FunRecord& f = r.current().fun;
    EXPECT_EQ(f, (FunRecord{5, 0, 2, 3}));
}

// ---------------------------------------------------------------- in the game

class RecordsGame : public ::testing::Test {
protected:
    void SetUp() override { GameRoot::profileDir = dir.path(); }
    void TearDown() override { GameRoot::profileDir.clear(); }
    TempFolder dir;
};

TEST_F(RecordsGame, ACookedDishIsThereAfterARestart) {
    test::Game g;
    g.run("start");
    EXPECT_EQ(g.ask("print profile"), "profile Guest");
    EXPECT_EQ(g.ask("print record game_takrai"), "record game_takrai best 0 grade 0 plays 0 left 0");
    g.run(test::bundledDemo("game_takrai") + "\nframes 60");
    ASSERT_EQ(g.ask("print screen"), "screen game_takrai 7");
    EXPECT_NE(g.screen()->child("newbest"), nullptr);
    const std::string rec = g.ask("print record game_takrai");
    EXPECT_EQ(rec, "record game_takrai best 61 grade 3 plays 1 left 92000");
    g.run("start");  // as if the game were started anew
    EXPECT_EQ(g.ask("print record game_takrai"), rec);
    EXPECT_EQ(g.ask("print root recordsNotice"), "root.recordsNotice ");
}

TEST_F(RecordsGame, ABrokenFileSaysSoOnceOnTheFirstScreen) {
    writeAll(dir.path() + "/records.json", "{\"version\": 1, \"profiles\": [");
    test::Game g;
    g.run("start\nframes 2");
    const std::string notice = g.ask("print root recordsNotice");
    EXPECT_NE(notice.find("records.json.bad"), std::string::npos) << notice;
    EXPECT_NE(g.root().child("recordsnotice"), nullptr);
    EXPECT_EQ(g.ask("print record game_takrai"), "record game_takrai best 0 grade 0 plays 0 left 0");
    // Moving on takes the notice away; the next start has nothing to say.
    g.run("wait 700\nmoveto btplay\nclick\nframes 2");
    EXPECT_EQ(g.ask("print screen"), "screen menu 1");
    EXPECT_EQ(g.root().child("recordsnotice"), nullptr);
    g.run("start\nframes 2");
    EXPECT_EQ(g.ask("print root recordsNotice"), "root.recordsNotice ");
}

TEST(RecordsRunner, AskingAboutNoDishOrWithExtraWordsStopsTheScript) {
    for (const char* bad : {"print record", "print record game_nothing", "print profile now", "print record a b"}) {
        SCOPED_TRACE(bad);
        std::ostringstream out;
        ScriptRunner runner(test::gameAssets(), test::gameClasses(), gameHooks(), out);
        std::istringstream in(std::string("start\n") + bad + "\n");
        EXPECT_EQ(runner.run(in), 2);
    }
}

}  // namespace
}  // namespace gk

namespace gk {
namespace {

// The cards, the greeting and the settings read the records a game saved before.
TEST_F(RecordsGame, CardsGreetingAndSettingsComeBackAfterARestart) {
    test::Game g;
    g.run("start\n" + test::bundledDemo("game_takrai") + "\nframes 60");
    g.run(
        "start settings\nframes 3\nmoveto panel.musicminus\nclick\nmoveto panel.lefthand\nclick\nmoveto "
        "panel.feedback\nclick");
    g.run("start choose_menu_forone\nframes 3");
    EXPECT_EQ(g.ask("print child menu.rec2.best text"), "menu.rec2.best.text Best 61");
    EXPECT_EQ(g.ask("print child menu.rec2.on3 visible"), "menu.rec2.on3.visible true");
    EXPECT_EQ(g.ask("print child menu.rec1.best text"), "menu.rec1.best.text Not cooked");
    EXPECT_EQ(g.ask("print child menu.rec1.on1 visible"), "menu.rec1.on1.visible false");
    EXPECT_EQ(g.ask("print root musicVolume"), "root.musicVolume 70");
    EXPECT_EQ(g.ask("print root leftHanded"), "root.leftHanded true");
    EXPECT_EQ(g.ask("print root feedbackOn"), "root.feedbackOn 0");
    EXPECT_DOUBLE_EQ(g.sound().volumes["bg"], 0.7);
    g.run("start menu\nframes 3");
    EXPECT_EQ(g.ask("print child greeting.hello text"), "greeting.hello.text Hello, Guest!");
}

// Each cook keeps their own bests; a worse score counts the play and leaves the best alone.
TEST_F(RecordsGame, EachCookKeepsTheirOwnBestsAndAWorseScoreLeavesTheBest) {
    std::string demo = test::bundledDemo("game_takrai");
    // The same dish, 20 counts of the clock later: a lower score.
    std::string slow = demo;
    slow.insert(slow.find('\n', slow.find("start game_takrai")) + 1, "wait 16000\n");
    test::Game g;
    g.run("start");
    g.root().switchProfile("DOK");
    g.run(demo + "\nframes 60");
    EXPECT_EQ(g.ask("print record game_takrai"), "record game_takrai best 61 grade 3 plays 1 left 92000");
    g.run("start");
    EXPECT_EQ(g.ask("print profile"), "profile DOK");
    g.run(slow + "\nframes 60");
    EXPECT_LT(std::stoi(g.ask("print field timepercent").substr(std::string("field.timepercent ").size())), 61);
    EXPECT_EQ(g.screen()->child("newbest"), nullptr);
    EXPECT_EQ(g.ask("print record game_takrai"), "record game_takrai best 61 grade 3 plays 2 left 92000");
    // The guest has cooked nothing.
    g.root().switchProfile("");
    EXPECT_EQ(g.ask("print profile"), "profile Guest");
    EXPECT_EQ(g.ask("print record game_takrai"), "record game_takrai best 0 grade 0 plays 0 left 0");
    // Removing a cook (after the menu asks) takes their bests with them.
    g.root().switchProfile("DOK");
    g.run("start menu\nframes 3\nmoveto greeting.btremove\nclick\nframes 1\nmoveto confirm.btkeep\nclick\nframes 1");
    EXPECT_EQ(g.ask("print profile"), "profile DOK");
    g.run("moveto greeting.btremove\nclick\nframes 1\nmoveto confirm.btyes\nclick\nframes 1");
    EXPECT_EQ(g.ask("print profile"), "profile Guest");
    EXPECT_EQ(g.ask("print child greeting.hello text"), "greeting.hello.text Hello, Guest!");
    g.run("start");
    EXPECT_EQ(g.root().records().find("DOK"), nullptr);
}

// Versus counts the sitting's wins until the players go back to the menu.
TEST(VersusTally, RunsUntilThePlayersLeave) {
    test::Game g;
    const std::string demo = test::bundledDemo("vsMode") + "\nframes 60";
    g.run(demo);
    EXPECT_EQ(g.ask("print child tally2 text"), "tally2.text Wins 1");
    // A new game from the result keeps the tally.
    g.run("moveto btback2\nclick\nframes 3");
    EXPECT_EQ(g.ask("print screen"), "screen vsMode 1");
    EXPECT_EQ(g.ask("print root vsWins2"), "root.vsWins2 1");
    g.root().callMC("menu");
    g.run("frames 2");
    EXPECT_EQ(g.ask("print root vsWins2"), "root.vsWins2 0");
}

}  // namespace
}  // namespace gk

namespace gk {
namespace {

bool hasThai(const std::string& s) {
    return s.find("\xE0\xB8") != std::string::npos || s.find("\xE0\xB9") != std::string::npos;
}

// Every page holds its recipe in both languages; a page opens once its dish has three stars.
TEST_F(RecordsGame, TheCookbookOpensAPageOnceItsDishHasThreeStars) {
    test::Game g;
    g.run("start cookbook\nframes 2");
    Clip* page = g.screen()->childClip("page");
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->totalFrames(), 9);
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        page->gotoAndStop(n);
        for (const char* part : {"r_ingen", "r_stepsen", "r_ingth", "r_stepsth"}) {
            auto* t = as<TextField>(page->child(part));
            ASSERT_NE(t, nullptr) << part;
            EXPECT_EQ(hasThai(t->text), std::string(part).back() == 'h') << part << ": " << t->text;
            EXPECT_GE(std::count(t->text.begin(), t->text.end(), '\n'), 3) << part;
        }
    }
    g.run("start cookbook\nframes 2\nmoveto nextt\nclick\nframes 1");
    EXPECT_EQ(g.ask("print field pageOpen"), "field.pageOpen 0");
    EXPECT_EQ(g.ask("print child lock visible"), "lock.visible true");
    EXPECT_EQ(g.ask("print child page.r_ingen visible"), "page.r_ingen.visible false");
    EXPECT_NE(g.ask("print child lock.needen text").find("lemongrass drink"), std::string::npos);

    g.run(test::bundledDemo("game_takrai") + "\nframes 60");
    ASSERT_EQ(g.ask("print record game_takrai"), "record game_takrai best 61 grade 3 plays 1 left 92000");
    g.run("start cookbook\nframes 2\nmoveto nextt\nclick\nframes 1");
    EXPECT_EQ(g.ask("print field pageOpen"), "field.pageOpen 1");
    EXPECT_EQ(g.ask("print child lock visible"), "lock.visible false");
    EXPECT_EQ(g.ask("print child page.r_ingth visible"), "page.r_ingth.visible true");
    g.run("moveto tabsteps\nclick\nframes 1");
    EXPECT_EQ(g.ask("print child page.r_stepsth visible"), "page.r_stepsth.visible true");
    EXPECT_EQ(g.ask("print child page.r_ingth visible"), "page.r_ingth.visible false");
    // The first page's dish is not cooked: it stays shut.
    g.run("moveto prevv\nclick\nframes 1");
    EXPECT_EQ(g.ask("print field pageOpen"), "field.pageOpen 0");
}

}  // namespace
}  // namespace gk

namespace gk {
namespace {

double centreX(test::Game& g, const std::string& path) {
    std::istringstream in(g.ask("print child " + path + " bounds").substr(path.size() + 8));
    double x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    return x + w / 2;
}

// Left-handed, the ingredient and its decoy stand on the target's other side where the
// dish leaves their places open (tom yum), and the drop still works.
TEST(LeftHanded, ItemsStandOnTheTargetsOtherSideWhereTheDishLeavesItOpen) {
    double item[2] = {0, 0}, decoy[2] = {0, 0};
    for (int left = 0; left < 2; ++left) {
        SCOPED_TRACE(left);
        test::Game g;
        g.run(std::string("set root leftHanded ") + (left ? "true" : "false") +
              "\nstart game_tomyum\nframes 3\nset child slide chround 100\nframes 5");
        ASSERT_EQ(g.ask("print screen"), "screen game_tomyum 2");
        item[left] = centreX(g, "kha") - centreX(g, "krati");
        decoy[left] = centreX(g, "ingre_wrong") - centreX(g, "krati");
        // Dragged onto the pot, the galangal goes in: the step ends.
        g.run("moveto kha\ndown\nmoveto krati\nframes 2\nup\nframes 60");
        EXPECT_NE(g.ask("print screen"), "screen game_tomyum 2");
    }
    EXPECT_LT(item[0] * item[1], 0) << "the galangal stands on the same side of the pot either way";
    EXPECT_LT(decoy[0] * decoy[1], 0) << "the decoy stands on the same side of the pot either way";
}

}  // namespace
}  // namespace gk
