// The gesture controls, driven through the script vocabulary: each control
// is placed alone on a bench screen that answers its callbacks like a dish
// (a slice adds 1 to the control's counter) and logs them, over the game's
// own art; the controls lab is driven through the whole game.
#include "controls/controls.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/gesture.hpp"
#include "harness.hpp"

using namespace gk;

namespace {

// ---------------------------------------------------------------- helpers

double number(const DisplayObject* o, const std::string& f) {
    auto ref = o ? o->findField(f) : std::nullopt;
    if (!ref) {
        ADD_FAILURE() << "no field " << f;
        return NAN;
    }
    return std::visit(
        [](auto* p) -> double {
            using T = std::decay_t<decltype(*p)>;
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>)
                return *p;
            else if constexpr (std::is_same_v<T, std::optional<double>>)
                return p->value_or(NAN);
            else
                return NAN;
        },
        *ref);
}

// Writes through the text form, as a script's "set" would. The sums of 0.1 used below depend on
// that text reading back as the same double. The ASSERTs leave only this helper, so the calling
// test continues after a failure.
void setNumber(DisplayObject* o, const std::string& f, double v) {
    auto ref = o ? o->findField(f) : std::nullopt;
    ASSERT_TRUE(ref) << "no field " << f;
    ASSERT_TRUE(setField(*ref, formatNumber(v)));
}

