// Input routing: the pointer (roll-over along its path, press, release,
// drag, swipe), touch points in both modes and keys, to the handlers of the
// objects they reach.
#include <algorithm>
#include <cmath>

#include "hit_test.hpp"
#include "stage.hpp"

namespace gk {

namespace {
// A drag of at least this many stage pixels along an axis makes a swipe.
constexpr double kSwipeDistance = 40;

int swipeDir(double d, double other) {
    if (std::fabs(d) < kSwipeDistance || std::fabs(d) < 0.5 * std::fabs(other)) return 0;
    return d < 0 ? -1 : 1;
}
}  // namespace

// The player cannot go on holding anything through a trip away: every key
// down is let up, every finger lifts where it is, and a press ends with no
// release and no click (what was dragged is let go where it stands).
void Stage::letGoOfInput() {
    for (int k : std::vector<int>(keysDown_.begin(), keysDown_.end())) keyUp(k);
    std::vector<int> ids;
    bool primary = false;
    for (auto& [id, t] : touches_) {
        ids.push_back(id);
        primary = primary || t.primary;
    }
    for (int id : ids) liftTouch(id);
    if (primary) {
        fingerLifted_ = true;
        for (size_t i = 0; i < fingerWatchers_.size(); ++i) fingerWatchers_[i]();
    }
    if (!pointerDown_) return;
    pointerDown_ = false;
    if (auto dragged = drag_) bubble(Ev::Release, dragged.get(), dragged->localToGlobal({0, 0}));
    pressEnded(pressTarget_);
    pressTarget_.reset();
}

std::vector<ObjPtr> Stage::chainOf(DisplayObject* target) const {
    std::vector<ObjPtr> chain;
    for (DisplayObject* o = target; o; o = o->parent()) chain.push_back(o->shared_from_this());
    return chain;
}

void Stage::bubble(Ev ev, DisplayObject* target, Vec2 p, int touchId, int sx, int sy) {
    if (!target) return;
    auto chain = chainOf(target);
    Event e;
    e.type = ev;
    e.stage = p;
    e.touchId = touchId;
    e.swipeX = sx;
    e.swipeY = sy;
    e.target = target;
    // A handler may take objects of the chain off the stage (a screen change):
    // what has left the stage hears no more of this event.
    for (auto& o : chain)
        if (o->listensFor(ev) && o->onStage() && !held(o.get())) {
            ++dispatched_;
            o->dispatch(e);
        }
}

void Stage::updateHover(std::vector<ObjPtr>& chain, Vec2 p, Ev over, Ev out, int touchId) {
    DisplayObject* target = hitTest(p);
    {
        // Still over the same objects (most samples of a move): nothing rolls over or out.
        size_t i = 0;
        const DisplayObject* o = target;
        while (o && i < chain.size() && chain[i].get() == o) o = o->parent(), ++i;
        if (!o && i == chain.size()) return;
    }
    auto next = chainOf(target);
    auto contains = [](const std::vector<ObjPtr>& v, const DisplayObject* o) {
        return std::any_of(v.begin(), v.end(), [&](const ObjPtr& q) { return q.get() == o; });
    };
    auto old = chain;
    chain = next;
    Event e;
    e.stage = p;
    e.touchId = touchId;
    e.target = next.empty() ? nullptr : next.front().get();
    for (auto& o : old)  // deepest first
        if (!contains(next, o.get()) && o->listensFor(out) && o->onStage() && !held(o.get())) {
            e.type = out;
            ++dispatched_;
            o->dispatch(e);
        }
    for (auto it = next.rbegin(); it != next.rend(); ++it) {  // outermost first
        if (contains(old, it->get()) || !(*it)->onStage() || held(it->get())) continue;
        if ((*it)->listensFor(over)) {
            e.type = over;
            ++dispatched_;
            (*it)->dispatch(e);
        }
    }
    // A touch point that moves onto a new innermost object reports "over"
    // there, and the report bubbles to every ancestor that listens.
    if (over == Ev::TouchRollOver && !next.empty() && (old.empty() || old.front() != next.front())) {
        e.type = Ev::TouchOver;
        for (auto& o : next)
            if (o->listensFor(Ev::TouchOver) && !held(o.get())) {
                ++dispatched_;
                o->dispatch(e);
            }
    }
}

void Stage::samplePointerPath(Vec2 to, const std::function<void(Vec2)>& at) {
    Vec2 from = pointer_;
    int steps = pathSteps(from, to);
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        at({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
}

void Stage::pointerAt(Vec2 p) {
    pointer_ = p;
    if (drag_ && drag_->parent() && !held(drag_.get())) {
        Vec2 local = drag_->parent()->globalToLocal(p);
        drag_->x = local.x + dragOffset_.x;
        drag_->y = local.y + dragOffset_.y;
    }
    updateHover(hover_, p, Ev::RollOver, Ev::RollOut, 0);
    for (auto& w : pointerWatchers_) w(p);
}

void Stage::pointerMove(double x, double y) {
    if (away_) return;  // away, no input reaches the game
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!fingerDriving_) fingerLifted_ = false;

    // Between the samples where what lies under the pointer changes, a sample
    // only moves the pointer: those are skipped while nothing drags along
    // (no drag, no mouse touch point). Every sample where the object under it
    // changes, the one after any event, and the last are played in full, so
    // the events, their order and positions are those of every sample played.
    const Vec2 from = pointer_, to{x, y};
    const PathSamples path{from, to, pathSteps(from, to)};
    auto skippable = [&] {
        return skipSamples_ && !drag_ &&
               !(touchMode_ == TouchMode::TouchPoint && pointerDown_ && touches_.count(0) && !touches_[0].primary);
    };
    if (path.steps > 2 && skippable()) {
        std::vector<HitCandidate> hits;
        int i = 1;
        while (i <= path.steps) {
            const uint64_t before = dispatched_;
            pointerAt(path.at(i));
            if (i == path.steps) return;
            if (dispatched_ != before || !skippable()) {
                ++i;  // a handler ran: the next sample is played in full too
                continue;
            }
            hits.clear();
            collectHits(root_.get(), Matrix{}, false, hits);
            for (auto& c : hits) sampleRange(c, path);
            auto hitAt = [&](int k) -> DisplayObject* {
                for (auto& c : hits)
                    if (k >= c.first && k <= c.last) return c.obj;
                return nullptr;
            };
            DisplayObject* under = hover_.empty() ? nullptr : hover_.front().get();
            // The next sample where something else is under the pointer.
            int k = i;
            for (;;) {
                int next = path.steps;
                for (auto& c : hits) {
                    if (c.first > k && c.first < next) next = c.first;
                    if (c.last + 1 > k && c.last + 1 < next && c.first <= c.last) next = c.last + 1;
                }
                k = next;
                if (k >= path.steps || hitAt(k) != under) break;
            }
            i = k;
        }
        return;
    }
    samplePointerPath({x, y}, [&](Vec2 p) {
        bool mouseTouch =
            touchMode_ == TouchMode::TouchPoint && pointerDown_ && touches_.count(0) && !touches_[0].primary;
        pointerAt(p);
        if (mouseTouch) {
            touches_[0].at = p;
            updateHover(touches_[0].hover, p, Ev::TouchRollOver, Ev::TouchRollOut, 0);
            bubble(Ev::TouchMove, hitTest(p), p, 0);
        }
    });
}

void Stage::sceneChanged() {
    ++scene_;
    sceneUndrawn_ = true;
    if (tapDispatch_) tapChangedScene_ = true;
}

bool Stage::pressesSettling(Vec2 at) const {
    return sceneUndrawn_ ||
           (clock_ < settleUntil_ && std::hypot(at.x - settleAt_.x, at.y - settleAt_.y) <= kDoubleTapReach);
}

void Stage::settleFromHere() {
    settleUntil_ = clock_ + int64_t{kDoubleTapMs} * kClockPerMs;
    settleAt_ = pointer_;
}

// After the handlers of a press or release: a tap that changed the screen
// makes the new one wait out a double tap's gap from the release.
void Stage::tapEnded() {
    if (--tapDispatch_ > 0 || !tapChangedScene_) return;
    tapChangedScene_ = false;
    if (pointerDown_)
        settleAtRelease_ = true;  // changed by the press: the gap runs from its release
    else
        settleFromHere();
}

void Stage::pointerDown() {
    if (away_) return;  // away, no input reaches the game
    if (pointerDown_) return;
    const bool mouse = !fingerDriving_;
    if (mouse) fingerLifted_ = false;
    pointerDown_ = true;
    pressAt_ = pointer_;
    if (pressesSettling(pointer_)) {
        // The new screen is not ready for a tap: this press, and its release, reach nothing.
        pressScene_ = -1;
        pressTarget_.reset();
        return;
    }
    pressScene_ = scene_;
    DisplayObject* t = hitTest(pointer_);
    pressTarget_ = t ? t->shared_from_this() : nullptr;
    if (auto keep = pressTarget_)
        for (auto& w : pressWatchers_) w(keep.get(), true);
    ++tapDispatch_;
    bubble(Ev::Press, t, pointer_);
    tapEnded();
    if (pressScene_ != scene_) return;  // the press changed the screen
    if (pressTarget_ && !pressTarget_->onStage()) return;
    if (mouse && touchMode_ == TouchMode::TouchPoint && !touches_.count(0)) {
        DisplayObject* b = hitTest(pointer_);
        touches_[0] = {pointer_, {}, false, b ? b->shared_from_this() : nullptr, scene_};
        bubble(Ev::TouchBegin, b, pointer_, 0);
        updateHover(touches_[0].hover, pointer_, Ev::TouchRollOver, Ev::TouchRollOut, 0);
    }
}

void Stage::pointerUp() {
    if (away_) return;  // away, no input reaches the game
    if (!pointerDown_) return;
    pointerDown_ = false;
    // A press that began on another screen (or while the screen settled), or
    // whose object left the stage before the release, keeps its release: the
    // new screen never hears half a tap.
    const bool pressLeft = pressScene_ != scene_ || (pressTarget_ && !pressTarget_->onStage());
    pressScene_ = -1;
    if (settleAtRelease_) {
        settleAtRelease_ = false;
        settleFromHere();
    }
    auto pressChain = chainOf(pressTarget_.get());
    pressEnded(pressTarget_);
    pressTarget_.reset();
    if (touches_.count(0) && !touches_[0].primary) {
        auto begun = touches_[0].begun;
        auto hover = touches_[0].hover;
        const bool sameScene = touches_[0].scene == scene_;
        touches_.erase(0);
        if (sameScene && (!begun || begun->onStage())) bubble(Ev::TouchEnd, hitTest(pointer_), pointer_, 0);
        for (auto& o : hover)
            if (o->listensFor(Ev::TouchRollOut) && o->onStage() && !held(o.get())) {
                Event e;
                e.type = Ev::TouchRollOut;
                e.stage = pointer_;
                o->dispatch(e);
            }
    }
    if (pressLeft) return;
    ++tapDispatch_;
    releaseTap(pressChain);
    tapEnded();
}

void Stage::releaseTap(const std::vector<ObjPtr>& pressChain) {
    // In gesture mode a drag over an object that takes swipes is a swipe, not a tap.
    if (touchMode_ == TouchMode::Gesture && !pressChain.empty()) {
        double dx = pointer_.x - pressAt_.x, dy = pointer_.y - pressAt_.y;
        int sx = swipeDir(dx, dy), sy = swipeDir(dy, dx);
        bool takesSwipe =
            std::any_of(pressChain.begin(), pressChain.end(), [](const ObjPtr& o) { return o->listensFor(Ev::Swipe); });
        if ((sx || sy) && takesSwipe) {
            bubble(Ev::Swipe, pressChain.front().get(), pressAt_, 0, sx, sy);
            return;
        }
    }
    // Both chains are held before any handler runs: a release handler may free
    // the object under the pointer.
    auto releaseChain = chainOf(hitTest(pointer_));
    DisplayObject* t = releaseChain.empty() ? nullptr : releaseChain.front().get();
    bubble(Ev::Release, t, pointer_);
    if (!t || pressChain.empty()) return;
    Event e;
    e.type = Ev::Click;
    e.stage = pointer_;
    e.target = t;
    for (auto& o : releaseChain) {
        bool pressed =
            std::any_of(pressChain.begin(), pressChain.end(), [&](const ObjPtr& q) { return q.get() == o.get(); });
        if (pressed && o->listensFor(Ev::Click) && o->onStage() && !held(o.get())) o->dispatch(e);
    }
}

void Stage::pressEnded(const ObjPtr& target) {
    if (!target) return;
    for (auto& w : pressWatchers_) w(target.get(), false);
}

void Stage::activate(DisplayObject* obj) {
    if (away_ || !obj || !obj->onStage() || held(obj)) return;
    auto keep = obj->shared_from_this();
    const Rect b = obj->boundsIn(nullptr);
    const Vec2 at{b.x + b.w / 2, b.y + b.h / 2};
    for (auto& w : pressWatchers_) w(obj, true);
    bubble(Ev::Press, obj, at);
    // A press or a release that changed the screen ends the tap there.
    if (obj->onStage()) bubble(Ev::Release, obj, at);
    if (obj->onStage()) bubble(Ev::Click, obj, at);
    pressEnded(keep);
}

void Stage::swipe(int dx, int dy) {
    if (away_) return;  // away, no input reaches the game
    bubble(Ev::Swipe, hitTest(pointer_), pointer_, 0, (dx > 0) - (dx < 0), (dy > 0) - (dy < 0));
}

void Stage::touchBegin(int id, double x, double y) {
    if (away_) return;  // away, no input reaches the game
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (touches_.count(id)) touchEnd(id, touches_[id].at.x, touches_[id].at.y);
    bool primary = std::none_of(touches_.begin(), touches_.end(), [](const auto& kv) { return kv.second.primary; }) &&
                   !pointerDown_;
    const bool settling = pressesSettling({x, y});
    touches_[id] = {{x, y}, {}, primary, nullptr, settling ? -1 : scene_};
    if (primary) {
        fingerDriving_ = true;
        fingerLifted_ = false;
        pointerMove(x, y);
        pointerDown();
        fingerDriving_ = false;
    }
    if (touchMode_ == TouchMode::TouchPoint && !settling) {
        DisplayObject* t = hitTest({x, y});
        if (auto tp = touches_.find(id); tp != touches_.end()) tp->second.begun = t ? t->shared_from_this() : nullptr;
        bubble(Ev::TouchBegin, t, {x, y}, id);
        if (auto tp = touches_.find(id); tp != touches_.end())
            updateHover(tp->second.hover, {x, y}, Ev::TouchRollOver, Ev::TouchRollOut, id);
    }
}

void Stage::touchMove(int id, double x, double y) {
    if (away_) return;  // away, no input reaches the game
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    if (it->second.primary) {
        fingerDriving_ = true;
        pointerMove(x, y);
        fingerDriving_ = false;
    }
    if (touchMode_ != TouchMode::TouchPoint) {
        it->second.at = {x, y};
        return;
    }
    Vec2 from = it->second.at;
    Vec2 to{x, y};
    int steps = pathSteps(from, to);
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps;
        Vec2 p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        auto tp = touches_.find(id);
        if (tp == touches_.end()) return;
        tp->second.at = p;
        updateHover(tp->second.hover, p, Ev::TouchRollOver, Ev::TouchRollOut, id);
    }
    bubble(Ev::TouchMove, hitTest(to), to, id);
}

void Stage::touchEnd(int id, double x, double y) {
    if (away_) return;  // away, no input reaches the game
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    if (!std::isfinite(x) || !std::isfinite(y)) {  // a finger lifts where it was
        x = it->second.at.x;
        y = it->second.at.y;
    }
    touchMove(id, x, y);
    it = touches_.find(id);
    if (it == touches_.end()) return;
    bool primary = it->second.primary;
    liftTouch(id);
    if (!primary) return;
    pointerUp();
    fingerLifted_ = true;
    for (size_t i = 0; i < fingerWatchers_.size(); ++i) fingerWatchers_[i]();
}

void Stage::liftTouch(int id) {
    auto it = touches_.find(id);
    if (it == touches_.end()) return;
    const Vec2 at = it->second.at;
    auto hover = it->second.hover;
    auto begun = it->second.begun;
    const bool sameScene = it->second.scene == scene_;
    touches_.erase(it);
    if (touchMode_ != TouchMode::TouchPoint) return;
    // As with a tap: a touch that began on another screen, or whose first
    // object left the stage, ends unheard.
    if (sameScene && (!begun || begun->onStage())) bubble(Ev::TouchEnd, hitTest(at), at, id);
    Event e;
    e.type = Ev::TouchRollOut;
    e.stage = at;
    e.touchId = id;
    for (auto& o : hover)
        if (o->listensFor(Ev::TouchRollOut) && o->onStage() && !held(o.get())) o->dispatch(e);
}

void Stage::keyDown(int code) {
    if (away_) return;  // away, no input reaches the game
    keyboard_ = true;
    keysDown_.insert(code);
    // A key that arrives during a hold never reaches what is held, even when
    // it ends the hold; a key that starts one reaches nothing held after it.
    const ObjPtr what = holdOn_ ? held_.lock() : nullptr, except = holdOn_ ? heldExcept_.lock() : nullptr;
    for (size_t i = 0; i < keyWatchers_.size(); ++i) keyWatchers_[i](code, true);
    const size_t n = keySubs_.size();
    for (size_t i = 0; i < n && i < keySubs_.size(); ++i) {
        if (!keySubs_[i].alive || !keySubs_[i].down) continue;
        const DisplayObject* o = keySubs_[i].owner.get();
        if (held(o) || within(o, what.get(), except.get())) continue;
        auto fn = keySubs_[i].fn;
        auto owner = keySubs_[i].owner;
        fn(code);
    }
}

void Stage::keyUp(int code) {
    if (away_) return;  // away, no input reaches the game
    keysDown_.erase(code);
    const ObjPtr what = holdOn_ ? held_.lock() : nullptr, except = holdOn_ ? heldExcept_.lock() : nullptr;
    for (size_t i = 0; i < keyWatchers_.size(); ++i) keyWatchers_[i](code, false);
    const size_t n = keySubs_.size();
    for (size_t i = 0; i < n && i < keySubs_.size(); ++i) {
        if (!keySubs_[i].alive || keySubs_[i].down) continue;
        const DisplayObject* o = keySubs_[i].owner.get();
        if (held(o) || within(o, what.get(), except.get())) continue;
        auto fn = keySubs_[i].fn;
        auto owner = keySubs_[i].owner;
        fn(code);
    }
}

void Stage::startDrag(DisplayObject* obj, bool lockCenter) {
    drag_ = obj->shared_from_this();
    dragOffset_ = {0, 0};
    if (!obj->parent()) return;
    Vec2 local = obj->parent()->globalToLocal(pointer_);
    if (lockCenter) {
        obj->x = local.x;
        obj->y = local.y;
    } else {
        dragOffset_ = {obj->x - local.x, obj->y - local.y};
    }
}

void Stage::stopDrag(DisplayObject* obj) {
    if (!obj || drag_.get() == obj) drag_.reset();
}

}  // namespace gk
