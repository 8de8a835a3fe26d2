// The clip runtime's rules, pinned on a small fixture library of its own.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/headless/script.hpp"
#include "platform/media_check.hpp"
#include "platform/rasterise.hpp"
#include "platform/registrations.hpp"
#include "platform/render.hpp"
#include "platform/stage.hpp"
#include "platform/svg_cost.hpp"

using namespace gk;

namespace {

std::vector<std::string> g_log;

// Logs every frame it enters, and whether its child "kid" exists then.
class Logger : public Clip {
public:
    Logger() {
        for (int f = 1; f <= 4; ++f)
            script(f, [this, f] {
                g_log.push_back("logger:" + std::to_string(f) + (child("kid") ? "+kid" : ""));
                if (onEnter) onEnter(f);
            });
    }
    std::function<void(int)> onEnter;
};

class KidLogger : public Clip {
public:
    KidLogger() {
        script(1, [] { g_log.push_back("kid:1"); });
    }
};

class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        lib.load(GK_FIXTURES "/runtime");
        for (auto& p : lib.problems()) ADD_FAILURE() << p.line();
        reg.add<Logger>("logger");
        reg.add<KidLogger>("kidlogger");
        stage = std::make_unique<Stage>(lib, reg, sound, 7);
    }
    void TearDown() override { stage.reset(); }
    template <class T = Clip>
    std::shared_ptr<T> show(const std::string& name) {
        auto c = std::dynamic_pointer_cast<T>(stage->create(name));
        EXPECT_TRUE(c) << name;
        stage->root().addChild(c);
        stage->tick();
        return c;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) stage->tick();
    }
    AssetLibrary lib;
    ClassRegistry reg;
    RecordingSound sound;
    std::unique_ptr<Stage> stage;
};

}  // namespace

TEST_F(Runtime, TimelineCreatesAndRemovesChildrenKeepingSpanningOnes) {
    auto a = show("anim");
    a->stop();
    DisplayObject* first = a->child("a");
    ASSERT_TRUE(first);
    EXPECT_EQ(a->child("b"), nullptr);
    a->gotoAndStop(3);
    EXPECT_EQ(a->child("a"), first) << "a child spanning both frames stays the same instance";
    ASSERT_TRUE(a->child("b"));
    a->gotoAndStop("mid");
    EXPECT_EQ(a->currentFrame(), 5);
    EXPECT_TRUE(a->child("b"));
    a->gotoAndStop(6);
    EXPECT_EQ(a->child("b"), nullptr);
    // Keyed children: a tween moves in a straight line, a plain key jumps in on its frame.
    EXPECT_DOUBLE_EQ(a->child("k")->x, 50);
    EXPECT_DOUBLE_EQ(a->child("j")->x, 40);
    a->gotoAndStop(3);
    EXPECT_DOUBLE_EQ(a->child("j")->x, 0);
    // Once code moves a keyed child, the timeline leaves it alone.
    a->child("k")->x = 7;
    a->gotoAndStop(9);
    EXPECT_DOUBLE_EQ(a->child("k")->x, 7);
}

TEST_F(Runtime, PlayheadsClampLoopAndStop) {
    auto a = show("anim");
    struct Case {
        int go, expect;
    } cases[] = {{0, 1}, {-3, 1}, {4, 4}, {10, 10}, {11, 10}, {999, 10}};
    for (auto c : cases) {
        a->gotoAndStop(c.go);
        EXPECT_EQ(a->currentFrame(), c.expect) << "goto " << c.go;
    }
    a->nextFrame();
    EXPECT_EQ(a->currentFrame(), 10) << "next frame on the last stays";
    a->gotoAndPlay(9);
    ticks(1);
    EXPECT_EQ(a->currentFrame(), 9) << "frame 9 is shown before the clip moves on";
    ticks(1);
    EXPECT_EQ(a->currentFrame(), 10);
    ticks(1);
    EXPECT_EQ(a->currentFrame(), 1) << "a playing clip loops";
    a->stop();
    ticks(3);
    EXPECT_EQ(a->currentFrame(), 1);
    EXPECT_EQ(a->totalFrames(), 10);
}

TEST_F(Runtime, CodeMadeObjectRunsFrameOneInTheNextFrame) {
    auto c = std::dynamic_pointer_cast<Logger>(stage->create("logger"));
    c->stop();
    stage->root().addChild(c);
    EXPECT_TRUE(g_log.empty());
    ticks(1);
    EXPECT_EQ(g_log, std::vector<std::string>{"logger:1"});
    // Made by code inside a frame: still the next frame.
    g_log.clear();
    std::shared_ptr<Logger> made;
    c->onEnter = [&](int) {
        made = std::dynamic_pointer_cast<Logger>(stage->create("logger"));
        made->stop();
        stage->root().addChild(made);
    };
    c->gotoAndStop(3);  // from a handler: runs frame 3's action at once
    c->onEnter = nullptr;
    EXPECT_EQ(g_log, (std::vector<std::string>{"logger:3+kid", "kid:1"}));
    g_log.clear();
    ticks(1);
    EXPECT_EQ(g_log, std::vector<std::string>{"logger:1"});
}

TEST_F(Runtime, TimelineChildrenExistBeforeTheParentActionAndRunAfterIt) {
    auto c = show<Logger>("logger");  // frame 1, playing
    g_log.clear();
    ticks(1);  // frame 2 brings the kid
    EXPECT_EQ(g_log, (std::vector<std::string>{"logger:2+kid", "kid:1"}));
}

TEST_F(Runtime, GotoInsideOwnActionIsAppliedAfterItLastOneWins) {
    auto c = std::dynamic_pointer_cast<Logger>(stage->create("logger"));
    c->stop();
    stage->root().addChild(c);
    ticks(1);
    g_log.clear();
    int seenFrame = 0;
    c->onEnter = [&](int f) {
        if (f != 2) return;
        c->gotoAndStop(3);
        c->gotoAndStop(4);
        seenFrame = c->currentFrame();  // still 2 while the action runs
    };
    c->gotoAndStop(2);
    EXPECT_EQ(seenFrame, 2);
    EXPECT_EQ(c->currentFrame(), 4);
    EXPECT_EQ(g_log, (std::vector<std::string>{"logger:2+kid", "logger:4+kid", "kid:1"}));
}

TEST_F(Runtime, AFrameActionMayRemoveItsOwnClip) {
    auto c = std::dynamic_pointer_cast<Logger>(stage->create("logger"));
    c->stop();
    stage->root().addChild(c);
    ticks(1);
    Logger* raw = c.get();
    c->onEnter = [raw](int f) {
        if (f == 2) raw->parent()->removeChild(raw);  // the tree held the last reference
    };
    c.reset();
    raw->gotoAndStop(2);  // its children of frame 2 are shown after the action: no use after free
    EXPECT_EQ(g_log, (std::vector<std::string>{"logger:1", "logger:2+kid", "kid:1"}));
    EXPECT_TRUE(stage->root().children().empty());
}

TEST_F(Runtime, FrameUpdatesReachObjectsOffTheTreeAndKeepThemAlive) {
    int runs = 0;
    std::weak_ptr<DisplayObject> weak;
    {
        auto o = std::make_shared<DisplayObject>();
        weak = o;
        o->onFrame("count", [&] { ++runs; });
    }
    ticks(3);
    EXPECT_EQ(runs, 3);
    ASSERT_FALSE(weak.expired());
    weak.lock()->offFrame("count");
    ticks(1);
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(weak.expired()) << "released once its last handler is gone";
}

TEST_F(Runtime, FrameUpdatesAreSafeToChangeDuringDispatch) {
    auto a = std::make_shared<DisplayObject>();
    auto b = std::make_shared<DisplayObject>();
    std::vector<std::string> order;
    a->onFrame("a", [&] {
        order.push_back("a");
        b->offFrame("b");                                      // removed during the dispatch: does not run later in it
        a->onFrame("late", [&] { order.push_back("late"); });  // runs from the next frame
    });
    b->onFrame("b", [&] { order.push_back("b"); });
    ticks(1);
    EXPECT_EQ(order, std::vector<std::string>{"a"});
    order.clear();
    a->offFrame("a");
    ticks(1);
    EXPECT_EQ(order, std::vector<std::string>{"late"});
    EXPECT_EQ(stage->frameHandlerCount(), 1);
}