// The middle of the bounding box in stage coordinates, the same coordinates the script's pointer
// commands take.
Vec2 centre(const DisplayObject* o) {
    Rect r = o->boundsIn(nullptr);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

std::string at(Vec2 p) { return formatNumber(p.x) + " " + formatNumber(p.y); }

// Sums `step` n times, as the dishes' key paths do.
double summed(double step, int n) {
    // Adds step by step to keep the rounding error of real key presses: 120 additions of 0.1 end
    // just under 12, while 0.1 * 120 would give 12 itself.
    double c = 0;
    for (int i = 0; i < n; ++i) c += step;
    return c;
}

// Counts log words equal to the entry, with or without an "@counter" suffix. Looking for the "@"
// keeps names that share a beginning apart: in "slidee@0 slidee2@1" the entry "slidee" is found
// once.
int countOf(const std::string& log, const std::string& entry) {
    std::istringstream in(log);
    std::string w;
    int n = 0;
    while (in >> w) n += w == entry || w.rfind(entry + "@", 0) == 0;
    return n;
}

// ---------------------------------------------------------------- benches

const char* const kCallbacks[] = {"slidee",  "slidee2", "slidee3", "slidee4", "goNext",  "goNext1",     "goNext12",
                                  "goNext2", "goNext3", "goNext4", "sarimmm", "cc",      "cc3",         "rm",
                                  "plus",    "plus2",   "fnnext",  "fnnext2", "fnNext2", "removeMyChar"};

struct BenchCfg {
    std::string cls;      // the class placed on the bench
    std::string child;    // under the name its parents give it
    std::string counter;  // logged with each callback; a slice adds 1 to it
    std::string hit;      // versus: a dwell scores when this is 1
    Vec2 at{0, 0};
    bool nested = false;  // placed one clip deeper, so the bench is its grand-parent
};

// Built once and not changed afterwards. Each Bench, and each class factory in benchClasses, holds
// a reference to an element, so the vector must neither grow nor go away during the run.
const std::vector<BenchCfg>& benchCfgs() {
    static const std::vector<BenchCfg> cfgs = [] {
        std::vector<BenchCfg> v = {
            {"slide_20", "slide", "chround", "", {200, 200}},
            {"slide2_227", "slide2", "chround2", "", {200, 200}},
            {"slide3_286", "slide3", "chround3", "", {200, 200}},
            {"slide4_176", "slide4", "chround4", "", {200, 200}},
            {"slide_touch_404", "slide", "chround", "", {200, 200}},
            {"slide_touch2_403", "slide2", "chround2", "", {200, 200}},
            {"stir", "stirr", "chround", "", {640, 360}},
            {"stir2_194", "stirr2", "chround2", "", {640, 360}},
            {"stir3_pang_205", "stirr3", "chround3", "", {640, 360}},
            {"tab_oven_38", "t", "", "", {632, 400}},
            {"tab_oven2player_391", "oven", "", "hit", {632, 200}},
            {"tab_oven2player2_392", "oven2", "", "hit2", {632, 540}},
        };
        // These clips have no counter and no hit field, so their callbacks are logged as bare
        // names, without "@".
        for (const char* c : {"add_chicken_231", "bowl_takri_36", "takri_311", "pour_matoom_1_268",
                              "pourwater_takrai_57", "pourbt_272", "bowl2_krathi_222", "baitoeycount2_406"})
            v.push_back({c, "anim", "", "", {100, 100}});
        // The one nested entry: its callback goes to the grand-parent, so a clip has to stand
        // between it and the bench.
        v.push_back({"boonim_trans_26", "anim", "", "", {100, 100}, true});
        return v;
    }();
    return cfgs;
}

const BenchCfg& cfgOf(const std::string& cls) {
    for (auto& c : benchCfgs())
        if (c.cls == cls) return c;
    throw std::runtime_error("no bench for " + cls);
}

// A parent that answers every callback of the controls, logs each with the
// control's counter at that moment, and rests on each of its three frames.
class Bench : public Clip {
public:
    // Binds each callback name to answer() and gives the three frames the same script. As every
    // frame stops, the bench moves on only when a control advances it, and its current frame tells
    // how many steps it was moved.
    explicit Bench(const BenchCfg& c) : cfg(c) {
        field("log", &log);
        field("numvar", &numvar);
        field("score", &score);
        for (const char* cb : kCallbacks) method(cb, [this, cb] { answer(cb); });
        for (int f = 1; f <= 3; ++f)
            script(f, [this] {
                stop();
                // Ladles follow the pointer, before any control checks them.
                onFrame("bench_ladle", [this] {
                    for (const char* n : {"talil", "talil2"})
                        if (DisplayObject* l = child(n)) {
                            l->x = mouseX();
                            l->y = mouseY();
                        }
                });
            });
    }
    std::string log;
    int numvar = 4;
    int score = 0;

private:
    // Looked up anew for each callback, because a control may have been removed by then; answer()
    // copes with a null result.
    DisplayObject* control() const { return find(cfg.nested ? "inner." + cfg.child : cfg.child); }
    void answer(const std::string& cb) {
        DisplayObject* c = control();
        // The entry is composed before the counter is raised, so the first slice is logged as
        // "slidee@0" and leaves the counter at 1. The "slidee" prefix test covers slidee to
        // slidee4.
        std::string entry = cb;
        if (c && !cfg.counter.empty()) entry += "@" + formatNumber(number(c, cfg.counter));
        log += (log.empty() ? "" : " ") + entry;
        if (c && cb.rfind("slidee", 0) == 0) setNumber(c, cfg.counter, number(c, cfg.counter) + 1);
        // Plays the part of the versus screen: a hit flag of 1 is turned into a point and cleared,
        // so one dwell cannot score twice.
        if (c && !cfg.hit.empty() && number(c, cfg.hit) == 1) {
            ++score;
            setNumber(c, cfg.hit, 0);
        }
    }
    const BenchCfg& cfg;
};

// Describes a symbol placed as a named child, present from frame 1 up to and including frame `to`.
// Benches pass 3 so the control stays on the screen when the bench is advanced.
Item childItem(const std::string& sym, const std::string& name, Vec2 p, int to) {
    Item it;
    it.kind = ItemKind::Symbol;
    it.ref = sym;
    it.name = name;
    it.from = 1;
    it.to = to;
    it.base.x = p.x;
    it.base.y = p.y;
    return it;
}

const AssetLibrary& benchAssets() {
    // A copy of the game's library with one three-frame symbol added per bench class. The real art
    // stays in use, so the tests also depend on the sizes and places of the drawn lines.
    static AssetLibrary lib = [] {
        AssetLibrary l = test::gameAssets();
        for (const BenchCfg& c : benchCfgs()) {
            Symbol s;
            s.name = "bench_" + c.cls;
            s.file = "bench";
            s.frames = 3;
            if (c.nested) {
                // The inner clip has a single frame and holds the control; it is itself shown on
                // the bench's three frames, so the control survives an advance at the outer level.
                Symbol inner;
                inner.name = "bench_inner_" + c.cls;
                inner.file = "bench";
                inner.items.push_back(childItem(c.cls, c.child, {0, 0}, 1));
                l.addSymbol(inner);
                s.items.push_back(childItem(inner.name, "inner", c.at, 3));
            } else {
                s.items.push_back(childItem(c.cls, c.child, c.at, 3));
            }
            // Both ladles are on every bench of this loop, because the two ladle members look for
            // different names, "talil" and "talil2".
            s.items.push_back(childItem("controls_lab_ladle", "talil", {0, 0}, 3));
            s.items.push_back(childItem("controls_lab_ladle", "talil2", {0, 0}, 3));
            l.addSymbol(s);
        }
        // Both versus gauges side by side, as the versus screen holds them.
        Symbol both;
        both.name = "bench_versus";
        both.file = "bench";
        both.frames = 3;
        both.items.push_back(childItem("tab_oven2player_391", "oven", {632, 200}, 3));
        both.items.push_back(childItem("tab_oven2player2_392", "oven2", {632, 540}, 3));
        l.addSymbol(both);
        return l;
    }();
    return lib;
}

const ClassRegistry& benchClasses() {
    static ClassRegistry reg = [] {
        // Starts from the game's classes and ties each bench symbol to a Bench with its own
        // configuration. The factory captures the configuration by reference, which holds because
        // benchCfgs() returns a static vector.
        ClassRegistry r = test::gameClasses();
        for (const BenchCfg& c : benchCfgs())
            r.add(ClassInfo{"bench_" + c.cls, [&c] { return std::make_shared<Bench>(c); }, {}, {}});
        // Static because Bench stores a reference to it. It names the first gauge only, so points
        // are not tallied for the second; the test that opens this bench reads markers and touch
        // states instead.
        static const BenchCfg versus{"tab_oven2player_391", "oven", "", "hit", {632, 200}};
        r.add(ClassInfo{"bench_versus", [] { return std::make_shared<Bench>(versus); }, {}, {}});
        return r;
    }();
    return reg;
}

GameHooks benchHooks() {
    GameHooks h;
    // begin() is not called, so the member initialisers stay in force: charSelect is 1 and def is
    // unset. The test for a missing base count relies on the latter.
    h.start = [](Stage& stage) -> std::shared_ptr<Clip> {
        // The game root with its defaults, without the title screen.
        auto root = stage.create("GameRoot");
        stage.root().addChild(root);
        root->entered = true;
        return root;
    };
    h.open = [](Clip& root, const std::string& name) { static_cast<GameRoot&>(root).callMC(name); };
    h.screen = [](Clip& root) { return static_cast<GameRoot&>(root).screen(); };
    return h;
}

// A stage with the game root, on which one bench is opened at a time.
class Rig {
public:
    // `lib`: the bench library, or a changed copy of it that outlives the rig.
    explicit Rig(const AssetLibrary& lib = benchAssets()) : runner_(lib, benchClasses(), benchHooks(), out_) {
        run("start");
    }

    // Feeds the lines to the runner one by one and returns what they printed. The buffer is
    // emptied first, so output of earlier calls does not mix in. The first line that fails is
    // recorded as a test failure and the rest are dropped.
    std::string run(const std::string& lines) {
        out_.str("");
        std::istringstream in(lines);
        std::string l;
        while (std::getline(in, l)) {
            std::string err;
            if (!runner_.line(l, err)) {
                ADD_FAILURE() << "script line '" << l << "': " << err;
                break;
            }
        }
        return out_.str();
    }
    std::string ask(const std::string& line) {
        std::string s = run(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // Cuts at the first space only, so "root.def 6" gives "6" and a log of several entries
        // stays whole. Without a space, find gives npos, npos + 1 wraps to 0 and the full text is
        // returned.
        return s.substr(s.find(' ') + 1);  // the value only
    }
    // Opens the bench of a class and shows its first frame.
    void open(const std::string& cls) {
        root().callMC("bench_" + cls);
        run("frames 1");
    }
    GameRoot& root() { return *static_cast<GameRoot*>(runner_.root()); }
    Clip* screen() { return root().screen(); }
    DisplayObject* find(const std::string& path) {
        // A missing object is recorded as a failure but still returned as null, so callers that
        // use the pointer directly count on the path being right.
        DisplayObject* o = screen() ? screen()->find(path) : nullptr;
        EXPECT_TRUE(o) << "no " << path;
        return o;
    }
    std::string log() { return ask("print field log"); }
    Stage& stage() { return runner_.stage(); }
    RecordingSound& sound() { return runner_.sound(); }

private:
    // Must stay declared before runner_: members are built in this order, and the runner is given
    // the stream in its constructor.
    std::ostringstream out_;
    ScriptRunner runner_;
};

// ---------------------------------------------------------------- slicing

enum class After { Live, Detach, StopCheck };

// One slicing control with the names it uses: its three lines and their handlers, the sequence
// state, the slice counter, the slice and step callbacks and the per-frame check. `after` tells
// what is left once a step has ended: Live keeps check and line handlers, StopCheck loses the
// check, Detach loses both. `exact` marks a control that ends a step only when the counter equals
// the required count.
struct SlideCase {
    const char* cls;
    const char* child;
    std::array<const char*, 3> lines, handlers;
    const char* state;
    const char* counter;
    bool touch;
    const char* slice;
    const char* step;
    const char* check;
    After after;
    bool exact;
};

// clang-format off
const SlideCase kSlides[] = {
    {"slide_20", "slide", {"line1", "line2", "line3"}, {"line1fn", "line2fn", "line3fn"}, "ch", "chround", false,
     "slidee", "goNext", "drawSlide", After::Live, false},
    {"slide2_227", "slide2", {"line12", "line22", "line32"}, {"line12fn2", "line22fn2", "line32fn2"}, "ch2",
     "chround2", false, "slidee2", "goNext2", "drawSlide2", After::Detach, false},
    {"slide3_286", "slide3", {"line13", "line23", "line33"}, {"line13fn", "line23fn", "line33fn"}, "ch3", "chround3",
     false, "slidee3", "goNext3", "drawSlide3", After::StopCheck, true},
    {"slide4_176", "slide4", {"line14", "line24", "line34"}, {"line1fn4", "line2fn4", "line3fn4"}, "ch4", "chround4",
     false, "slidee4", "goNext4", "drawSlide4", After::StopCheck, false},
    {"slide_touch_404", "slide", {"line1", "line2", "line3"}, {"line1fn", "line2fn", "line3fn"}, "ch", "chround",
     true, "slidee", "goNext1", "drawSlide", After::Live, false},
    {"slide_touch2_403", "slide2", {"line12", "line22", "line32"}, {"line12fn2", "line22fn2", "line32fn2"}, "ch2",
     "chround2", true, "slidee2", "goNext12", "drawSlide2", After::Live, false},
};
// clang-format on

// Moves the pointer (or touch point 0) onto the given lines (1 to 3) one
// after another, going round beside the lines between them so that each
// visit rolls over exactly that line.
void stroke(Rig& rig, const SlideCase& m, const std::vector<int>& lines) {
    const std::string go = m.touch ? "touch move 0 " : "move ";
    const double aside = 1270;
    rig.run(m.touch ? "touch begin 0 1270 10" : "move 1270 10");
    for (int n : lines) {
        Vec2 c = centre(rig.find(std::string(m.child) + "." + m.lines[static_cast<size_t>(n - 1)]));
        rig.run(go + at({aside, c.y}) + "\n" + go + at(c) + "\n" + go + at({aside, c.y}));
    }
    rig.run(m.touch ? "touch move 0 1270 10\ntouch end 0 1270 10" : "move 1270 10");
}

// Opens the bench of a slicing member with `def` of the game root set.
DisplayObject* openSlide(Rig& rig, const SlideCase& m, double def) {
    // Set before the bench opens, because the control checks its count from its first frame on.
    rig.run("set root def " + formatNumber(def));
    rig.open(m.cls);
    return rig.find(m.child);
}

TEST(Slicing, EachMemberListensByItsNamesAndCountsOnlyForwardPasses) {
    struct Stroke {
        std::vector<int> lines;
        int slices;
        const char* state;
    };
    const Stroke strokes[] = {
        {{1, 2, 3}, 1, "4"},
        {{1, 3}, 0, "1"},                 // the second line skipped
        {{1, 2, 3, 3}, 1, "4"},           // the third line twice
        {{1, 2, 3, 2, 3}, 1, "4"},        // back to the second and on again without the first
        {{1, 2, 3, 2, 1, 2, 3}, 2, "4"},  // a zigzag: forward, back, forward
        {{3, 2, 1}, 0, "1"},              // a stroke back
        {{1, 2, 2, 3}, 1, "4"},           // re-crossing the second line
        {{2, 3}, 0, "none"},
    };
    for (const SlideCase& m : kSlides)
        for (const Stroke& s : strokes) {
            SCOPED_TRACE(std::string(m.cls) + " stroke of " + std::to_string(s.lines.size()) + " lines");
            Rig rig;
            DisplayObject* ctl = openSlide(rig, m, 12);
            // Opening the control sets the stage's touch mode, and its lines listen to one kind of
            // roll-over, not both; otherwise a touch could be counted twice.
            EXPECT_EQ(rig.stage().touchMode(), m.touch ? TouchMode::TouchPoint : TouchMode::Gesture);
            for (size_t i = 0; i < 3; ++i) {
                DisplayObject* line = ctl->child(m.lines[i]);
                ASSERT_TRUE(line) << m.lines[i];
                EXPECT_TRUE(line->has(m.touch ? Ev::TouchRollOver : Ev::RollOver, m.handlers[i]));
                EXPECT_FALSE(line->has(m.touch ? Ev::RollOver : Ev::TouchRollOver, m.handlers[i]));
            }
            EXPECT_TRUE(ctl->hasFrame(m.check));
            EXPECT_EQ(rig.ask(std::string("print child ") + m.child + " " + m.state), "none");
            const ClassInfo* info = benchClasses().find(m.cls);
            ASSERT_TRUE(info);
            // The registry's callback list must name the slice and then the step callback, as the
            // asset check compares parents against such lists.
            EXPECT_EQ(info->callbacks, (std::vector<std::string>{m.slice, m.step}));

            stroke(rig, m, s.lines);
            EXPECT_EQ(countOf(rig.log(), m.slice), s.slices) << rig.log();
            EXPECT_EQ(rig.ask(std::string("print child ") + m.child + " " + m.state), s.state);
            // The control does not raise the counter itself; the number matches because the bench
            // adds 1 in answer(), as a dish does.
            EXPECT_EQ(number(ctl, m.counter), s.slices) << "the bench adds 1 per slice";
        }
}

TEST(Slicing, StepEndsWhenTheParentsCountReachesTheRequiredCount) {
    struct Row {
        double def;
        int cook;
        double counter;    // what the parent has counted
        bool endsAtLeast;  // members that need at least the count
        bool endsExact;    // slide3_286, which needs exactly the count
    };
    const Row rows[] = {
        {12, 1, 11, false, false},
        {12, 1, 12, true, true},  // character 1: 12
        {12, 2, 17, false, false},
        {12, 2, 18, true, true},  // character 2: 18
        {12, 3, 5, false, false},
        {12, 3, 6, true, true},                   // character 3: 6
        {12, 1, 13, true, false},                 // past the count
        {12, 1, summed(0.1, 120), false, false},  // 120 key presses of 0.1 stay under 12
        {12, 1, summed(0.1, 121), true, false},
        {10, 1, summed(0.25, 40), true, true},  // quarters sum exactly
    };
    for (const SlideCase& m : kSlides)
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(m.cls) + " def " + formatNumber(r.def) + " cook " + std::to_string(r.cook) +
                         " counter " + formatNumber(r.counter));
            Rig rig;
            rig.run("set root def " + formatNumber(r.def) + "\nset root charSelect " + std::to_string(r.cook));
            rig.open(m.cls);
            DisplayObject* ctl = rig.find(m.child);
            ASSERT_EQ(rig.log(), "") << "nothing ends at the first frame";
            setNumber(ctl, m.counter, r.counter);
            rig.run("frames 1");
            const bool ends = m.exact ? r.endsExact : r.endsAtLeast;
            EXPECT_EQ(rig.log(), ends ? std::string(m.step) + "@0" : "")
                << "the counter is 0 when the step callback runs";
            EXPECT_EQ(number(ctl, m.counter), ends ? 0 : r.counter);
        }
}

// A counter of 0 already meets a required count of 0. open() runs a single frame, so even the
// members whose check stays live have logged one step by then.
TEST(Slicing, RequiredCountOfZeroEndsTheStepAtTheFirstFrame) {
    for (const SlideCase& m : kSlides) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        rig.run("set root def 1\nset root charSelect 3");  // floor(1 x 0.5) = 0
        rig.open(m.cls);
        EXPECT_EQ(countOf(rig.log(), m.step), 1) << rig.log();
        Rig unset;  // no base count set: no step can end
        unset.open(m.cls);
        unset.run("frames 5");
        EXPECT_EQ(unset.log(), "");
    }
}

// With def 2 and character 1, two strokes end the step, so the log reads slice@0, slice@1, step@0.
// Two further strokes show what remained: Live ends a second step, StopCheck still counts slices
// but ends no step, and Detach counts nothing more.
TEST(Slicing, WhatStaysLiveAfterTheStepCallback) {
    for (const SlideCase& m : kSlides) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        rig.run("set root def 2");
        rig.open(m.cls);
        DisplayObject* ctl = rig.find(m.child);
        stroke(rig, m, {1, 2, 3});
        stroke(rig, m, {1, 2, 3});
        rig.run("frames 1");
        ASSERT_EQ(rig.log(), std::string(m.slice) + "@0 " + m.slice + "@1 " + m.step + "@0");
        EXPECT_EQ(ctl->hasFrame(m.check), m.after == After::Live);
        // The first line stands for the three: its listener is gone only in the member that
        // detaches.
        EXPECT_EQ(ctl->child(m.lines[0])->listensFor(m.touch ? Ev::TouchRollOver : Ev::RollOver),
                  m.after != After::Detach);
        stroke(rig, m, {1, 2, 3});
        stroke(rig, m, {1, 2, 3});
        rig.run("frames 1");
        EXPECT_EQ(countOf(rig.log(), m.slice), m.after == After::Detach ? 2 : 4) << rig.log();
        EXPECT_EQ(countOf(rig.log(), m.step), m.after == After::Live ? 2 : 1) << rig.log();
    }
}

TEST(Slicing, TouchMembersFollowEveryTouchPointButNotTheHoveringPointer) {
    for (const SlideCase& m : kSlides) {
        if (!m.touch) continue;
        SCOPED_TRACE(m.cls);
        Rig rig;
        rig.run("set root def 12");
        rig.open(m.cls);
        auto lineAt = [&](int n) {
            return centre(rig.find(std::string(m.child) + "." + m.lines[static_cast<size_t>(n - 1)]));
        };
        // The pointer passing over the lines without a touch counts nothing.
        rig.run("move " + at({lineAt(1).x, lineAt(1).y - 40}) + "\nmove " + at({lineAt(3).x, lineAt(3).y + 40}));
        EXPECT_EQ(rig.log(), "");
        // Two fingers drive the one sequence: one crosses the first line,
        // the other the second and third.
        Vec2 a = lineAt(1), b = lineAt(2), c = lineAt(3);
        rig.run("touch begin 0 " + at({a.x - 100, a.y - 40}) + "\ntouch move 0 " + at({a.x - 100, a.y + 20}));
        rig.run("touch begin 2 " + at({b.x + 100, (a.y + b.y) / 2}) + "\ntouch move 2 " + at({c.x + 100, c.y + 40}));
        rig.run("touch end 0 " + at({a.x - 100, a.y + 20}) + "\ntouch end 2 " + at({c.x + 100, c.y + 40}));
        EXPECT_EQ(rig.log(), std::string(m.slice) + "@0");
    }
}

TEST(Slicing, GuideLinesAreThinLongAndStackedInSwipeOrder) {
    for (const SlideCase& m : kSlides) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        rig.open(m.cls);
        // Far above the stage, so the first line passes the distance test without a special case.
        double lastBottom = -1e9;
        for (const char* n : m.lines) {
            Rect r = rig.find(std::string(m.child) + "." + n)->boundsIn(nullptr);
            EXPECT_GE(r.h, 16);
            EXPECT_LE(r.h, 24);
            EXPECT_GE(r.w, 300);
            EXPECT_GT(r.y, lastBottom + 16) << "lines apart, each below the one before";
            lastBottom = r.y + r.h;
        }
    }
}

// ---------------------------------------------------------------- stirring

struct StirCase {
    const char* cls;
    const char* child;
    // The base count sits on the stirring control itself, unlike slicing, where it is the game
    // root's def.
    const char* base;
    const char* state;
    const char* counter;
    const char* start;
    const char* check;
    const char* ladle;  // nullptr: the pointer itself rolls over the lines
    // Roll-over handler names, filled in for the pointer member only; the ladle members leave them
    // null.
    std::array<const char*, 4> handlers;
    const char* circle;
    // True when the circle callback runs before the counter is raised, which makes the bench log
    // "@0" for the first circle instead of "@1".
    bool circleFirst;
    const char* step;
};

// clang-format off
const StirCase kStirs[] = {
    {"stir", "stirr", "def", "ch", "chround", "calltodo", "drawline", "talil", {}, "sarimmm", true, "goNext"},
    {"stir2_194", "stirr2", "def2", "ch2", "chround2", "calltodo2", "drawline2", "talil2", {}, "cc", false, "goNext2"},
    {"stir3_pang_205", "stirr3", "def3", "ch3", "chround3", "calltodo3", "drawline3", nullptr, {"line1fn3",
     "line2fn3", "line3fn3", "line4fn3"}, "cc3", false, "goNext3"},
};
// clang-format on

// Moves the pointer (and with it the ladle) onto line n, or to the pot's
// centre for 0, and lets one frame pass.
void visit(Rig& rig, const StirCase& m, int n) {
    DisplayObject* ctl = rig.find(m.child);
    // The control's own origin is the pot's centre, a spot clear of the four lines.
    Vec2 p = n == 0 ? ctl->localToGlobal({0, 0}) : centre(ctl->child("line" + std::to_string(n)));
    // The frame is needed by the ladle members: the bench first moves the ladle to the pointer,
    // then the control tests it against the lines.
    rig.run("move " + at(p) + "\nframes 1");
}

// Opens the bench, gives the control its base count and starts it.
DisplayObject* startStir(Rig& rig, const StirCase& m, double base) {
    // Order matters: the base count has to be there and the gate field "mk" has to be 0 when the
    // start method runs. The closing visit to the centre parks the ladle off the lines, so a
    // stroke begins with nothing touched.
    rig.open(m.cls);
    DisplayObject* ctl = rig.find(m.child);
    setNumber(ctl, m.base, base);
    setNumber(ctl, "mk", 0);
    EXPECT_TRUE(ctl->call(m.start));
    visit(rig, m, 0);
    return ctl;
}