TEST_F(Runtime, TimersFollowTheGameClockInAFixedOrder) {
    auto o = std::make_shared<DisplayObject>();
    std::vector<std::string> fired;
    int self = 0;
    o->startTimer(100, [&] { fired.push_back("A@" + std::to_string(stage->frameCount())); });
    o->startTimer(100, [&] { fired.push_back("B@" + std::to_string(stage->frameCount())); });
    self = o->startTimer(50, [&] {
        fired.push_back("once@" + std::to_string(stage->frameCount()));
        stage->stopTimer(self);  // stopping itself from its own callback
    });
    ticks(6);  // 200 ms
    EXPECT_EQ(fired, (std::vector<std::string>{"once@2", "A@3", "B@3", "A@6", "B@6"}));
    EXPECT_EQ(stage->timerCount(), 2);
    EXPECT_DOUBLE_EQ(stage->timeMs(), 200);
}

TEST_F(Runtime, PointerGoesToTopmostListenerAndBubbles) {
    auto s = show("scene");
    std::vector<std::string> got;
    auto rec = [&](const std::string& tag) { return [&got, tag](const Event&) { got.push_back(tag); }; };
    s->child("under")->on(Ev::Press, "p", rec("under"));
    stage->pointerMove(15, 15);  // over the picture, which listens to nothing
    stage->pointerDown();
    stage->pointerUp();
    EXPECT_EQ(got, std::vector<std::string>{"under"}) << "the picture lets the press through";
    got.clear();
    // Inside a listening parent the picture takes the press, and it bubbles up.
    s->on(Ev::Press, "p", rec("scene"));
    stage->pointerDown();
    stage->pointerUp();
    EXPECT_EQ(got, std::vector<std::string>{"scene"});
    got.clear();
    // mouseEnabled = false lets it through again; the press bubbles from "under".
    s->child("pic")->mouseEnabled = false;
    stage->pointerDown();
    stage->pointerUp();
    EXPECT_EQ(got, (std::vector<std::string>{"under", "scene"}));
    got.clear();
    // Hidden objects receive nothing.
    s->child("under")->visible = false;
    stage->pointerDown();
    stage->pointerUp();
    EXPECT_TRUE(got.empty() || got.front() != "under");
}

TEST_F(Runtime, ClickNeedsPressAndReleaseOnTheSameObject) {
    auto s = show("scene");
    int clicks = 0, releases = 0;
    s->child("under")->on(Ev::Click, "c", [&](const Event&) { ++clicks; });
    s->child("other")->on(Ev::Release, "r", [&](const Event&) { ++releases; });
    stage->pointerMove(50, 20);
    stage->pointerDown();
    stage->pointerMove(450, 20);
    stage->pointerUp();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(releases, 1);
    stage->pointerMove(50, 20);
    stage->pointerDown();
    stage->pointerUp();
    EXPECT_EQ(clicks, 1);
}

// A screen change keeps the taps of the two screens apart: a press before the
// new screen is shown, the second tap of a double tap, and the release of a
// press made on the old screen reach nothing on the new one; a tap elsewhere
// works at once, and the same spot after the double tap's gap.
TEST_F(Runtime, ATapNeverCarriesOverAScreenChange) {
    std::vector<std::string> log;
    int shown = 0;
    ObjPtr screen;
    std::function<void()> change = [&] {
        if (screen) stage->root().removeChild(screen.get());
        screen = stage->create("scene");
        const int n = ++shown;
        for (std::string c : {"under", "other"})
            screen->child(c)->on(Ev::Release, "r", [&, n, c](const Event&) {
                log.push_back(std::to_string(n) + ":" + c);
                if (c == "under") change();
            });
        stage->root().addChild(screen);
        stage->sceneChanged();
    };
    auto tap = [&](double x, double y) {
        stage->pointerMove(x, y);
        stage->pointerDown();
        stage->pointerUp();
    };
    change();
    ticks(1);
    tap(50, 20);
    EXPECT_EQ(log, std::vector<std::string>{"1:under"});
    tap(50, 20);
    EXPECT_EQ(log.size(), 1u) << "the new screen is not shown yet";
    ticks(1);
    tap(54, 24);
    EXPECT_EQ(log.size(), 1u) << "the second tap of a double tap";
    tap(450, 20);
    EXPECT_EQ(log.back(), "2:other") << "a tap elsewhere works at once";
    ticks(kDoubleTapMs * kFrameRate / 1000 - 1);
    tap(50, 20);
    EXPECT_EQ(log.back(), "2:under") << "the same spot after the gap";

    // A press held while the screen changes (a timer, the clock running out)
    // lets go unheard on the new screen, whatever lay under it.
    ticks(20);
    for (Vec2 at : {Vec2{450, 20}, Vec2{300, 300}}) {
        const size_t before = log.size();
        stage->pointerMove(at.x, at.y);
        stage->pointerDown();
        change();
        ticks(1);
        stage->pointerMove(460, 30);
        stage->pointerUp();
        EXPECT_EQ(log.size(), before) << "pressed at " << at.x;
        ticks(20);
    }
    // The same in touch-point mode: a touch begun before the change ends unheard.
    stage->setTouchMode(TouchMode::TouchPoint);
    int ends = 0;
    screen->child("other")->on(Ev::TouchEnd, "e", [&](const Event&) { ++ends; });
    stage->touchBegin(4, 450, 20);
    change();
    screen->child("other")->on(Ev::TouchEnd, "e", [&](const Event&) { ++ends; });
    ticks(1);
    stage->touchEnd(4, 450, 20);
    EXPECT_EQ(ends, 0);
}

TEST_F(Runtime, FastStrokeRollsOverThinLinesInPathOrder) {
    auto s = show("scene");
    std::vector<std::string> got;
    for (const char* n : {"line1", "line2", "line3"})
        s->child(n)->on(Ev::RollOver, "o", [&got, n](const Event&) { got.push_back(n); });
    stage->pointerMove(650, 100);
    stage->pointerMove(950, 100);  // one jump of 300 px over 4 px lines
    EXPECT_EQ(got, (std::vector<std::string>{"line1", "line2", "line3"}));
    got.clear();
    stage->pointerMove(650, 120);
    EXPECT_EQ(got, (std::vector<std::string>{"line3", "line2", "line1"}));
}

TEST_F(Runtime, DragFollowsThePointer) {
    auto s = show("scene");
    DisplayObject* o = s->child("other");
    stage->pointerMove(410, 10);
    o->startDrag();
    stage->pointerMove(510, 60);
    EXPECT_DOUBLE_EQ(o->x, 500);
    EXPECT_DOUBLE_EQ(o->y, 50);
    o->stopDrag();
    stage->pointerMove(0, 0);
    EXPECT_DOUBLE_EQ(o->x, 500);
}

TEST_F(Runtime, GestureModeTurnsADragIntoASwipeInsteadOfATap) {
    auto s = show("scene");
    std::vector<std::string> got;
    DisplayObject* u = s->child("under");
    u->on(Ev::Swipe, "s",
          [&](const Event& e) { got.push_back("swipe " + std::to_string(e.swipeX) + " " + std::to_string(e.swipeY)); });
    u->on(Ev::Release, "r", [&](const Event&) { got.push_back("release"); });
    struct Case {
        double dx, dy;
        const char* expect;
    } cases[] = {{-120, 0, "swipe -1 0"},
                 {100, -90, "swipe 1 -1"},
                 {-150, 30, "swipe -1 0"},
                 {0, -60, "swipe 0 -1"},
                 {10, 5, "release"}};
    for (auto c : cases) {
        got.clear();
        stage->pointerMove(100, 60);
        stage->pointerDown();
        stage->pointerMove(100 + c.dx, 60 + c.dy);
        stage->pointerUp();
        ASSERT_EQ(got.size(), 1u) << c.expect;
        EXPECT_EQ(got[0], c.expect);
    }
}