TEST(Stirring, EachMemberCountsCirclesThroughTheFourLinesInOrder) {
    struct Stroke {
        std::vector<int> lines;  // 0: the pot's centre, touching no line
        int circles;
        int state;
    };
    const Stroke strokes[] = {
        {{1, 2, 3, 4}, 1, 0},
        {{4, 3, 2, 1}, 0, 1},  // backwards: the first line restarts the sequence
        {{1, 3, 4}, 0, 1},     // the second line skipped
        {{2, 3, 4}, 0, 0},
        {{1, 2, 0, 2, 3, 0, 3, 4}, 1, 0},  // lines passed again on the way
        {{1, 2, 3, 2, 4}, 1, 0},           // back to the second line keeps the third
        {{1, 2, 3, 4, 4, 4, 0, 4}, 1, 0},  // resting on and returning to the fourth after a circle
        {{1, 2, 3, 4, 1, 2, 3, 4}, 2, 0},
    };
    for (const StirCase& m : kStirs)
        for (const Stroke& s : strokes) {
            SCOPED_TRACE(std::string(m.cls) + " stroke of " + std::to_string(s.lines.size()));
            Rig rig;
            DisplayObject* ctl = startStir(rig, m, 100);
            EXPECT_TRUE(ctl->hasFrame(m.check));
            for (int n = 1; n <= 4 && !m.ladle; ++n)
                EXPECT_TRUE(
                    ctl->child("line" + std::to_string(n))->has(Ev::RollOver, m.handlers[static_cast<size_t>(n - 1)]));
            const ClassInfo* info = benchClasses().find(m.cls);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->callbacks, (std::vector<std::string>{m.circle, m.step}));
            for (int n : s.lines) visit(rig, m, n);
            EXPECT_EQ(number(ctl, m.counter), s.circles);
            EXPECT_EQ(number(ctl, m.state), s.state);
            EXPECT_EQ(countOf(rig.log(), m.circle), s.circles) << rig.log();
            EXPECT_EQ(number(ctl, "mk"), s.circles > 0 ? 1 : 0);
        }
}

// The order shows in the log, as the bench writes the counter it sees: "sarimmm@0" is called
// before the count, "cc@1" and "cc3@1" after it.
TEST(Stirring, PerCircleCallbackComesBeforeOrAfterTheCount) {
    for (const StirCase& m : kStirs) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        startStir(rig, m, 100);
        for (int n : {1, 2, 3, 4}) visit(rig, m, n);
        EXPECT_EQ(rig.log(), std::string(m.circle) + (m.circleFirst ? "@0" : "@1"));
    }
}

TEST(Stirring, RequiredCountPerCharacter) {
    struct Row {
        double base;
        int cook;
        double counter;
        bool ends;
    };
    const Row rows[] = {
        {6, 1, 2, false},
        {6, 1, 3, true},
        {6, 2, 5, false},
        {6, 2, 6, true},
        {6, 3, 8, false},
        {6, 3, 9, true},
        {15, 1, 6, false},
        {15, 1, 7, true},
        {15, 2, 15, true},
        {15, 3, 21, false},
        {15, 3, 22, true},
        {7, 1, 3, true},
        {7, 2, 6, false},
        {7, 3, 10, true},
        {1, 1, 0, true},                 // floor(0.5) = 0: ends at once
        {6, 1, summed(0.1, 29), false},  // key presses of 0.1: 30 reach 3,
        {6, 1, summed(0.1, 30), true},
        {14, 1, summed(0.1, 70), false},  // but 70 stay under 7
        {14, 1, summed(0.1, 71), true},
    };
    for (const StirCase& m : kStirs)
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(m.cls) + " base " + formatNumber(r.base) + " cook " + std::to_string(r.cook) +
                         " counter " + formatNumber(r.counter));
            Rig rig;
            rig.run("set root charSelect " + std::to_string(r.cook));
            rig.open(m.cls);
            DisplayObject* ctl = rig.find(m.child);
            setNumber(ctl, m.base, r.base);
            setNumber(ctl, m.counter, r.counter);
            ctl->call(m.start);
            rig.run("frames 1");
            EXPECT_EQ(rig.log(), r.ends ? std::string(m.step) + "@0" : "");
            EXPECT_EQ(ctl->hasFrame(m.check), !r.ends);
        }
}

TEST(Stirring, LadleMembersEndTheStepOnlyWhenTheLadleTouchesNoLine) {
    for (const StirCase& m : kStirs) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        startStir(rig, m, 2);  // one circle for character 1
        for (int n : {1, 2, 3, 4, 4, 4}) visit(rig, m, n);
        // The pointer member checks every frame, wherever the pointer is.
        EXPECT_EQ(countOf(rig.log(), m.step), m.ladle ? 0 : 1) << rig.log();
        visit(rig, m, 0);
        EXPECT_EQ(countOf(rig.log(), m.step), 1) << rig.log();
        EXPECT_EQ(number(rig.find(m.child), m.counter), 0);
    }
}

TEST(Stirring, OnlyTheFirstLineCountsWhenTheLadleTouchesTwo) {
    for (const StirCase& m : kStirs) {
        if (!m.ladle) continue;
        SCOPED_TRACE(m.cls);
        Rig rig;
        DisplayObject* ctl = startStir(rig, m, 100);
        for (int n : {1, 2, 3}) visit(rig, m, n);
        ASSERT_EQ(number(ctl, m.state), 3);
        // A ladle big enough to cover the first and the fourth line at once.
        DisplayObject* ladle = rig.find(m.ladle);
        ladle->scaleX = ladle->scaleY = 5;
        Rect l1 = ctl->child("line1")->boundsIn(nullptr), l4 = ctl->child("line4")->boundsIn(nullptr);
        rig.run("move " + at({(l1.x + l4.x + l4.w) / 2, (l1.y + l1.h + l4.y) / 2}) + "\nframes 1");
        // Without both hits the result below would prove nothing, so they are asserted first.
        ASSERT_TRUE(ladle->child("talil_hit")->hitTestObject(*ctl->child("line1")));
        ASSERT_TRUE(ladle->child("talil_hit")->hitTestObject(*ctl->child("line4")));
        EXPECT_EQ(number(ctl, m.state), 1);
        EXPECT_EQ(number(ctl, m.counter), 0);
    }
}

// Follows the "mk" gate through its whole cycle. The pointer member's line handlers work from the
// moment it opens, so it counts a circle and shuts its gate before the start; the ladle members
// count nothing yet.
TEST(Stirring, StartGateAndCountingBeforeTheStart) {
    for (const StirCase& m : kStirs) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        rig.open(m.cls);
        DisplayObject* ctl = rig.find(m.child);
        setNumber(ctl, m.base, 2);  // one circle
        visit(rig, m, 0);
        // Before its start only the pointer member counts, and no member ends a step.
        for (int n : {1, 2, 3, 4}) visit(rig, m, n);
        visit(rig, m, 0);
        EXPECT_EQ(rig.log(), m.ladle ? "" : std::string(m.circle) + "@1");
        EXPECT_FALSE(ctl->hasFrame(m.check));
        // The start after a circle (gate closed) installs nothing.
        ctl->call(m.start);
        // The gate is shut only where a circle was counted, so this start takes effect for the
        // ladle members and not for the pointer member.
        EXPECT_EQ(ctl->hasFrame(m.check), m.ladle != nullptr);
        // Does what a parent does between steps: opens the gate and clears the counter before it
        // starts the control again.
        setNumber(ctl, "mk", 0);
        setNumber(ctl, m.counter, 0);
        ctl->call(m.start);
        EXPECT_TRUE(ctl->hasFrame(m.check));
        for (int n : {1, 2, 3, 4}) visit(rig, m, n);
        EXPECT_EQ(number(ctl, "mk"), 1);
        visit(rig, m, 0);
        EXPECT_EQ(countOf(rig.log(), m.step), 1) << rig.log();
        // After the step the gate stays closed until the parent opens it.
        ctl->call(m.start);
        EXPECT_FALSE(ctl->hasFrame(m.check));
    }
}

// ---------------------------------------------------------------- heat

struct HeatCase {
    const char* cls;
    const char* child;
    bool versus;
    const char* area;
    const char* marker;
    const char* band;
    // The light is a clip that stands on frame 2 while the marker is in the band and on frame 1
    // otherwise.
    const char* light;
    // Reads 1 while the area is held and 2 after letting go; a versus gauge also uses 3 once a
    // dwell has scored.
    const char* touchState;
    const char* down;
    const char* up;
    const char* update;
    const char* callback;
    int dwellFrames;  // 1000 ms or 2000 ms at 30 frames a second
};

const HeatCase kHeats[] = {
    {"tab_oven_38", "t", false, "mctouch", "tabb", "medd", "tf", "tt", "mctouchDOWNfn", "mctouchUPfn", "tab_oven_code",
     "rm", 30},
    {"tab_oven2player_391", "oven", true, "mctouch", "tabb", "medd", "tf", "tt", "mctouchDOWNfn", "mctouchUPfn",
     "tab_oven_code", "plus", 60},
    {"tab_oven2player2_392", "oven2", true, "mctouch2", "tabb2", "medd2", "tf2", "tt2", "mctouchDOWNfn2",
     "mctouchUPfn2", "tab_oven_code2", "plus2", 60},
};