TEST_F(Runtime, TouchPointModeReportsEachPointWithIdAndLocalX) {
    auto s = show("scene");
    stage->setTouchMode(TouchMode::TouchPoint);
    std::vector<std::string> got;
    DisplayObject* other = s->child("other");  // at x 400
    other->on(Ev::TouchBegin, "b", [&](const Event& e) {
        got.push_back("begin " + std::to_string(e.touchId) + " " + formatNumber(e.local().x));
    });
    other->on(Ev::TouchEnd, "e", [&](const Event& e) { got.push_back("end " + std::to_string(e.touchId)); });
    for (const char* n : {"line1", "line2"})
        s->child(n)->on(Ev::TouchRollOver, "o",
                        [&got, n](const Event& e) { got.push_back(std::string(n) + " " + std::to_string(e.touchId)); });
    stage->touchBegin(5, 430, 10);
    stage->touchBegin(6, 600, 50);
    stage->touchMove(6, 850, 50);
    stage->touchEnd(5, 430, 10);
    EXPECT_EQ(got, (std::vector<std::string>{"begin 5 30", "line1 6", "line2 6", "end 5"}));
}

TEST_F(Runtime, ALiftedFingerPointsNowhereUntilSomethingMovesThePointer) {
    show("scene");
    EXPECT_FALSE(stage->fingerLifted());
    stage->touchBegin(1, 100, 100);
    stage->touchMove(1, 200, 100);
    EXPECT_FALSE(stage->fingerLifted()) << "a finger down points";
    stage->touchEnd(1, 200, 100);
    EXPECT_TRUE(stage->fingerLifted());
    EXPECT_EQ(stage->pointer().x, 200) << "the pointer stays where the finger lifted";
    stage->touchBegin(2, 300, 100);
    EXPECT_FALSE(stage->fingerLifted()) << "the next finger";
    stage->touchEnd(2, 300, 100);
    stage->pointerMove(320, 100);
    EXPECT_FALSE(stage->fingerLifted()) << "a mouse moved";
    stage->pointerDown();
    stage->pointerUp();
    EXPECT_FALSE(stage->fingerLifted()) << "a mouse never lifts";
}

TEST_F(Runtime, TouchOverBubblesFromEachNewInnermostObject) {
    auto s = show("scene");
    stage->setTouchMode(TouchMode::TouchPoint);
    std::vector<std::string> got;
    // The scene listens for "over", which makes everything inside it a place a point can land on.
    s->on(Ev::TouchOver, "over", [&](const Event& e) {
        DisplayObject* t = e.target;
        got.push_back((t->name.empty() ? t->parent()->name : t->name) + " " +
                      formatNumber(std::round(t->globalToLocal(e.stage).x)));
    });
    stage->touchBegin(3, 430, 10);  // on the box "other"
    stage->touchMove(3, 480, 10);   // still on it: nothing new
    stage->touchMove(3, 850, 10);   // over "cover", then nothing, then line1 and line2
    stage->touchEnd(3, 850, 10);
    EXPECT_EQ(got, (std::vector<std::string>{"other 30", "cover 0", "line1 0", "line2 0"}));
}

TEST_F(Runtime, KeysReachEveryStageHandler) {
    auto o = std::make_shared<DisplayObject>();
    std::vector<int> downs, ups;
    o->onKeyDown("d", [&](int k) { downs.push_back(k); });
    o->onKeyUp("u", [&](int k) { ups.push_back(k); });
    stage->keyDown(kKeyW);
    stage->keyUp(kKeyW);
    o->offKeyDown("d");
    stage->keyDown(kKeyX);
    EXPECT_EQ(downs, std::vector<int>{87});
    EXPECT_EQ(ups, std::vector<int>{87});
    EXPECT_EQ(stage->keyHandlerCount(), 1);
}

TEST_F(Runtime, OverlapUsesStageBoundsHiddenIncluded) {
    auto s = show("scene");
    DisplayObject* under = s->child("under");  // 0..200 x 0..100 (scaled 2)
    DisplayObject* other = s->child("other");  // 400..500
    EXPECT_FALSE(under->hitTestObject(*other));
    other->x = 150;
    other->visible = false;
    EXPECT_TRUE(under->hitTestObject(*other));
    Rect b = under->boundsIn(nullptr);
    EXPECT_DOUBLE_EQ(b.w, 200);
    EXPECT_DOUBLE_EQ(b.h, 100);
    under->setWidth(50);
    EXPECT_DOUBLE_EQ(under->scaleX, 0.5);
    EXPECT_DOUBLE_EQ(under->width(), 50);
}

TEST_F(Runtime, BackOutTweenOvershootsThenSettlesAndIsReplaced) {
    auto o = std::make_shared<DisplayObject>();
    stage->tween(o.get(), TweenProp::X, 250, 556, 8);
    EXPECT_DOUBLE_EQ(o->x, 250);
    double peak = 250;
    for (int i = 0; i < 7; ++i) {
        ticks(1);
        peak = std::max(peak, o->x);
    }
    EXPECT_GT(peak, 556) << "the curve overshoots the end";
    ticks(1);
    EXPECT_DOUBLE_EQ(o->x, 556);
    // A new tween of the same property restarts from its start.
    stage->tween(o.get(), TweenProp::X, 250, 556, 8);
    ticks(4);
    stage->tween(o.get(), TweenProp::X, 250, 556, 8);
    EXPECT_DOUBLE_EQ(o->x, 250);
    ticks(8);
    EXPECT_DOUBLE_EQ(o->x, 556);
    EXPECT_FALSE(stage->tweening(o.get(), TweenProp::X));
}