struct HeatRig : Rig {
    HeatRig(const HeatCase& c, int cook = 1) : m(c) {
        run("set root charSelect " + std::to_string(cook));
        open(m.cls);
    }
    std::string path(const char* part) { return std::string(m.child) + "." + part; }
    DisplayObject* marker() { return find(path(m.marker)); }
    double x() { return marker()->x; }
    // The band's centre in the control's coordinates.
    double bandCentre() {
        Rect r = find(path(m.band))->boundsIn(find(m.child));
        return r.x + r.w / 2;
    }
    void hold() {
        Vec2 c = centre(find(path(m.area)));
        run(m.versus ? "touch begin 1 " + at(c) : "move " + at(c) + "\ndown");
    }
    void letGo() {
        Vec2 c = centre(find(path(m.area)));
        run(m.versus ? "touch end 1 " + at(c) : "up");
    }
    int light() { return std::stoi(ask("print child " + path(m.light) + " frame")); }
    int state() { return static_cast<int>(number(find(m.child), m.touchState)); }
    const HeatCase& m;
};

TEST(Heat, EachMemberSetsItselfUpByItsNames) {
    for (const HeatCase& m : kHeats) {
        SCOPED_TRACE(m.cls);
        HeatRig rig(m);
        DisplayObject* ctl = rig.find(m.child);
        DisplayObject* area = rig.find(rig.path(m.area));
        EXPECT_TRUE(area->has(m.versus ? Ev::TouchBegin : Ev::Press, m.down));
        EXPECT_TRUE(area->has(m.versus ? Ev::TouchEnd : Ev::Release, m.up));
        EXPECT_TRUE(ctl->hasFrame(m.update));
        EXPECT_EQ(rig.stage().touchMode(), m.versus ? TouchMode::TouchPoint : TouchMode::Gesture);
        EXPECT_EQ(rig.x(), kHeatLow);
        EXPECT_EQ(rig.light(), 1);
        EXPECT_EQ(benchClasses().find(m.cls)->callbacks, (std::vector<std::string>{m.callback}));
    }
}

// The marker moves 8 px a frame. After 113 frames it has risen 904 px; a full 114th step would
// make 912, past the 905.6 px range, so it is held at the top. The 200 frames of falling are
// likewise more than the range needs and end exactly at the bottom.
TEST(Heat, MarkerRisesWhileHeldToTheTopAndFallsAfterLettingGo) {
    for (const HeatCase& m : kHeats) {
        SCOPED_TRACE(m.cls);
        HeatRig rig(m);
        rig.hold();
        EXPECT_EQ(rig.state(), 1);
        rig.run("frames 113");
        EXPECT_NEAR(rig.x(), kHeatLow + 113 * 8, 1e-9);
        rig.run("frames 1");  // 114 frames: 905.6 px
        EXPECT_EQ(rig.x(), kHeatHigh);
        rig.run("frames 10");
        EXPECT_EQ(rig.x(), kHeatHigh);
        rig.letGo();
        EXPECT_EQ(rig.state(), 2);
        rig.run("frames 5");
        EXPECT_NEAR(rig.x(), kHeatHigh - 40, 1e-9);
        rig.run("frames 200");
        EXPECT_EQ(rig.x(), kHeatLow);
    }
}

// The dish gauge takes 50, 110 or 80 from the game root's heatBand(), while the versus gauges stay
// at 80 for all three characters, so neither player gains by the choice.
TEST(Heat, DishBandWidthFollowsTheCharacterVersusKeepsItsDrawing) {
    const int widths[] = {50, 110, 80};
    for (const HeatCase& m : kHeats)
        for (int cook = 1; cook <= 3; ++cook) {
            SCOPED_TRACE(std::string(m.cls) + " cook " + std::to_string(cook));
            HeatRig rig(m, cook);
            double w = std::stod(rig.ask("print child " + rig.path(m.band) + " width"));
            EXPECT_NEAR(w, m.versus ? 80 : widths[cook - 1], 1e-9);
        }
}

TEST(Heat, DwellIsCancelledByLeavingTheBandAndRestartsInFull) {
    for (const HeatCase& m : kHeats) {
        SCOPED_TRACE(m.cls);
        HeatRig rig(m);
        DisplayObject* mk = rig.marker();
        // The marker is placed by hand. Before a first touch it neither rises nor falls, so it
        // stays in the band for the whole wait.
        mk->x = rig.bandCentre();
        rig.run("frames " + std::to_string(m.dwellFrames * 9 / 10));  // 900 or 1800 ms inside
        EXPECT_EQ(rig.light(), 2);
        // One frame outside the band is enough to cancel the dwell. If the time were added up, the
        // 27 dish frames before and the 30 after would have fired long ago.
        mk->x = kHeatLow;
        rig.run("frames 1");
        EXPECT_EQ(rig.light(), 1);
        mk->x = rig.bandCentre();
        // The marker is inside for a whole dwell's updates; the timer fires
        // as the next frame begins.
        rig.run("frames " + std::to_string(m.dwellFrames));
        EXPECT_EQ(rig.log(), "") << "a broken dwell does not count";
        rig.run("frames 1");
        EXPECT_EQ(rig.log(), m.callback);
    }
}

TEST(Heat, DishDwellCallsRmAdvancesTheDishAndRemovesEverything) {
    HeatRig rig(kHeats[0]);
    rig.marker()->x = rig.bandCentre();
    rig.run("frames 31");
    EXPECT_EQ(rig.log(), "rm");
    EXPECT_EQ(rig.screen()->currentFrame(), 2);
    DisplayObject* ctl = rig.find("t");
    EXPECT_FALSE(ctl->hasFrame("tab_oven_code"));
    EXPECT_FALSE(rig.find("t.mctouch")->listens());
    for (const std::string& h : rig.stage().describeHandlers())
        EXPECT_EQ(h.find("tab_oven_38 't'"), std::string::npos) << h;
    rig.run("frames 60");
    EXPECT_EQ(rig.log(), "rm") << "one dwell, one step";
}

// Touch and key each add 8 px a frame, up or down, so the marker moves by 16 px, by 0 or by -16.
// The key's share is applied after the touch's share has been limited, which lets the marker
// settle 8 px under the lower bound.
TEST(Heat, TheSKeyMovesTheDishMarkerAfterTheLowerBound) {
    HeatRig rig(kHeats[0]);
    // Held area and held S: 16 px a frame.
    rig.hold();
    rig.run("keydown 83\nframes 10");
    EXPECT_NEAR(rig.x(), kHeatLow + 160, 1e-9);
    // Let go of the area, S still held: the two cancel out.
    rig.letGo();
    rig.run("frames 10");
    EXPECT_NEAR(rig.x(), kHeatLow + 160, 1e-9);
    // S let go as well: 16 px a frame down, and at the bottom 8 px below the bound.
    rig.run("keyup 83\nframes 5");
    EXPECT_NEAR(rig.x(), kHeatLow + 80, 1e-9);
    // From 80 px up the bound is reached after 5 frames; after that each frame limits the marker
    // to the bound and then takes 8 px off for the key.
    rig.run("frames 30");
    EXPECT_NEAR(rig.x(), kHeatLow - 8, 1e-9);
    // Other keys do nothing.
    rig.run("keydown 65\nkeyup 65\nframes 3");
    EXPECT_NEAR(rig.x(), kHeatLow - 8, 1e-9);
}

TEST(Heat, VersusDwellScoresOnceAndDropsTheMarkerUntilTheNextTouch) {
    for (const HeatCase& m : kHeats) {
        if (!m.versus) continue;
        SCOPED_TRACE(m.cls);
        HeatRig rig(m);
        rig.hold();
        // The player keeps the marker in the band while holding.
        for (int i = 0; i <= m.dwellFrames; ++i) {
            // Put back before each frame, since the held gauge would otherwise climb 8 px a frame
            // and leave the band.
            rig.marker()->x = rig.bandCentre();
            rig.run("frames 1");
        }
        EXPECT_EQ(rig.log(), m.callback);
        EXPECT_EQ(rig.ask("print field score"), "1");
        rig.run("frames 1");
        // State 3 keeps the marker down although the touch goes on. Only letting go and touching
        // again brings it back to 1 and lets it rise, so a player cannot score repeatedly by
        // holding on.
        EXPECT_EQ(rig.x(), kHeatLow) << "scored: at the bottom although still held";
        EXPECT_EQ(rig.state(), 3);
        rig.run("frames 20");
        EXPECT_EQ(rig.x(), kHeatLow);
        EXPECT_EQ(rig.ask("print field score"), "1") << "one dwell, one point";
        rig.letGo();
        EXPECT_EQ(rig.state(), 2);
        rig.hold();
        rig.run("frames 1");
        EXPECT_NEAR(rig.x(), kHeatLow + 8, 1e-9);
        rig.marker()->x = rig.bandCentre();
        // The second dwell is made with the area released, which shows that the marker's place in
        // the band counts, not the touch.
        rig.letGo();
        for (int i = 0; i <= m.dwellFrames; ++i) {
            rig.marker()->x = rig.bandCentre();
            rig.run("frames 1");
        }
        EXPECT_EQ(rig.ask("print field score"), "2");
    }
}