TEST_F(Runtime, AHoldStopsEverythingInsideButWhatItSparesAndLosesNoTime) {
    auto held = show("anim");
    auto spared = std::make_shared<DisplayObject>();
    held->addChild(spared);
    auto under = show("scene");
    int fired = 0, framesHeld = 0, framesSpared = 0;
    std::vector<int> keysHeld, keysSpared;
    held->startTimer(150, [&] { ++fired; });  // four frames and a half
    held->onFrame("f", [&] { ++framesHeld; });
    spared->onFrame("f", [&] { ++framesSpared; });
    held->onKeyDown("k", [&](int k) { keysHeld.push_back(k); });
    spared->onKeyDown("k", [&](int k) { keysSpared.push_back(k); });
    stage->tween(held.get(), TweenProp::X, 0, 100, 8);
    ticks(2);
    const int frame = held->currentFrame();
    const double x = held->x;
    stage->hold(held.get(), spared.get());
    EXPECT_TRUE(sound.paused);
    ticks(30);
    stage->keyDown(kKeyW);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(framesHeld, 2);
    EXPECT_EQ(framesSpared, 32);
    EXPECT_EQ(held->currentFrame(), frame);
    EXPECT_EQ(held->x, x);
    EXPECT_EQ(keysHeld, std::vector<int>{});
    EXPECT_EQ(keysSpared, std::vector<int>{kKeyW});
    stage->release();
    EXPECT_FALSE(sound.paused);
    ticks(2);
    EXPECT_EQ(fired, 0) << "two frames and a half were left of its period";
    ticks(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(held->currentFrame(), frame + 3);
    // A hold ends by itself when its part leaves the stage.
    stage->hold(under.get());
    stage->root().removeChild(under.get());
    ticks(1);
    EXPECT_FALSE(stage->holding());
    EXPECT_FALSE(sound.paused);
}

TEST_F(Runtime, AHeldPartTakesNoPointerAndActivateTapsWithoutIt) {
    auto s = show("scene");
    std::vector<std::string> log;
    for (const char* n : {"under", "cover"})
        s->child(n)->on(Ev::Release, "r", [&log, n](const Event&) { log.push_back(n); });
    s->child("cover")->on(Ev::Click, "c", [&log](const Event&) { log.push_back("click"); });
    stage->hold(s.get(), s->child("cover"));
    stage->pointerMove(50, 20);
    stage->pointerDown();
    stage->pointerUp();
    stage->pointerMove(520, 20);
    stage->pointerDown();
    stage->pointerUp();
    EXPECT_EQ(log, (std::vector<std::string>{"cover", "click"})) << "under is held; cover is spared";
    stage->release();
    log.clear();
    stage->pointerMove(0, 700);
    stage->activate(s->child("cover"));
    EXPECT_EQ(log, (std::vector<std::string>{"cover", "click"}));
    EXPECT_EQ(stage->pointer().y, 700) << "the pointer stays where it was";
}

TEST_F(Runtime, RegistrationsTakeBackWhatTheyHoldByNameOrAll) {
    auto a = show("anim");
    a->stop();
    const int frames0 = stage->frameHandlerCount(), keys0 = stage->keyHandlerCount(), timers0 = stage->timerCount();
    Registrations regs(*a);
    int ran = 0;
    regs.onFrame("tick", [&] { ran += 1; });
    regs.onFrame("tick", [&] { ran += 10; });  // the same name again replaces the handler, held once
    regs.onKeyDown("k", [](int) {});
    regs.onKeyUp("k", [](int) {});
    DisplayObject* kid = a->child("a");
    ASSERT_TRUE(kid);
    regs.on(kid, Ev::Press, "p", [](const Event&) {});
    regs.on(kid, Ev::Press, "p", [](const Event&) {});
    regs.on(nullptr, Ev::Press, "gone", [](const Event&) {});  // a missing child registers nothing
    regs.timer("t", 100, [] {});
    EXPECT_EQ(regs.names(), (std::vector<std::string>{"tick", "k", "k", "p", "t"}));
    ticks(1);
    EXPECT_EQ(ran, 10);
    EXPECT_EQ(stage->keyHandlerCount(), keys0 + 2);
    regs.remove("k");
    EXPECT_EQ(stage->keyHandlerCount(), keys0);
    EXPECT_TRUE(a->hasFrame("tick"));
    regs.clear();
    EXPECT_EQ(stage->frameHandlerCount(), frames0);
    EXPECT_EQ(stage->timerCount(), timers0);
    EXPECT_FALSE(kid->listens());
    EXPECT_TRUE(regs.names().empty());
    // An undo that registers again: the new registration stays, and is held.
    regs.adopt("again", [&] { regs.onFrame("later", [] {}); });
    regs.remove("again");
    EXPECT_TRUE(a->hasFrame("later"));
    EXPECT_EQ(regs.names(), std::vector<std::string>{"later"});
}

TEST_F(Runtime, RandomIsSeededAndInRange) {
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i) {
        double r = stage->random();
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1);
        first.push_back(r);
    }
    stage->seed(7);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(stage->random(), first[static_cast<size_t>(i)]);
}

TEST(Numbers, PrintInShortestExactForm) {
    struct Case {
        double v;
        const char* s;
    } cases[] = {
        {1, "1"},       {0.1 + 0.2, "0.30000000000000004"}, {-2.5, "-2.5"}, {0, "0"}, {-0.0, "0"}, {348.8, "348.8"},
        {1e21, "1e+21"}};
    for (auto c : cases) EXPECT_EQ(formatNumber(c.v), c.s);
}

// ---------------------------------------------------------------- asset checking

namespace {
struct TempLibrary {
    std::filesystem::path dir;
    explicit TempLibrary(const std::string& tag) {
        dir = std::filesystem::temp_directory_path() / ("gk_assets_" + tag + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "clips");
        std::filesystem::create_directories(dir / "art");
        write("library.json", R"({ "fonts": {}, "sounds": {} })");
        write("art/ok.svg",
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)");
    }
    ~TempLibrary() { std::filesystem::remove_all(dir); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
};
}  // namespace

TEST(AssetCheck, EachBrokenInputGivesOneClearLine) {
    struct Case {
        const char* tag;
        const char* file;
        const char* text;
        const char* expect;  // the one problem line must contain this
    } cases[] = {
        {"json", "clips/a.json", "{ \"symbols\": [ ", "clips/a.json: file: not valid JSON"},
        {"unknown", "clips/a.json",
         R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"symbol":"ghost","name":"g"}]}]}]})",
         "clips/a.json: symbol 's' child 'g': unknown symbol 'ghost'"},
        {"range", "clips/a.json",
         R"({"symbols":[{"name":"s","frames":3,"layers":[{"name":"l","items":[{"picture":"art/ok.svg","from":2,"to":5}]}]}]})",
         "frame range 2..5 is outside the timeline 1..3"},
        {"dup", "clips/a.json",
         R"({"symbols":[{"name":"s","frames":4,"layers":[{"name":"l","items":[{"picture":"art/ok.svg","name":"x","to":2},{"picture":"art/ok.svg","name":"x","from":2}]}]}]})",
         "two children named 'x' on frame 2"},
        {"missing", "clips/a.json",
         R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"picture":"art/none.svg","name":"p"}]}]}]})",
         "picture 'art/none.svg' is missing or unreadable"},
        {"svgtext", "art/t.svg", R"(<svg width="5" height="5"><text>hi</text></svg>)", "art/t.svg: "},
        {"label", "clips/a.json", R"({"symbols":[{"name":"s","frames":2,"labels":{"winlose":9}}]})",
         "symbol 's' label \"winlose\": frame outside 1..2"},
        {"types", "clips/a.json",
         R"({"symbols":[{"name":"s","placeholder":"yes","layers":[{"name":"l","items":[{"picture":"art/ok.svg","name":7}]}]}]})",
         "clips/a.json: symbol 's': malformed"},
        {"self", "clips/a.json", R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"symbol":"s"}]}]}]})",
         "symbol 's': contains itself"},
        // Numbers out of range are one line each, never a cast or a huge allocation.
        {"hugeframes", "clips/a.json",
         R"({"symbols":[{"name":"s","frames":1e9,"layers":[{"name":"l","items":[{"picture":"art/ok.svg","keys":[{"frame":1,"x":3}]}]}]}]})",
         "\"frames\" 1e+09 is outside 1..10000"},
        {"frames11e9", "clips/a.json", R"({"symbols":[{"name":"s","frames":11e9}]})", "\"frames\" 1.1e+10 is outside"},
        {"hugerange", "clips/a.json",
         R"({"symbols":[{"name":"s","frames":3,"layers":[{"name":"l","items":[{"picture":"art/ok.svg","from":1,"to":1e300}]}]}]})",
         "frame range 1..1e+300 is outside the timeline 1..3"},
        {"hugekey", "clips/a.json",
         R"({"symbols":[{"name":"s","frames":3,"layers":[{"name":"l","items":[{"picture":"art/ok.svg","keys":[{"frame":1e20,"x":3}]}]}]}]})",
         "key at frame 1e+20 is outside the item's frames 1..3"},
        {"hugelabel", "clips/a.json", R"({"symbols":[{"name":"s","frames":2,"labels":{"far":5000000000}}]})",
         "label \"far\": frame outside 1..2"},
        {"svgnan", "art/n.svg", R"(<svg width="nan" height="5"></svg>)", "needs a width and height in pixels"},
        {"svginf", "art/n.svg", R"(<svg width="5" height="inf"></svg>)", "needs a width and height in pixels"},
        {"svghuge", "art/n.svg", R"(<svg width="2.4e17" height="5"></svg>)", "larger than 8192 pixels a side"},
        // A panel's slices must leave it a middle.
        {"slicewide", "art/n.svg", R"(<svg width="50" height="50" data-slice="30"></svg>)",
         "data-slice needs one or four insets in pixels, at least 0, leaving a middle"},
        {"slicethree", "art/n.svg", R"(<svg width="50" height="50" data-slice="4 4 4"></svg>)", "data-slice needs"},
        {"slicenegative", "art/n.svg", R"(<svg width="50" height="50" data-slice="4 -1 4 4"></svg>)",
         "data-slice needs"},
        {"sliceword", "art/n.svg", R"(<svg width="50" height="50" data-slice="4 4 4 edge"></svg>)", "data-slice needs"},
        // A picture the renderer would need gigabytes for: the fuzzer's, a dashed
        // round-capped curve with one coordinate 1.7e28 off, then each other way.
        {"svgfar", "art/n.svg",
         R"(<svg width="240" height="160"><g stroke="#4A2C1A" stroke-width="4" stroke-linecap="round" )"
         R"(stroke-dasharray="8 8"><path d="M178 140 Q168 162 17111111111111111111111111118 168 Z"/></g></svg>)",
         "art/n.svg: symbol 's' layer 'l' item 1: the picture <path> has a point too far off the picture to draw"},
        {"svgwide", "art/n.svg",
         R"(<svg width="240" height="160"><line x1="0" y1="0" x2="9" y2="9" stroke="#000" stroke-width="1e12"/></svg>)",
         "<line> has a stroke too wide to draw"},
        {"svgfine", "art/n.svg",
         R"(<svg width="240" height="160"><line x1="0" y1="0" x2="240" y2="0" stroke="#000" )"
         R"(stroke-dasharray="0.0001"/></svg>)",
         "<line> has dashes too fine to draw"},
        {"svgtransform", "art/n.svg",
         R"x(<svg width="240" height="160"><g transform="translate(6 22) scale()"><circle r="6"/></g></svg>)x",
         "<circle> has a transform without the numbers it needs"},
        {"svgtwo", "art/n.svg", R"(<svg width="240" height="160"><svg width="1e-9" height="1e-9"/></svg>)",
         "has more than one <svg> element"},
    };
    for (auto& c : cases) {
        TempLibrary t(c.tag);
        t.write(c.file, c.text);
        if (std::string(c.tag) == "svgtext")
            t.write("clips/a.json",
                    R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"picture":"art/t.svg"}]}]}]})");
        if (std::string(c.file) == "art/n.svg")
            t.write("clips/a.json",
                    R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"picture":"art/n.svg"}]}]}]})");
        AssetLibrary lib;
        EXPECT_FALSE(lib.load(t.dir.string())) << c.tag;
        ASSERT_EQ(lib.problems().size(), 1u)
            << c.tag << ": " << (lib.problems().empty() ? "" : lib.problems()[0].line());
        EXPECT_NE(lib.problems()[0].line().find(c.expect), std::string::npos) << lib.problems()[0].line();
    }
}

// The elements the picture renderer cannot draw: whole names only, and the first
// of the list that a picture uses is the one named, wherever it stands.
TEST(AssetCheck, ElementsTheRendererCannotDrawAreNamed) {
    const std::string head = R"(<svg width="10" height="10">)";
    struct Case {
        const char* body;
        const char* uses;  // "" when the picture is fine
    } cases[] = {
        {"<rect width='1' height='1'/>", ""}, {"<text>hi</text>", "text"},
        {"<textPath/><images/><styles>", ""}, {"<style>x</style><text x='1'>hi</text>", "text"},
        {"<g><tspan\n/></g><mask/>", "mask"}, {"<foreignObject/>", "foreignObject"},
        {"<use\thref='#a'/>", "use"},         {"<clipPath id='c'/><filter/>", "clipPath"},
        {"<image/><pattern/>", "image"},
    };
    for (auto& c : cases) {
        SvgInfo info;
        const std::string err = inspectSvg(head + c.body + "</svg>", info);
        EXPECT_EQ(err, *c.uses ? std::string("uses <") + c.uses + ">, which the picture renderer cannot draw" : "")
            << c.body;
    }
}

// A library that leaves each picture's drawing cost to when it is drawn (the
// browser's) loads a picture too costly to draw without a problem, and the
// picture is refused with its message when drawn, whole or in bands.
TEST(AssetCheck, APictureCheckedForItsCostWhenDrawnIsRefusedThen) {
    TempLibrary t("costlater");
    t.write("art/far.svg", R"(<svg width="240" height="160"><path d="M1 1 L3e9 2" stroke="#000"/></svg>)");
    t.write("clips/a.json",
            R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"picture":"art/far.svg"}]}]}]})");
    AssetLibrary strict;
    EXPECT_FALSE(strict.load(t.dir.string()));
    ASSERT_EQ(strict.problems().size(), 1u);
    EXPECT_NE(strict.problems()[0].line().find("art/far.svg: symbol 's' layer 'l' item 1: the picture <path> has a "
                                               "point too far off the picture to draw"),
              std::string::npos)
        << strict.problems()[0].line();

    AssetLibrary later;
    later.setPictureCostLater(true);
    EXPECT_TRUE(later.load(t.dir.string())) << later.problems()[0].line();
    ASSERT_NE(later.svg("art/far.svg"), nullptr);
    EXPECT_EQ(later.svg("art/far.svg")->w, 240);
    for (auto [w, h] : {std::pair{240, 160}, std::pair{3000, 2000}}) {
        SDL_ClearError();
        EXPECT_EQ(rasterisePicture(later, "art/far.svg", w, h), nullptr) << w;
        EXPECT_NE(std::string(SDL_GetError()).find("too far off the picture to draw"), std::string::npos)
            << w << ": " << SDL_GetError();
    }
}

// A clip file that is no JSON, or a value of the wrong kind, is worded as the
// JSON parser words it, whole; a symbol with a value of the wrong kind is left
// out from that value on (what came before it in the symbol is still said).
TEST(AssetCheck, BrokenJsonAndWrongKindsAreWordedInFull) {
    struct Case {
        const char* clip;
        std::vector<std::string> lines;  // every problem line, in order
    } cases[] = {
        {"{ \"symbols\": [ ",
         {"clips/a.json: file: not valid JSON: [json.exception.parse_error.101] parse error at line 1, column 16: "
          "syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"}},
        {"{} x",
         {"clips/a.json: file: not valid JSON: [json.exception.parse_error.101] parse error at line 1, column 4: "
          "syntax error while parsing value - invalid literal; last read: '{} x'; expected end of input"}},
        {R"({"symbols":[{"name":"n","frames":1e999}]})",
         {"clips/a.json: file: not valid JSON: [json.exception.out_of_range.406] number overflow parsing '1e999'"}},
        {R"({"symbols":[{"name":"s","placeholder":"yes"},{"name":"t"}]})",
         {"clips/a.json: symbol 's': malformed: [json.exception.type_error.302] type must be boolean, but is string"}},
        {R"({"symbols":[{"name":"s","frames":2,"labels":{"far":9},"layers":[{"name":3,"items":[]}]}]})",
         {"clips/a.json: symbol 's' label \"far\": frame outside 1..2",
          "clips/a.json: symbol 's': malformed: [json.exception.type_error.302] type must be string, but is number"}},
        {R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"picture":"","name":"p"},)"
         R"({"symbol":"t","name":[1]},{"picture":"art/x.svg"}]}]}]})",
         {"clips/a.json: symbol 's' layer 'l' item 1 'p': \"picture\" must name an SVG file",
          "clips/a.json: symbol 's': malformed: [json.exception.type_error.302] type must be string, but is array"}},
        {R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"text":{"width":5,"height":5,"font":null}}]}]}]})",
         {"clips/a.json: symbol 's': malformed: [json.exception.type_error.302] type must be string, but is null"}},
        {R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"rect":{"width":5,"height":5,"fill":1}}]}]}]})",
         {"clips/a.json: symbol 's': malformed: [json.exception.type_error.302] type must be string, but is number"}},
        {R"({"symbols":[{"name":"s","frames":3,"layers":[{"name":"l","items":[{"symbol":"t","keys":[2,)"
         R"({"frame":2,"tween":{}}]}]}]},{"name":"t"}]})",
         {"clips/a.json: symbol 's' layer 'l' item 1: key at frame 0 is outside the item's frames 1..3",
          "clips/a.json: symbol 's': malformed: [json.exception.type_error.302] type must be boolean, but is object"}},
        {R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"symbol":"t","tween":"x","keys":[]}]}]}]})",
         {"clips/a.json: symbol 's': malformed: [json.exception.type_error.302] type must be boolean, but is string"}},
    };
    for (auto& c : cases) {
        AssetLibrary lib;
        lib.loadTexts(R"({ "fonts": {}, "sounds": {} })", {{"clips/a.json", c.clip}});
        std::vector<std::string> got;
        for (auto& p : lib.problems()) got.push_back(p.line());
        EXPECT_EQ(got, c.lines) << c.clip;
        // The malformed symbol is left out; the one after it is read.
        if (std::string(c.clip).find("\"placeholder\":\"yes\"") != std::string::npos) {
            EXPECT_EQ(lib.symbol("s"), nullptr);
            EXPECT_NE(lib.symbol("t"), nullptr);
        }
    }
    AssetLibrary lib;
    lib.loadTexts(R"({ "fonts": {} )", {});
    ASSERT_EQ(lib.problems().size(), 1u);
    EXPECT_EQ(lib.problems()[0].line(),
              "library.json: library: not valid JSON: [json.exception.parse_error.101] parse error at line 1, "
              "column 15: syntax error while parsing object - unexpected end of input; expected '}'");
}