// Touch 1 and touch 2 drive separate gauges: both rise 3 x 8 = 24 px, then the first is let go
// while the second climbs to 5 x 8 = 40 px.
TEST(Heat, VersusPlayersTouchTheirOwnGaugesAtOnce) {
    Rig rig;
    rig.open("versus");
    Vec2 a = centre(rig.find("oven.mctouch")), b = centre(rig.find("oven2.mctouch2"));
    rig.run("touch begin 1 " + at(a) + "\ntouch begin 2 " + at(b) + "\nframes 3");
    EXPECT_NEAR(rig.find("oven.tabb")->x, kHeatLow + 24, 1e-9);
    EXPECT_NEAR(rig.find("oven2.tabb2")->x, kHeatLow + 24, 1e-9);
    rig.run("touch end 1 " + at(a) + "\nframes 2");
    EXPECT_EQ(number(rig.find("oven"), "tt"), 2);
    EXPECT_EQ(number(rig.find("oven2"), "tt2"), 1);
    EXPECT_NEAR(rig.find("oven2.tabb2")->x, kHeatLow + 40, 1e-9);
}

TEST(Heat, GaugeArtHoldsTheMarkersWholeRange) {
    for (const HeatCase& m : kHeats) {
        SCOPED_TRACE(m.cls);
        HeatRig rig(m);
        DisplayObject* ctl = rig.find(m.child);
        // The track is the control's first picture.
        DisplayObject* track = nullptr;
        // Takes the first unnamed picture among the children, so the track has to stay ahead of
        // other unnamed pictures in the art.
        for (auto& c : ctl->children())
            if (!track && c->kind() == Kind::Picture && c->name.empty()) track = c.get();
        ASSERT_TRUE(track);
        Rect t = track->boundsIn(ctl);
        for (double x : {kHeatLow, kHeatHigh}) {
            rig.marker()->x = x;
            Rect r = rig.marker()->boundsIn(ctl);
            EXPECT_GE(r.x, t.x);
            EXPECT_LE(r.x + r.w, t.x + t.w);
            // A marker touching the band at either end could dwell without being steered, either
            // at rest or with the area simply held down.
            EXPECT_FALSE(rig.marker()->hitTestObject(*rig.find(rig.path(m.band)))) << "the band lies between the ends";
        }
        Rect band = rig.find(rig.path(m.band))->boundsIn(ctl);
        EXPECT_GT(band.x, kHeatLow);
        EXPECT_LT(band.x + band.w, kHeatHigh);
    }
}

// ---------------------------------------------------------------- step animations

TEST(StepClips, GameLibraryGivesEveryClipItsFramesAndTheCheckFindsMissingOnes) {
    // Where a clip rests and acts comes from its length and its labels, which
    // the class check that --check-assets and every start run looks for.
    auto frameProblems = [](const AssetLibrary& lib) { return test::classCheckLines(lib, {"frames", "has no label"}); };
    EXPECT_EQ(frameProblems(test::gameAssets()), std::vector<std::string>{});
    for (const StepClipInfo& c : stepClips()) EXPECT_TRUE(test::gameAssets().symbol(c.cls)) << c.cls;
    AssetLibrary fixture;
    ASSERT_TRUE(fixture.load(GK_FIXTURES "/controls"));
    EXPECT_EQ(frameProblems(fixture),
              (std::vector<std::string>{
                  "clips/steps.json: symbol 'add_chicken_231': has 1 frames; its code needs at least 2",
                  "clips/steps.json: symbol 'pourbt_272': has no label 'tip5', which its code needs",
                  "clips/steps.json: symbol 'takri_311': has no label 'lastStage', which its code needs"}));
}

TEST(StepClips, EachKindRestsActsAndMovesItsDishOn) {
    struct Row {
        const char* cls;
        const char* how;  // "start N": played on from frame N; "show": plays as shown; "goto N": sent to frame N
        int frames;       // frames run after that
        int clipFrame;    // where the clip is then
        int dishFrame;    // the bench's frame (advanced from 1)
        const char* log;
    };
    const Row rows[] = {
        {"add_chicken_231", "", 100, 1, 1, ""},  // a starter that is never started
        {"add_chicken_231", "start 1", 38, 39, 1, ""},
        {"add_chicken_231", "start 1", 39, 40, 2, ""},  // frame 40: advance
        {"add_chicken_231", "start 1", 45, 1, 2, ""},   // and back to rest, once per start
        {"add_chicken_231", "start 2", 39, 40, 2, ""},  // a goto waits a frame before playing on
        {"bowl_takri_36", "show", 56, 57, 2, ""},       // a running animation: frame 57
        {"bowl_takri_36", "show", 55, 56, 1, ""},
        {"takri_311", "goto 0", 30, 1, 1, ""},  // stage 0 shows stage 1
        {"takri_311", "goto 12", 30, 12, 1, ""},
        {"takri_311", "goto 20", 30, 20, 1, ""},   // past the stages: its closing animation
        {"takri_311", "start 13", 17, 29, 2, ""},  // played on: advances at 29
        {"pour_matoom_1_268", "goto 15", 30, 15, 1, ""},
        {"pour_matoom_1_268", "goto 20", 30, 20, 1, "fnNext2"},   // fully tipped: rests and calls
        {"pour_matoom_1_268", "start 1", 4, 5, 1, ""},            // rests on the next stage
        {"pour_matoom_1_268", "start 16", 10, 20, 1, "fnNext2"},  // played on to fully tipped: rests there
        {"pourwater_takrai_57", "start 16", 5, 20, 1, "fnnext2"},
        {"pourwater_takrai_57", "start 16", 10, 1, 1, "fnnext2"},  // does not rest on 20: on round to frame 1
        {"pourbt_272", "show", 9, 10, 1, "fnnext"},                // no rests of its own
        {"bowl2_krathi_222", "start 1", 54, 55, 1, "fnnext"},
        {"baitoeycount2_406", "", 30, 1, 1, ""},
        {"baitoeycount2_406", "goto 3", 30, 3, 1, ""},
        {"boonim_trans_26", "start 1", 54, 1, 1, "removeMyChar"},  // back to frame 1, grand-parent's hook
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.cls) + " " + r.how + " +" + std::to_string(r.frames));
        Rig rig;
        rig.open(r.cls);
        Clip* clip = as<Clip>(rig.find(cfgOf(r.cls).nested ? "inner.anim" : "anim"));
        ASSERT_TRUE(clip);
        const std::string how = r.how;
        const bool shows = how == "show";
        if (!shows) {
            EXPECT_EQ(clip->currentFrame(), 1);
            EXPECT_FALSE(clip->isPlaying()) << "rests on frame 1";
        }
        if (how.rfind("start ", 0) == 0) clip->gotoAndPlay(std::stoi(how.substr(6)));
        if (how.rfind("goto ", 0) == 0) clip->gotoAndStop(std::stoi(how.substr(5)));
        rig.run("frames " + std::to_string(r.frames));
        EXPECT_EQ(clip->currentFrame(), r.clipFrame);
        EXPECT_EQ(rig.screen()->currentFrame(), r.dishFrame);
        EXPECT_EQ(rig.log(), r.log);
    }
}

TEST(StepClips, ARedrawnClipKeepsItsActionAtItsEndAndItsRestsAtItsLabels) {
    // The starter drawn ten frames longer, the lemongrass picture with eight
    // more stages and the lemongrass pour retimed: the code follows the art.
    AssetLibrary lib = benchAssets();
    Symbol chicken = *lib.symbol("add_chicken_231");
    chicken.frames = 50;
    lib.addSymbol(chicken);
    Symbol cut = *lib.symbol("takri_311");
    cut.labels[StepClipInfo::kLastStage] = 20;
    lib.addSymbol(cut);
    Symbol pour = *lib.symbol("pourwater_takrai_57");
    pour.labels = {{"tip1", 1}, {"tip2", 3}, {"tip3", 6}, {"tip4", 9}, {"tip5", 12}};
    lib.addSymbol(pour);
    struct Row {
        const char* cls;
        int from;       // played on from this frame
        int frames;     // frames run after that
        int clipFrame;  // where the clip is then
        int dishFrame;
        const char* log;
    };
    const Row rows[] = {
        {"add_chicken_231", 1, 39, 40, 1, ""},  // frame 40 is no longer its end
        {"add_chicken_231", 1, 49, 50, 2, ""},
        {"takri_311", 13, 30, 13, 1, ""},         // a stage now: it rests
        {"takri_311", 21, 9, 29, 2, ""},          // a goto waits a frame before playing on
        {"pourwater_takrai_57", 2, 5, 3, 1, ""},  // rests on its new second stage
        {"pourwater_takrai_57", 10, 3, 12, 1, "fnnext2"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.cls) + " from " + std::to_string(r.from) + " +" + std::to_string(r.frames));
        Rig rig(lib);
        rig.open(r.cls);
        Clip* clip = as<Clip>(rig.find("anim"));
        ASSERT_TRUE(clip);
        clip->gotoAndPlay(r.from);
        rig.run("frames " + std::to_string(r.frames));
        EXPECT_EQ(clip->currentFrame(), r.clipFrame);
        EXPECT_EQ(rig.screen()->currentFrame(), r.dishFrame);
        EXPECT_EQ(rig.log(), r.log);
    }
}

// The bench's numvar is 4, and the counter clip shows it by standing on frame 4.
TEST(StepClips, ScoreCounterShowsTheVersusTarget) {
    Rig rig;
    rig.open("baitoeycount2_406");
    EXPECT_EQ(rig.ask("print child anim.bowlcount frame"), "4") << "the bench's numvar";
}