// The raster refuses what the check refuses, at whatever size it is asked
// for: a line drawn as a few thousand dashes is drawn, the same line in
// dashes a sixteenth as long would hold millions of edges and is not.
TEST(PictureCost, TheRasterNeverAsksTheRendererForMoreThanItsBound) {
    auto zigzag = [](const char* dash) {
        std::string pts;
        for (int i = 0; i < 200; ++i) pts += std::to_string(i % 2 ? 230 : 10) + "," + std::to_string(i * 3 / 4) + " ";
        return std::string(R"(<svg width="240" height="160"><polyline fill="none" stroke="#000" stroke-width="4" )") +
               R"(stroke-linecap="round" stroke-linejoin="round" stroke-dasharray=")" + dash + R"(" points=")" + pts +
               R"("/></svg>)";
    };
    const std::string some = zigzag("8 8"), many = zigzag("0.5 0.5");
    EXPECT_EQ(pictureCostProblem(some, 4096, 4096), "");
    SDL_Surface* s = drawSvgText(some, 240, 160);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_FreeSurface(s);
    for (int side : {256, 4096}) {
        EXPECT_NE(pictureCostProblem(many, side, side).find("<polyline> would take the renderer"), std::string::npos);
        EXPECT_EQ(drawSvgText(many, side, side), nullptr);
        EXPECT_NE(std::string(SDL_GetError()).find("would take the renderer"), std::string::npos) << SDL_GetError();
    }
    // A far point is refused at a thumbnail's size as at the largest.
    const std::string far = R"(<svg width="24" height="16"><path d="M1 1 L3e9 2" stroke="#000"/></svg>)";
    EXPECT_NE(pictureCostProblem(far, 16, 16).find("too far off"), std::string::npos);
    // A file past a megabyte is not read as a picture.
    SvgInfo info;
    EXPECT_EQ(inspectSvg(R"(<svg width="10" height="10">)" + std::string(kMaxPictureBytes, ' ') + "</svg>", info),
              "the picture is larger than 1024 KB");
}

// Finding the symbols that contain themselves takes time in proportion to
// the library: a dense web of symbols that each hold the next two (billions
// of paths) and a chain of 20,000 finish at once, and only a real cycle is named.
namespace {
std::string le(uint32_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}
// A RIFF file around `body` ("WAVE" and its chunks), its size as it says.
std::string riff(const std::string& body) { return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body; }
// A WAV file's bytes: its format, the bytes of sound its header says and those it holds.
std::string wavFile(int channels, int rate, int bits, uint32_t says, uint32_t holds, int tag = 1) {
    const int frame = channels * bits / 8;
    std::string fmt = le(static_cast<uint32_t>(tag), 2) + le(static_cast<uint32_t>(channels), 2) +
                      le(static_cast<uint32_t>(rate), 4) + le(static_cast<uint32_t>(rate * frame), 4) +
                      le(static_cast<uint32_t>(frame), 2) + le(static_cast<uint32_t>(bits), 2);
    return riff("WAVEfmt " + le(16, 4) + fmt + "data" + le(says, 4) + std::string(holds, '\0'));
}
}  // namespace

TEST(AssetCheck, FontsAndSoundsMustBeWhatTheySayTheyAre) {
    struct Case {
        const char* tag;
        std::string bytes;  // the file's content
        bool font;
        const char* expect;  // "" for a file that passes
    } cases[] = {
        {"emptyfont", "", true, "is not a TrueType or OpenType font"},
        {"garbagefont", "hello, I am not a font", true, "is not a TrueType or OpenType font"},
        {"ttf", std::string("\0\1\0\0rest", 8), true, ""},
        {"emptywav", "", false, "is not a WAV or Ogg Vorbis sound"},
        {"garbagewav", "RIFF....AVI LIST", false, "is not a WAV or Ogg Vorbis sound"},
        {"wav", wavFile(1, 22050, 16, 2000, 2000), false, ""},
        {"wavstereofloat", wavFile(2, 44100, 32, 800, 800, 3), false, ""},
        // A WAV whose header the mixer cannot play, or that would stop the game (no channels).
        {"wavheaderonly", riff("WAVE"), false, "is a WAV with no format chunk"},
        {"wavshortformat", riff("WAVEfmt " + le(8, 4) + std::string(8, '\1')), false,
         "is a WAV with a broken format chunk"},
        {"wavriffcut", "RIFF....WAVEfmt ", false,
         "is a WAV cut short: its header says 774778422 bytes and the file holds 16"},
        {"wavnochannels", wavFile(0, 22050, 16, 2000, 2000), false, "is a WAV with 0 channels"},
        {"wavnorate", wavFile(1, 0, 16, 2000, 2000), false, "is a WAV at 0 samples a second"},
        {"wav12bits", wavFile(1, 22050, 12, 2000, 2000), false, "is a WAV in a format the mixer cannot play"},
        {"wavcompressed", wavFile(1, 22050, 16, 2000, 2000, 2), false, "is a WAV in a format the mixer cannot play"},
        {"wavcut", wavFile(1, 22050, 16, 44100, 16), false,
         "is a WAV cut short: it says 44100 bytes of sound and holds 16"},
        {"wavsilent", wavFile(1, 22050, 16, 0, 0), false, "is a WAV that holds no sound"},
        // Bytes after the end the header gives are no part of the sound.
        {"wavtrailing", wavFile(1, 22050, 16, 8, 8) + "WAVEfmt \x10", false, ""},
        // The fuzzer's file: a header that says more than the file holds, which the mixer read past.
        {"wavriffsays",
         [] {
             std::string w = wavFile(1, 22050, 16, 8, 8);
             w[5] = 8;  // the RIFF size: 2048 more than it is
             return w;
         }(),
         false, "is a WAV cut short: its header says"},
        {"wavnodata", riff(wavFile(1, 22050, 16, 2000, 2000).substr(8, 28)), false, "is a WAV that holds no sound"},
        {"ogg", "OggS....", false, ""},
    };
    for (auto& c : cases) {
        TempLibrary t(c.tag);
        t.write("art/file", c.bytes);
        t.write("library.json", c.font ? R"({ "fonts": {"main": "art/file"}, "sounds": {} })"
                                       : R"({ "fonts": {}, "sounds": {"chop_sound": "art/file"} })");
        AssetLibrary lib;
        lib.load(t.dir.string());
        if (!*c.expect) {
            EXPECT_TRUE(lib.problems().empty()) << c.tag << ": " << lib.problems()[0].line();
            continue;
        }
        ASSERT_EQ(lib.problems().size(), 1u) << c.tag;
        EXPECT_NE(lib.problems()[0].line().find(std::string("file 'art/file' ") + c.expect), std::string::npos)
            << lib.problems()[0].line();
    }
}

// The check opens each font and decodes each sound once, as the game will:
// a file whose first bytes are right but whose rest is cut or broken is one
// line of the check, not a blank label or a silent screen later.
TEST(AssetCheck, TheCheckOpensEveryFontAndDecodesEverySound) {
    auto game = [](const std::string& rel) {
        std::ifstream in(std::string(GK_GAME_ASSETS) + "/" + rel, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string font = game("fonts/Loma.ttf"), track = game("sounds/title.ogg"), effect = game("sounds/chop.wav");
    ASSERT_GT(font.size(), 60000u);
    // The font with 16 units to its em: each character many screens high (the
    // fuzzer's font that took gigabytes to draw).
    std::string huge = font;
    auto be = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(huge[at + static_cast<size_t>(i)]);
        return v;
    };
    for (uint32_t i = 0, tables = be(4, 2); i < tables; ++i)
        if (huge.compare(12 + 16 * i, 4, "head") == 0) {
            const size_t unitsPerEm = be(12 + 16 * i + 8, 4) + 18;
            huge[unitsPerEm] = 0;
            huge[unitsPerEm + 1] = 16;
        }
    ASSERT_GT(track.size(), 10000u);
    struct Case {
        const char* what;
        bool isFont;
        std::string bytes;
        const char* expect;  // "" for a file that passes
    } cases[] = {
        {"the game's font", true, font, ""},
        {"a font cut to 2000 bytes", true, font.substr(0, 2000), "cannot be opened"},
        {"a font cut to 50000 bytes (it opens)", true, font.substr(0, 50000), "draws nothing for U+"},
        {"a font whose characters are huge", true, huge, "has lines 6510 px high at 32 px"},
        {"the game's track", false, track, ""},
        {"the game's effect", false, effect, ""},
        {"an Ogg cut to 3000 bytes", false, track.substr(0, 3000), "cannot be decoded"},
        {"Ogg pages with no sound in them", false, std::string("OggS") + std::string(4000, '\0'), "cannot be decoded"},
    };
    for (auto& c : cases) {
        TempLibrary t("media");
        t.write("art/file", c.bytes);
        t.write("library.json", c.isFont ? R"({ "fonts": {"main": "art/file"}, "sounds": {} })"
                                         : R"({ "fonts": {}, "sounds": {"chop_sound": "art/file"} })");
        AssetLibrary lib;
        EXPECT_TRUE(lib.load(t.dir.string())) << c.what << ": the first bytes pass";
        checkFontsAndSounds(lib);
        if (!*c.expect) {
            EXPECT_TRUE(lib.problems().empty()) << c.what << ": " << lib.problems()[0].line();
            continue;
        }
        ASSERT_EQ(lib.problems().size(), 1u) << c.what;
        EXPECT_NE(lib.problems()[0].line().find(std::string("file 'art/file' ") + c.expect), std::string::npos)
            << c.what << ": " << lib.problems()[0].line();
    }
}

TEST(AssetCheck, SelfContainmentCheckIsLinear) {
    TempLibrary t("web");
    std::string web = R"({"symbols":[)";
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        web += std::string(i ? "," : "") + R"({"name":"w)" + std::to_string(i) + R"(","layers":[{"name":"l","items":[)";
        if (i + 1 < n) web += R"({"symbol":"w)" + std::to_string(i + 1) + R"("})";
        if (i + 2 < n) web += R"(,{"symbol":"w)" + std::to_string(i + 2) + R"("})";
        web += "]}]}";
    }
    const int chain = 20000;
    for (int i = 0; i < chain; ++i)
        web += R"(,{"name":"c)" + std::to_string(i) + R"(","layers":[{"name":"l","items":[{"symbol":"c)" +
               std::to_string(i + 1 == chain ? 0 : i + 1) + R"("}]}]})";
    web += "]}";
    t.write("clips/a.json", web);
    AssetLibrary lib;
    EXPECT_FALSE(lib.load(t.dir.string()));
    ASSERT_EQ(lib.problems().size(), size_t(chain)) << "every symbol of the closed chain, none of the web";
    for (auto& p : lib.problems()) {
        EXPECT_NE(p.line().find("contains itself"), std::string::npos) << p.line();
        EXPECT_EQ(p.line().find("'w"), std::string::npos) << p.line();
    }
}

TEST(AssetCheck, CodeBoundClassesNeedTheirSymbolsAndParentsTheirCallbacks) {
    TempLibrary t("classes");
    t.write("clips/a.json", R"({"symbols":[
        {"name":"ctl"},
        {"name":"good","layers":[{"name":"l","items":[{"symbol":"ctl","name":"c"}]}]},
        {"name":"bad","layers":[{"name":"l","items":[{"symbol":"ctl","name":"c"}]}]}]})");
    struct Good : Clip {
        Good() {
            method("goNext", [] {});
        }
    };
    struct Bad : Clip {};
    ClassRegistry reg;
    reg.add<Clip>("ctl", {"goNext"});
    reg.add<Good>("good");
    reg.add<Bad>("bad");
    reg.add<Clip>("lonely");
    AssetLibrary lib;
    ASSERT_TRUE(lib.load(t.dir.string()));
    checkClasses(lib, reg, lib);
    std::vector<std::string> lines;
    for (auto& p : lib.problems()) lines.push_back(p.line());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "library: class 'lonely': has no symbol of its name",
                         "clips/a.json: symbol 'bad' child 'c': 'ctl' calls goNext, which 'bad' does not answer"}));
}

TEST(AssetCheck, ChildrenTheCodeNamesMustStandOnTheirFrame) {
    TempLibrary t("named");
    t.write("clips/a.json", R"({"symbols":[
        {"name":"pot","frames":2,"labels":{"rest":1},"layers":[{"name":"l","items":[
            {"hit":{"width":4,"height":4},"name":"rim"}]}]},
        {"name":"kitchen","frames":3,"labels":{"shut":3},"layers":[{"name":"l","items":[
            {"symbol":"pot","name":"pan","from":1,"to":2},
            {"picture":"art/ok.svg","name":"lid","from":3,"to":3}]}]}]})");
    ClassInfo kitchen{"kitchen", [] { return std::make_shared<Clip>(); }, {}, {}};
    // All there: a child, a child's child, a picture, a label, a class.
    kitchen.children = {{1, "pan", "", "", ""},
                        {2, "pan.rim", "", "", ""},
                        {3, "lid", "", "", ""},
                        {1, "pan", "rest", "", ""},
                        {2, "pan", "", "pot", ""}};
    // Not on that frame, not at all, not in the child, in a child with no children.
    kitchen.children.insert(
        kitchen.children.end(),
        {{3, "pan", "", "", ""}, {1, "spoon", "", "", ""}, {2, "pan.handle", "", "", ""}, {3, "lid.knob", "", "", ""}});
    // A label the child's clip lacks, a label of a picture, a child of another class.
    kitchen.children.insert(kitchen.children.end(),
                            {{2, "pan", "boil", "", ""}, {3, "lid", "rest", "", ""}, {1, "pan", "", "wok", ""}});
    // On the frame of a label: there, not there, and a label the symbol lacks.
    kitchen.children.insert(kitchen.children.end(), {{.path = "lid", .frameLabel = "shut"},
                                                     {.path = "pan", .frameLabel = "shut"},
                                                     {.path = "lid", .frameLabel = "open"}});
    kitchen.labels = {"boil"};  // a label of its own its code needs
    ClassRegistry reg;
    reg.add(kitchen);
    AssetLibrary lib;
    ASSERT_TRUE(lib.load(t.dir.string()));
    checkClasses(lib, reg, lib);
    std::vector<std::string> lines;
    for (auto& p : lib.problems()) lines.push_back(p.line());
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            "clips/a.json: symbol 'kitchen': has no label 'boil', which its code needs",
            "clips/a.json: symbol 'kitchen': has no label 'open', which its code needs",
            "clips/a.json: symbol 'kitchen' frame 3: names child 'pan', which that frame does not have",
            "clips/a.json: symbol 'kitchen' frame 1: names child 'spoon', which that frame does not have",
            "clips/a.json: symbol 'kitchen' frame 2: names child 'pan.handle': 'pot' has no child 'handle'",
            "clips/a.json: symbol 'kitchen' frame 3: names child 'lid.knob': 'lid' is no clip with children",
            "clips/a.json: symbol 'kitchen' frame 2: sends child 'pan' to label 'boil', which 'pot' does not have",
            "clips/a.json: symbol 'kitchen' frame 3: sends child 'lid' to label 'rest', which 'art/ok.svg' does "
            "not have",
            "clips/a.json: symbol 'kitchen' frame 1: names child 'pan' as a 'wok', but that frame places a 'pot'",
            "clips/a.json: symbol 'kitchen' frame 3: names child 'pan', which that frame does not have"}));
}