// ---------------------------------------------------------------- the asset check

TEST(AssetCheck, ParentsLackingAControlsCallbackAreReported) {
    // A parent that answers exactly the given names and does nothing else, enough for a check that
    // looks at names alone.
    struct Parent : Clip {
        explicit Parent(const std::vector<std::string>& answers) {
            for (auto& a : answers) method(a, [] {});
        }
    };
    // Apart from the complete parent, each one lacks a single callback that its child calls. The
    // last answers "fnnext2" while its child calls "fnNext2", so the comparison has to respect
    // upper and lower case.
    const std::pair<const char*, std::vector<std::string>> parents[] = {
        {"dish_complete", {"slidee", "goNext", "sarimmm", "rm"}},
        {"dish_without_goNext", {"slidee"}},
        {"dish_without_sarimmm", {"goNext"}},
        {"dish_without_rm", {}},
        {"versus_without_plus2", {"plus"}},
        {"drink_without_fnNext2", {"fnnext2"}},
    };
    ClassRegistry reg;
    registerControls(reg);
    // The factory takes its own copy of the answers, since it runs later, when the check creates
    // the parents.
    for (auto& [name, answers] : parents)
        reg.add(ClassInfo{name, [a = answers] { return std::make_shared<Parent>(a); }, {}, {}});
    AssetLibrary lib;
    ASSERT_TRUE(lib.load(GK_FIXTURES "/controls"));
    checkClasses(lib, reg, lib);
    std::vector<std::string> lines;
    // Keeps only the messages about unanswered callbacks, so other remarks on the small fixture do
    // not upset the comparison.
    for (auto& p : lib.problems())
        if (p.item.rfind("symbol '", 0) == 0 && p.what.find("does not answer") != std::string::npos)
            lines.push_back(p.line());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "clips/parents.json: symbol 'dish_without_goNext' child 'slide': 'slide_20' calls goNext, "
                         "which 'dish_without_goNext' does not answer",
                         "clips/parents.json: symbol 'dish_without_rm' child 't': 'tab_oven_38' calls rm, which "
                         "'dish_without_rm' does not answer",
                         "clips/parents.json: symbol 'dish_without_sarimmm' child 'stirr': 'stir' calls sarimmm, "
                         "which 'dish_without_sarimmm' does not answer",
                         "clips/parents.json: symbol 'drink_without_fnNext2' child 'pour': 'pour_matoom_1_268' "
                         "calls fnNext2, which 'drink_without_fnNext2' does not answer",
                         "clips/parents.json: symbol 'versus_without_plus2' child 'oven2': 'tab_oven2player2_392' "
                         "calls plus2, which 'versus_without_plus2' does not answer"}));
}

// ---------------------------------------------------------------- the controls lab

TEST(ControlsLab, RealSwipesOverTheLabsArtCountAndEndSteps) {
    test::Game g;
    g.run("start controls_lab");
    EXPECT_EQ(g.ask("print root def"), "root.def 6");
    EXPECT_EQ(g.ask("print child slide chround"), "slide.chround 0");
    Rect l1 = g.screen()->find("slide.line1")->boundsIn(nullptr);
    Rect l3 = g.screen()->find("slide.line3")->boundsIn(nullptr);
    const std::string above = at({l1.x + 150, l1.y - 30}), below = at({l1.x + 150, l3.y + l3.h + 30});
    g.run("move " + above + "\nmove " + below + "\nframes 1");
    EXPECT_EQ(g.ask("print field slices"), "field.slices 1");
    g.run("move " + above + "\nframes 1");
    EXPECT_EQ(g.ask("print field slices"), "field.slices 1") << "the stroke back counts nothing";
    for (int i = 0; i < 5; ++i) g.run("move " + below + "\nmove " + above + "\nframes 1");
    EXPECT_EQ(g.ask("print field slices"), "field.slices 6");
    EXPECT_EQ(g.ask("print field slideSteps"), "field.slideSteps 1");
    EXPECT_EQ(g.ask("print child slide chround"), "slide.chround 0");
    g.run("frames 1");
    EXPECT_EQ(g.ask("print child txtslide text"), "txtslide.text Slices 0 / 6   Done 1");
}

TEST(ControlsLab, CirclingTheLadleRoundThePotCountsEachTurn) {
    test::Game g;
    g.run("start controls_lab");
    Vec2 c = g.screen()->find("stirr2")->localToGlobal({0, 0});
    // Two clockwise turns, one ladle position a frame, on a circle round the pot.
    for (int i = 0; i <= 2 * 36; ++i) {
        // Starts at the top of the pot and turns 10 degrees a frame. As y grows downwards, a
        // growing angle runs clockwise; the second loop subtracts instead and passes the lines in
        // reverse.
        double a = -M_PI / 2 + i * (2 * M_PI / 36);
        g.run("move " + at({c.x + 100 * std::cos(a), c.y + 100 * std::sin(a)}) + "\nframes 1");
    }
    // Takes the ladle off the lines, because a ladle member does not end its step while a line is
    // touched.
    g.run("move " + at(c) + "\nframes 1");
    EXPECT_EQ(g.ask("print field circles"), "field.circles 2");
    EXPECT_EQ(g.ask("print field stirSteps"), "field.stirSteps 1") << "character 1 needs floor(4 x 0.5) = 2";
    EXPECT_TRUE(g.screen()->find("stirr2")->hasFrame("drawline2")) << "the lab starts the pot again";
    // Anticlockwise counts nothing.
    for (int i = 0; i <= 36; ++i) {
        double a = -M_PI / 2 - i * (2 * M_PI / 36);
        g.run("move " + at({c.x + 100 * std::cos(a), c.y + 100 * std::sin(a)}) + "\nframes 1");
    }
    EXPECT_EQ(g.ask("print field circles"), "field.circles 2");
}

TEST(ControlsLab, HeatStepEndsAndAFreshGaugeComesBack) {
    test::Game g;
    // Holding lifts the marker until the light shows frame 2. The limit of 200 frames keeps a
    // broken gauge from hanging the test; the ASSERT after the loop then reports it.
    g.run("start controls_lab\nmoveto t.mctouch\ndown");
    // Hold until the marker is in the band, then hover there: S held as the
    // touch lets go rises as fast as the touch falls.
    for (int i = 0; i < 200 && g.ask("print child t.tf frame") != "t.tf.frame 2"; ++i) g.run("frames 1");
    ASSERT_EQ(g.ask("print child t.tf frame"), "t.tf.frame 2");
    // The key's 8 px up and the released touch's 8 px down cancel out, so the marker hovers. After
    // 29 frames the dwell is still open, and the next one completes it.
    g.run("keydown 83\nup\nframes 29");
    EXPECT_EQ(g.ask("print field heatSteps"), "field.heatSteps 0");
    g.run("frames 1");
    EXPECT_EQ(g.ask("print field heatSteps"), "field.heatSteps 1");
    EXPECT_EQ(g.ask("print screen"), "screen controls_lab 2");
    EXPECT_EQ(g.screen()->find("t"), nullptr);
    // The lab stays on frame 2, without a gauge, and is back on frame 1 after the wait. The gauge
    // is a new one with its marker at the bottom, while the counts live in the lab and remain.
    g.run("keyup 83\nwait 1500\nframes 1");
    EXPECT_EQ(g.ask("print screen"), "screen controls_lab 1");
    EXPECT_EQ(g.ask("print child t.tabb x"), "t.tabb.x -556.8");
    EXPECT_EQ(g.ask("print field slideSteps"), "field.slideSteps 0") << "the counts survive";
}

// The heat line says where the marker stands in words, not as a position.
TEST(ControlsLab, SaysWhereTheHeatMarkerStands) {
    test::Game g;
    g.run("start controls_lab\nframes 1");
    EXPECT_EQ(g.ask("print child txtheat text"), "txtheat.text Heat: too cool   Band 50   Done 0");
    g.run("moveto t.mctouch\ndown");
    for (int i = 0; i < 200 && g.ask("print child t.tf frame") != "t.tf.frame 2"; ++i) g.run("frames 1");
    g.run("keydown 83\nup\nframes 15");
    EXPECT_EQ(g.ask("print child txtheat text"), "txtheat.text Heat: in band 50%   Band 50   Done 0");
    g.run("keyup 83\nframes 40");
    EXPECT_EQ(g.ask("print child txtheat text"), "txtheat.text Heat: too cool   Band 50   Done 0");
    EXPECT_EQ(g.ask("print child txtstir text"), "txtstir.text Circles 0 / 2   Next line 1   Done 0");
}

// Its back button (and Escape) leads to the main menu, leaving nothing of the
// lab or its controls running.
TEST(ControlsLab, BackLeadsToTheMainMenuAndStopsEverything) {
    for (const char* way : {"moveto btback\nclick\n", "key 27\n"}) {
        test::Game g;
        g.run("start controls_lab\nframes 2\nmoveto t.mctouch\ndown\nframes 20\nup\n");
        g.run(way);
        g.run("frames 2");
        EXPECT_EQ(g.run("print screen\nprint handlers\n"), "screen menu 1\nhandlers frame=0 timers=0 keys=0\n") << way;
        EXPECT_TRUE(g.stage().offStageHandlers().empty()) << way;
        EXPECT_TRUE(g.root().cur()->visible) << way;
    }
}

TEST(ControlsLab, CookButtonCyclesTheCharacterAndFitsTheStage) {
    test::Game g;
    g.run("start controls_lab\nmoveto btchar\nclick\nframes 1");
    EXPECT_EQ(g.ask("print root charSelect"), "root.charSelect 2");
    EXPECT_EQ(g.ask("print child txtchar text"), "txtchar.text Cook 2");
    EXPECT_EQ(g.ask("print child txtslide text"), "txtslide.text Slices 0 / 9   Done 0");
    g.run("moveto btchar\nclick\nmoveto btchar\nclick\nframes 1");
    EXPECT_EQ(g.ask("print root charSelect"), "root.charSelect 1");
    for (const char* n : {"slide", "stirr2", "t", "btchar"}) {
        Rect r = g.screen()->find(n)->boundsIn(nullptr);
        EXPECT_GE(r.x, 24) << n;
        EXPECT_GE(r.y, 24) << n;
        EXPECT_LE(r.x + r.w, 1256) << n;
        EXPECT_LE(r.y + r.h, 696) << n;
    }
}

// ---------------------------------------------------------------- what parents ask of a control

// Nothing of the control is left in the stage's registries or on its children.
void expectDetached(Rig& rig, const char* child, const std::vector<const char*>& parts) {
    for (const std::string& h : rig.stage().describeHandlers())
        EXPECT_EQ(h.find(std::string("'") + child + "'"), std::string::npos) << h;
    for (const char* part : parts) EXPECT_FALSE(rig.find(std::string(child) + "." + part)->listens()) << part;
}

TEST(GestureControls, AStrokeStandsInForAFingerAndDetachTakesBackEverything) {
    for (const SlideCase& m : kSlides) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        auto* ctl = dynamic_cast<SlideControl*>(openSlide(rig, m, 3));
        ASSERT_TRUE(ctl);
        ctl->passGesture();
        EXPECT_EQ(rig.log(), std::string(m.slice) + "@0") << "one whole stroke, one slice";
        EXPECT_EQ(ctl->litLines(), 3);
        ctl->detach();
        ctl->detach();  // twice is harmless
        expectDetached(rig, m.child, {m.lines.begin(), m.lines.end()});
        EXPECT_EQ(rig.ask(std::string("print child ") + m.child + "." + m.lines[2] + " frame"), "1") << "lines dim";
        ctl->passGesture();
        stroke(rig, m, {1, 2, 3});
        rig.run("frames 3");
        EXPECT_EQ(rig.log(), std::string(m.slice) + "@0") << "a detached control reports nothing";
    }
    for (const StirCase& m : kStirs) {
        SCOPED_TRACE(m.cls);
        Rig rig;
        auto* ctl = dynamic_cast<GestureControl*>(startStir(rig, m, 6));
        ASSERT_TRUE(ctl);
        ctl->detach();
        expectDetached(rig, m.child, {"line1", "line2", "line3", "line4"});
        for (int n : {1, 2, 3, 4, 0, 1, 2, 3, 4, 0}) visit(rig, m, n);
        EXPECT_EQ(rig.log(), "") << "no circle, no step";
    }
    for (const HeatCase& m : kHeats) {
        SCOPED_TRACE(m.cls);
        HeatRig rig(m);
        rig.marker()->x = rig.bandCentre();
        rig.hold();
        rig.run("frames 5");
        auto* ctl = dynamic_cast<HeatControl*>(rig.find(m.child));
        ASSERT_TRUE(ctl);
        ASSERT_GT(ctl->ringSegments(), 0) << "a dwell runs";
        ctl->detach();
        expectDetached(rig, m.child, {m.area});
        EXPECT_EQ(ctl->ringSegments(), 0);
        rig.run("frames 90");
        EXPECT_EQ(rig.log(), "") << "the dwell that ran scores nothing";
    }
}

TEST(GestureControls, APressStandsInForAFingerOnTheFlame) {
    for (const HeatCase& m : kHeats) {
        SCOPED_TRACE(m.cls);
        HeatRig rig(m);
        auto* ctl = dynamic_cast<HeatControl*>(rig.find(m.child));
        ASSERT_TRUE(ctl);
        const double from = rig.x();
        ctl->press(true);
        EXPECT_EQ(rig.state(), 1);
        rig.run("frames 4");
        EXPECT_EQ(rig.x(), from + 4 * kHeatSpeed);
        ctl->press(false);
        EXPECT_EQ(rig.state(), 2);
        EXPECT_FALSE(ctl->takePoint()) << "no dwell completed";
    }
}

}  // namespace

// ---------------------------------------------------------------- brisk stirring

// Circles at two a second, drawn round the pot the way the hint shows (the
// dotted ring, clockwise) and a little wider or tighter as a hand draws them,
// count every one, with the smallest ladle of the game (the lab's).
TEST(Stirring, BriskCirclesAtTwoASecondAllCount) {
    for (const StirCase& m : kStirs)
        for (double radius : {60.0, 98.0, 146.0})
            for (double phase = 0; phase < 24; phase += 1.5) {  // a frame's turn is 24 degrees
                SCOPED_TRACE(std::string(m.cls) + " radius " + formatNumber(radius) + " phase " + formatNumber(phase));
                Rig rig;
                // The ladle is tested once a frame, so whether it meets a line depends on where
                // the samples fall. Two turns a second at 30 frames make 24 degrees a frame, or 15
                // frames a turn; shifting the start by 1.5 degrees from 0 to 22.5 covers the
                // possible alignments. The base of 100 keeps five circles from ending a step.
                DisplayObject* ctl = startStir(rig, m, 100);
                const Vec2 c = ctl->localToGlobal({0, 0});
                rig.run(test::circleAround(c.x, c.y, radius, -40 + phase, 5 * 360, 15));
                EXPECT_EQ(number(ctl, m.counter), 5);
                EXPECT_EQ(countOf(rig.log(), m.circle), 5);
            }
}

// ---------------------------------------------------------------- guide lights

// Which guide lines of a control show their lit frame, as "110" for the
// first two of three.
std::string lights(DisplayObject* ctl, const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& n : lines) {
        auto* line = dynamic_cast<Clip*>(ctl->child(n));
        // A missing line, or one that is not a clip, gives '?', which matches none of the expected
        // strings and so fails the comparison at the right position.
        s += !line ? '?' : line->currentFrame() == 2 ? '1' : '0';
    }
    return s;
}

TEST(GuideLights, SlicingLinesLightInOrderAndDimWhenTheSequenceRestarts) {
    struct Stroke {
        std::vector<int> lines;
        const char* lit;
        int ticks;  // lines passed in order, and the first line restarting a sequence
    };
    const Stroke strokes[] = {
        {{}, "000", 0},        {{1}, "100", 1},
        {{1, 2}, "110", 2},    {{1, 2, 3}, "111", 2},     // the slice itself chops: no tick
        {{1, 3}, "100", 1},                               // the third line out of order lights nothing
        {{2, 3}, "000", 0},    {{1, 2, 3, 1}, "100", 3},  // the next slice starts: the others dim
        {{1, 2, 2}, "110", 2},                            // lingering on a line ticks once
        {{1, 2, 1}, "100", 3},
    };
    for (const SlideCase& m : kSlides)
        for (const Stroke& s : strokes) {
            SCOPED_TRACE(std::string(m.cls) + " stroke of " + std::to_string(s.lines.size()) + " lines");
            Rig rig;
            DisplayObject* ctl = openSlide(rig, m, 12);
            const std::vector<std::string> names(m.lines.begin(), m.lines.end());
            stroke(rig, m, s.lines);
            EXPECT_EQ(lights(ctl, names), s.lit);
            rig.run("frames 3");
            EXPECT_EQ(lights(ctl, names), s.lit) << "the lights rest where the state is";
            EXPECT_EQ(static_cast<int>(rig.sound().feedback.size()), s.ticks);
            EXPECT_TRUE(rig.sound().log.empty()) << "ticks never reach the game's channels";
        }
}

TEST(GuideLights, StirringLinesLightRoundThePotAndAllLightAfterACircle) {
    struct Stroke {
        std::vector<int> lines;  // 0: the pot's centre, touching no line
        const char* lit;
    };
    const Stroke strokes[] = {
        {{0}, "0000"},
        {{1, 2}, "1100"},
        {{1, 2, 3}, "1110"},
        {{1, 2, 3, 4}, "1111"},        // a circle: all four, until the next starts
        {{1, 2, 3, 4, 0, 2}, "1111"},  // the second line alone starts nothing
        {{1, 2, 3, 4, 1}, "1000"},
        {{1, 3}, "1000"},
        {{1, 2, 3, 1}, "1000"},  // back on the first line: the sequence restarts
    };
    for (const StirCase& m : kStirs)
        for (const Stroke& s : strokes) {
            SCOPED_TRACE(std::string(m.cls) + " stroke of " + std::to_string(s.lines.size()));
            Rig rig;
            DisplayObject* ctl = startStir(rig, m, 100);
            for (int n : s.lines) visit(rig, m, n);
            EXPECT_EQ(lights(ctl, {"line1", "line2", "line3", "line4"}), s.lit);
        }
}