// ---------------------------------------------------------------- script runner

namespace {
GameHooks fixtureHooks() {
    GameHooks h;
    h.start = [](Stage& s) -> std::shared_ptr<Clip> {
        auto r = s.create("fixture_root");
        s.root().addChild(r);
        r->entered = true;
        return r;
    };
    h.open = [](Clip& root, const std::string& name) {
        auto* mc = root.child("mc");
        mc->removeChildren();
        if (auto c = root.stage().create(name)) mc->addChild(c);
    };
    h.screen = [](Clip& root) -> Clip* {
        auto* mc = root.child("mc");
        return mc && !mc->children().empty() ? dynamic_cast<Clip*>(mc->children().front().get()) : nullptr;
    };
    return h;
}
}  // namespace

TEST_F(Runtime, ScriptPrintsAndErrors) {
    std::ostringstream out;
    ScriptRunner run(lib, reg, fixtureHooks(), out);
    std::istringstream script(
        "# a comment\n"
        "start anim\n"
        "print screen\n"
        "wait 50\n"
        "print screen\n"
        "moveto k\n"
        "print pointer\n"
        "print child a visible\n"
        "print child a bounds\n"
        "print handlers\n"
        "bogus 1\n"
        "print screen\n");
    testing::internal::CaptureStderr();
    int code = run.run(script);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("line 11"), std::string::npos) << err;
    EXPECT_EQ(out.str(),
              "screen anim 1\n"
              "screen anim 2\n"
              "pointer 60 25\n"
              "a.visible true\n"
              "a.bounds 0 0 100 50\n"
              "handlers frame=0 timers=0 keys=0\n");
}

TEST_F(Runtime, TriangleDrawsAtHalfOpacityInTheClipsCoordinates) {
    auto c = std::make_shared<Clip>();
    c->x = 100;
    c->y = 100;
    c->fillTriangle({0, 0}, {200, 0}, {0, 200}, {255, 255, 255, 128});
    stage->root().addChild(c);
    EXPECT_DOUBLE_EQ(c->boundsIn(nullptr).x, 100);
    EXPECT_DOUBLE_EQ(c->width(), 200);
    auto file = (std::filesystem::temp_directory_path() / ("gk_tri_" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_EQ(saveScreenshot(stage->root(), lib, file), "");
    SDL_Surface* s = IMG_Load(file.c_str());
    std::filesystem::remove(file);
    ASSERT_TRUE(s);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    auto pixel = [&](int x, int y) {
        const Uint8* p = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto inside = pixel(130, 130), outside = pixel(290, 290);
    SDL_FreeSurface(rgba);
    // White at half opacity over the dark backdrop lands half way between them.
    EXPECT_NEAR(inside[0], (255 + outside[0]) / 2, 3);
    EXPECT_NEAR(inside[1], (255 + outside[1]) / 2, 3);
    EXPECT_LT(outside[0], 40);
}

TEST(AssetCheck, LibraryMayListItsClipFiles) {
    TempLibrary t("index");
    t.write("library.json", R"({ "clips": ["clips/b.json"], "fonts": {}, "sounds": {} })");
    t.write("clips/a.json", R"({"symbols":[{"name":"only_in_a"}]})");
    t.write("clips/b.json", R"({"symbols":[{"name":"only_in_b"}]})");
    AssetLibrary lib;
    ASSERT_TRUE(lib.load(t.dir.string()));
    EXPECT_TRUE(lib.symbol("only_in_b"));
    EXPECT_FALSE(lib.symbol("only_in_a")) << "a listed library loads just its list";
    t.write("library.json", R"({ "clips": ["clips/missing.json"] })");
    EXPECT_FALSE(lib.load(t.dir.string()));
    ASSERT_EQ(lib.problems().size(), 1u);
    EXPECT_EQ(lib.problems()[0].line(), "clips/missing.json: file: missing or unreadable");
}

// Whatever kind of file the library names, a path out of the asset folder is
// refused with one line and never opened (a clip file outside it that parses
// would otherwise load). OUT stands for a folder beside the library.
TEST(AssetCheck, NoFileTheLibraryNamesLeavesItsFolder) {
    struct Case {
        const char* kind;
        const char* library;
        const char* clip;  // "" for none
        const char* expect;
    } cases[] = {
        {"clip", R"({ "clips": ["../OUT/a.json"], "fonts": {}, "sounds": {} })", "",
         "library.json: clips: clip file '../OUT/a.json' must stay inside the asset folder"},
        {"clip", R"({ "clips": ["clips/../../OUT/a.json"], "fonts": {}, "sounds": {} })", "",
         "clip file 'clips/../../OUT/a.json' must stay inside the asset folder"},
        {"clip", R"({ "clips": ["/OUT/a.json"], "fonts": {}, "sounds": {} })", "", "must stay inside the asset folder"},
        {"font", R"({ "fonts": {"main": "../OUT/a.json"}, "sounds": {} })", "",
         "library.json: fonts 'main': path must stay inside the asset folder"},
        {"sound", R"({ "fonts": {}, "sounds": {"chop_sound": "/OUT/a.json"} })", "",
         "library.json: sounds 'chop_sound': path must stay inside the asset folder"},
        {"picture", R"({ "fonts": {}, "sounds": {} })",
         R"({"symbols":[{"name":"s","layers":[{"name":"l","items":[{"picture":"../OUT/p.svg"}]}]}]})",
         "picture path '../OUT/p.svg' must stay inside the asset folder"},
    };
    for (auto& c : cases) {
        TempLibrary t(std::string("escape_") + c.kind);
        const std::string out = "gk_outside_" + std::to_string(::getpid());
        const auto outside = t.dir.parent_path() / out;
        std::filesystem::create_directories(outside);
        std::ofstream(outside / "a.json") << R"({"symbols":[{"name":"from_outside"}]})";
        std::ofstream(outside / "p.svg") << R"(<svg width="4" height="4"></svg>)";
        auto placed = [&](std::string text) {
            // "/OUT" is the folder's whole path, "../OUT" the way up to it.
            for (auto at = text.find("/OUT"); at != std::string::npos; at = text.find("/OUT"))
                text.replace(at, 4, at >= 2 && text.compare(at - 2, 2, "..") == 0 ? "/" + out : outside.string());
            return text;
        };
        t.write("library.json", placed(c.library));
        if (*c.clip) t.write("clips/a.json", placed(c.clip));
        AssetLibrary lib;
        EXPECT_FALSE(lib.load(t.dir.string())) << c.kind;
        EXPECT_FALSE(lib.symbol("from_outside")) << c.kind << ": a clip file outside the folder was loaded";
        const std::string expect = placed(c.expect);
        bool found = false;
        for (auto& p : lib.problems()) found = found || p.line().find(expect) != std::string::npos;
        EXPECT_TRUE(found) << c.kind << ": no line '" << expect << "' in "
                           << (lib.problems().empty() ? "(none)" : lib.problems()[0].line());
        std::filesystem::remove_all(outside);
    }
}
