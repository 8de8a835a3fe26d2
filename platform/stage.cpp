#include "stage.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <iostream>
#include <limits>

namespace gk {

namespace {
Stage* g_current = nullptr;
// A drag of at least this many stage pixels along an axis makes a swipe.
constexpr double kSwipeDistance = 40;
// Pointer paths are sampled at least this often (stage pixels), so a fast
// stroke cannot jump over a thin guide line.
constexpr double kPathStep = 2;

int swipeDir(double d, double other) {
    if (std::fabs(d) < kSwipeDistance || std::fabs(d) < 0.5 * std::fabs(other)) return 0;
    return d < 0 ? -1 : 1;
}
}  // namespace

Stage* Stage::current() { return g_current; }

Stage::Stage(const AssetLibrary& lib, const ClassRegistry& reg, SoundSink& sound, uint64_t seed)
    : lib_(lib), reg_(reg), sound_(sound), previous_(g_current), rng_(seed) {
    g_current = this;
    root_ = std::make_shared<DisplayObject>();
    root_->name = "stage";
    root_->entered = true;
}

Stage::~Stage() {
    // Break the owner links first so objects can go in any order.
    frameSubs_.clear();
    keySubs_.clear();
    timers_.clear();
    tweens_.clear();
    hover_.clear();
    touches_.clear();
    pressTarget_.reset();
    drag_.reset();
    root_.reset();
    g_current = previous_;
}

void Stage::warn(const std::string& msg) {
    if (std::find(warnings_.begin(), warnings_.end(), msg) != warnings_.end()) return;
    warnings_.push_back(msg);
    std::cerr << "gesture-kitchen: " << msg << "\n";
}

std::shared_ptr<Clip> Stage::create(const std::string& className) {
    if (createDepth_ > 64) {
        warn("'" + className + "' contains itself; not created");
        return nullptr;
    }
    const Symbol* sym = lib_.symbol(className);
    const ClassInfo* info = reg_.find(className);
    std::shared_ptr<Clip> clip;
    if (info)
        clip = info->make();
    else if (sym)
        clip = std::make_shared<Clip>();
    else {
        warn("unknown class '" + className + "'");
        return nullptr;
    }
    ++createDepth_;
    clip->attach(sym);
    --createDepth_;
    return clip;
}

// ---------------------------------------------------------------- clock

void Stage::setAway(bool away) {
    if (away == away_) return;
    if (away) letGoOfInput();  // before going: what is held down now is let go
    away_ = away;
    sound_.pause(away_ || holding());
}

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

namespace {
// Inside `what` and not inside `except`.
bool within(const DisplayObject* o, const DisplayObject* what, const DisplayObject* except) {
    if (!what) return false;
    for (const DisplayObject* p = o; p; p = p->parent()) {
        if (p == except) return false;
        if (p == what) return true;
    }
    return false;
}
}  // namespace

void Stage::hold(DisplayObject* what, DisplayObject* except) {
    if (!what) return;
    holdOn_ = true;
    keysDownAtHold_ = keysDown_;
    pressedAtHold_ = pointerDown_;
    held_ = what->shared_from_this();
    heldExcept_ = except ? except->shared_from_this() : nullptr;
    sound_.pause(true);
}

void Stage::release() {
    if (!holdOn_) return;
    const ObjPtr what = held_.lock(), except = heldExcept_.lock();
    holdOn_ = false;
    held_.reset();
    heldExcept_.reset();
    sound_.pause(away_);
    std::set<int> letGo;
    for (int k : keysDownAtHold_)
        if (!keysDown_.count(k)) letGo.insert(k);
    keysDownAtHold_.clear();
    // So is a press: what was dragged is let go where it stands (the release
    // would have landed on it, since it follows the pointer).
    if (pressedAtHold_ && !pointerDown_ && drag_ && within(drag_.get(), what.get(), except.get())) {
        auto dragged = drag_;
        bubble(Ev::Release, dragged.get(), dragged->localToGlobal({0, 0}));
    }
    pressedAtHold_ = false;
    for (int k : letGo) {
        const size_t n = keySubs_.size();
        for (size_t i = 0; i < n && i < keySubs_.size(); ++i) {
            if (!keySubs_[i].alive || keySubs_[i].down) continue;
            if (!within(keySubs_[i].owner.get(), what.get(), except.get())) continue;
            auto fn = keySubs_[i].fn;
            auto owner = keySubs_[i].owner;
            fn(k);
        }
    }
}


bool Stage::held(const DisplayObject* o) const {
    if (!holdOn_) return false;
    return within(o, held_.lock().get(), heldExcept_.lock().get());
}

void Stage::tick() {
    if (away_) return;
    if (auto what = held_.lock(); holdOn_ && (!what || !what->onStage())) release();
    inTick_ = true;
    ++frames_;
    clock_ += kClockPerFrame;
    // A held timer loses no time: its next firing moves on with the clock.
    if (holding())
        for (auto& t : timers_)
            if (t.alive && t.owner && held(t.owner.get())) t.due += kClockPerFrame;
    fireTimers();
    inPlayheads_ = true;
    {
        const ObjPtr root = root_;  // what the walk holds (children are held on its stack)
        visitPlayheads(root.get());
    }
    inPlayheads_ = false;
    dispatchFrames();
    stepTweens();
    auto dead = [](const auto& e) { return !e.alive; };
    frameSubs_.erase(std::remove_if(frameSubs_.begin(), frameSubs_.end(), dead), frameSubs_.end());
    keySubs_.erase(std::remove_if(keySubs_.begin(), keySubs_.end(), dead), keySubs_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), dead), timers_.end());
    inTick_ = false;
    sceneUndrawn_ = false;  // the frame shows the new screen (a window draws it now)
    for (auto& w : tickWatchers_) w();
}

void Stage::visitPlayheads(DisplayObject* obj) {
    if (held(obj)) {
        // Held still; what runs on inside (the pause card) is further down.
    } else if (obj->kind() == Kind::Clip) {
        auto* clip = static_cast<Clip*>(obj);
        if (!clip->entered) {
            // Made by code in this frame: it is first shown in the next one.
            if (clip->timelineSlot < 0 && clip->addedStamp >= frames_) return;  // added during this frame
            clip->enterFrame();
        } else if (clip->isPlaying() && clip->changedStamp != frames_) {
            clip->advance();
        }
    } else if (!obj->entered) {
        if (obj->timelineSlot < 0 && obj->addedStamp >= frames_) return;
        obj->entered = true;
    }
    // The children as they are now (a playhead may add or take some away),
    // held on one stack for the whole walk, so a frame allocates nothing here.
    const auto& kids = obj->children();
    if (kids.empty()) return;
    const size_t from = walk_.size();
    walk_.insert(walk_.end(), kids.begin(), kids.end());
    const size_t to = walk_.size();
    for (size_t i = from; i < to; ++i) {
        DisplayObject* c = walk_[i].get();
        if (c->parent() == obj) visitPlayheads(c);
    }
    walk_.resize(from);
}

void Stage::addFrame(DisplayObject* owner, const std::string& name, std::function<void()> fn) {
    for (auto& s : frameSubs_)
        if (s.alive && s.owner.get() == owner && s.name == name) {
            s.fn = std::move(fn);
            return;
        }
    frameSubs_.push_back({nextId_++, owner->shared_from_this(), name, std::move(fn), true});
}

void Stage::removeFrame(DisplayObject* owner, const std::string& name) {
    for (auto& s : frameSubs_)
        if (s.alive && s.owner.get() == owner && s.name == name) {
            s.alive = false;
            s.fn = nullptr;
        }
}

bool Stage::hasFrame(const DisplayObject* owner, const std::string& name) const {
    for (auto& s : frameSubs_)
        if (s.alive && s.owner.get() == owner && s.name == name) return true;
    return false;
}

void Stage::dispatchFrames() {
    const size_t n = frameSubs_.size();  // added during dispatch: from the next frame
    for (size_t i = 0; i < n && i < frameSubs_.size(); ++i) {
        if (!frameSubs_[i].alive || held(frameSubs_[i].owner.get())) continue;
        auto fn = frameSubs_[i].fn;
        auto owner = frameSubs_[i].owner;  // stays alive while its handler runs
        fn();
    }
}

void Stage::addKey(DisplayObject* owner, bool down, const std::string& name,
                   std::function<void(int)> fn) {
    for (auto& s : keySubs_)
        if (s.alive && s.owner.get() == owner && s.down == down && s.name == name) {
            s.fn = std::move(fn);
            return;
        }
    keySubs_.push_back({nextId_++, owner->shared_from_this(), down, name, std::move(fn), true});
}

void Stage::removeKey(DisplayObject* owner, bool down, const std::string& name) {
    for (auto& s : keySubs_)
        if (s.alive && s.owner.get() == owner && s.down == down && s.name == name) {
            s.alive = false;
            s.fn = nullptr;
        }
}

int Stage::startTimer(DisplayObject* owner, double ms, std::function<void()> fn) {
    int64_t period = std::max<int64_t>(1, std::llround(ms * kClockPerMs));
    int id = nextId_++;
    timers_.push_back({id, owner ? owner->shared_from_this() : nullptr, period, clock_ + period,
                       std::move(fn), true, false, nullptr});
    return id;
}

void Stage::stopTimer(int handle) {
    for (auto& t : timers_)
        if (t.id == handle && t.alive) {
            t.alive = false;
            t.fn = nullptr;
            t.tiltFn = nullptr;
        }
}

bool Stage::timerRunning(int handle) const {
    for (auto& t : timers_)
        if (t.id == handle && t.alive) return true;
    return false;
}

int Stage::startTilt(DisplayObject* owner, double intervalMs, std::function<void(double, double)> fn) {
    int id = startTimer(owner, intervalMs, nullptr);
    for (auto& t : timers_)
        if (t.id == id) {
            t.tilt = true;
            t.tiltFn = std::move(fn);
        }
    return id;
}

void Stage::stopTilt(int handle) { stopTimer(handle); }

void Stage::fireTimers() {
    // Every timer due by now fires, earliest first; ties in the order they were started.
    for (int guard = 0; guard < 100000; ++guard) {
        Timer* next = nullptr;
        for (auto& t : timers_)
            if (t.alive && t.due <= clock_ && !(t.owner && held(t.owner.get())) &&
                (!next || t.due < next->due || (t.due == next->due && t.id < next->id)))
                next = &t;
        if (!next) return;
        next->due += next->period;
        auto owner = next->owner;
        if (next->tilt) {
            auto fn = next->tiltFn;
            if (fn) fn(tilt_.x, tilt_.y);
        } else {
            auto fn = next->fn;
            if (fn) fn();
        }
    }
}

int Stage::frameHandlerCount() const {
    return static_cast<int>(std::count_if(frameSubs_.begin(), frameSubs_.end(),
                                          [](const FrameSub& s) { return s.alive; }));
}
int Stage::timerCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const Timer& t) { return t.alive && !t.tilt; }));
}
int Stage::tiltCount() const {
    return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                          [](const Timer& t) { return t.alive && t.tilt; }));
}
bool Stage::tiltSampled() const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return t.alive && t.tilt && !(t.owner && held(t.owner.get())); });
}
int Stage::keyHandlerCount() const {
    return static_cast<int>(std::count_if(keySubs_.begin(), keySubs_.end(),
                                          [](const KeySub& s) { return s.alive; }));
}

std::vector<std::string> Stage::describeHandlers(bool offStageOnly) const {
    auto ownerName = [](const ObjPtr& o) {
        if (!o) return std::string("stage");
        if (auto* c = dynamic_cast<Clip*>(o.get()); c && !c->className().empty())
            return c->className() + (o->name.empty() ? "" : " '" + o->name + "'");
        return o->name.empty() ? std::string("object") : o->name;
    };
    auto wanted = [&](bool alive, const ObjPtr& o) { return alive && (!offStageOnly || (o && !o->onStage())); };
    std::vector<std::string> out;
    for (auto& s : frameSubs_)
        if (wanted(s.alive, s.owner)) out.push_back("frame " + ownerName(s.owner) + " " + s.name);
    for (auto& t : timers_)
        if (wanted(t.alive, t.owner))
            out.push_back(std::string(t.tilt ? "tilt " : "timer ") + ownerName(t.owner) + " " +
                          formatNumber(static_cast<double>(t.period) / kClockPerMs) + "ms");
    for (auto& s : keySubs_)
        if (wanted(s.alive, s.owner))
            out.push_back(std::string(s.down ? "keydown " : "keyup ") + ownerName(s.owner) + " " + s.name);
    return out;
}

std::vector<std::string> Stage::offStageHandlers() const { return describeHandlers(true); }

// ---------------------------------------------------------------- tweens

namespace {
double backOut(double t) {
    const double c1 = 1.70158, c3 = c1 + 1;
    const double u = t - 1;
    return 1 + c3 * u * u * u + c1 * u * u;
}
void setProp(DisplayObject& o, TweenProp p, double v) {
    switch (p) {
        case TweenProp::X: o.x = v; break;
        case TweenProp::Y: o.y = v; break;
        case TweenProp::ScaleX: o.scaleX = v; break;
        case TweenProp::ScaleY: o.scaleY = v; break;
        case TweenProp::Scale: o.scaleX = o.scaleY = v; break;
        case TweenProp::Alpha: o.alpha = v; break;
        case TweenProp::Rotation: o.rotation = v; break;
        case TweenProp::LookScale: o.lookScale = v; break;
    }
}
bool sameProp(TweenProp a, TweenProp b) {
    auto touchesX = [](TweenProp p) { return p == TweenProp::ScaleX || p == TweenProp::Scale; };
    auto touchesY = [](TweenProp p) { return p == TweenProp::ScaleY || p == TweenProp::Scale; };
    return a == b || (touchesX(a) && touchesX(b)) || (touchesY(a) && touchesY(b));
}
}  // namespace

void Stage::tween(DisplayObject* target, TweenProp prop, double from, double to, int frames) {
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                                 [&](const Tween& t) {
                                     return t.target.get() == target && sameProp(t.prop, prop);
                                 }),
                  tweens_.end());
    setProp(*target, prop, from);
    if (frames <= 0) {
        setProp(*target, prop, to);
        return;
    }
    tweens_.push_back({target->shared_from_this(), prop, from, to, frames, 0});
}

bool Stage::tweening(const DisplayObject* target, TweenProp prop) const {
    for (auto& t : tweens_)
        if (t.target.get() == target && sameProp(t.prop, prop)) return true;
    return false;
}

void Stage::stepTweens() {
    for (auto& t : tweens_) {
        if (held(t.target.get())) continue;
        ++t.step;
        double v = t.step >= t.frames ? t.to
                                      : t.from + (t.to - t.from) * backOut(double(t.step) / t.frames);
        setProp(*t.target, t.prop, v);
    }
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(),
                                 [](const Tween& t) { return t.step >= t.frames; }),
                  tweens_.end());
}

// ---------------------------------------------------------------- input

namespace {
// The samples along a pointer's path, every kPathStep pixels, at most 4096.
int pathSteps(Vec2 from, Vec2 to) {
    const double n = std::ceil(std::hypot(to.x - from.x, to.y - from.y) / kPathStep);
    if (!(n >= 1)) return 1;  // NaN too
    return n > 4096 ? 4096 : static_cast<int>(n);
}

DisplayObject* hitRec(const Stage& st, DisplayObject* o, const Matrix& parentWorld, Vec2 p, bool listening) {
    if (!o->visible || !o->mouseEnabled) return nullptr;
    Matrix world = parentWorld * o->localMatrix();
    listening = listening || o->listens();
    const auto& kids = o->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto* h = hitRec(st, it->get(), world, p, listening)) return h;
    if (!listening || st.held(o)) return nullptr;
    Rect b = o->contentBounds();
    if (b.w <= 0 || b.h <= 0) return nullptr;
    return b.contains(world.inverted().apply(p)) ? o : nullptr;
}
}  // namespace

DisplayObject* Stage::hitTest(Vec2 p) const { return hitRec(*this, root_.get(), Matrix{}, p, false); }

namespace {
// What hitRec tests, flattened in its order: the first candidate holding a
// point is the object hitTest finds there.
struct HitCandidate {
    DisplayObject* obj;
    Matrix inv;
    Rect bounds;
    int first = 1, last = 0;  // the path samples inside it
};
void collectHits(DisplayObject* o, const Matrix& parentWorld, bool listening, std::vector<HitCandidate>& out) {
    if (!o->visible || !o->mouseEnabled) return;
    Matrix world = parentWorld * o->localMatrix();
    listening = listening || o->listens();
    const auto& kids = o->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) collectHits(it->get(), world, listening, out);
    if (!listening) return;
    Rect b = o->contentBounds();
    if (b.w <= 0 || b.h <= 0) return;
    out.push_back({o, world.inverted(), b});
}

// The samples of a pointer path, as samplePointerPath makes them.
struct PathSamples {
    Vec2 from, to;
    int steps;
    Vec2 at(int i) const {
        double t = double(i) / steps;
        return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
    }
};

// The samples i (1..steps) inside a candidate: one run along a straight path,
// found by clipping the path to the candidate's box, then settled by the
// exact test hitRec makes at each end of the run.
void sampleRange(HitCandidate& c, const PathSamples& path) {
    Vec2 a = c.inv.apply(path.from), b = c.inv.apply(path.to);
    double t0 = 0, t1 = 1;
    const double ex = 1e-7 * (c.bounds.w + 1), ey = 1e-7 * (c.bounds.h + 1);
    auto clip = [&](double p, double q) {  // Liang-Barsky: keep p*t <= q
        if (p == 0) return q >= 0;
        double r = q / p;
        if (p < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        return t0 <= t1;
    };
    auto inside = [&](int i) { return c.bounds.contains(c.inv.apply(path.at(i))); };
    bool any = clip(-(b.x - a.x), a.x - (c.bounds.x - ex)) && clip(b.x - a.x, c.bounds.x + c.bounds.w + ex - a.x) &&
               clip(-(b.y - a.y), a.y - (c.bounds.y - ey)) && clip(b.y - a.y, c.bounds.y + c.bounds.h + ey - a.y);
    if (!any) {
        c.first = 1, c.last = 0;
        return;
    }
    int i0 = std::max(1, static_cast<int>(std::floor(t0 * path.steps)) - 1);
    int i1 = std::min(path.steps, static_cast<int>(std::ceil(t1 * path.steps)) + 1);
    while (i0 <= i1 && !inside(i0)) ++i0;
    while (i1 >= i0 && !inside(i1)) --i1;
    c.first = i0, c.last = i1;
}
}  // namespace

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
        bool mouseTouch = touchMode_ == TouchMode::TouchPoint && pointerDown_ && touches_.count(0) &&
                          !touches_[0].primary;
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
    if (pointerDown_) settleAtRelease_ = true;  // changed by the press: the gap runs from its release
    else settleFromHere();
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
        if (sameScene && (!begun || begun->onStage()))
            bubble(Ev::TouchEnd, hitTest(pointer_), pointer_, 0);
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
        bool takesSwipe = std::any_of(pressChain.begin(), pressChain.end(),
                                      [](const ObjPtr& o) { return o->listensFor(Ev::Swipe); });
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
        bool pressed = std::any_of(pressChain.begin(), pressChain.end(),
                                   [&](const ObjPtr& q) { return q.get() == o.get(); });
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
    bool primary = std::none_of(touches_.begin(), touches_.end(),
                                [](const auto& kv) { return kv.second.primary; }) &&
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

double Stage::random() {
    return static_cast<double>(rng_() >> 11) * (1.0 / 9007199254740992.0);
}

// ---------------------------------------------------------------- fields

std::string formatNumber(double v) {
    if (v == 0) return "0";
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
#ifdef __cpp_lib_to_chars
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
#else
    // A standard library without floating-point to_chars (the browser build's): the
    // fewest digits that read back the same number, written as to_chars would, fixed
    // or scientific, whichever is shorter (fixed on a tie).
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(v));
    std::string sci = buf, mant;
    for (char c : sci.substr(0, sci.find('e')))
        if (c != '.') mant += c;
    int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
    std::string fixed;
    if (exp < 0) fixed = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + mant;
    else if (mant.size() <= static_cast<size_t>(exp) + 1) {
        std::snprintf(buf, sizeof buf, "%.0f", std::fabs(v));  // a whole number: its exact digits
        fixed = buf;
    }
    else fixed = mant.substr(0, exp + 1) + "." + mant.substr(exp + 1);
    std::snprintf(buf, sizeof buf, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    std::string scientific = mant.substr(0, 1) + (mant.size() > 1 ? "." + mant.substr(1) : "") + buf;
    return (v < 0 ? "-" : "") + (fixed.size() <= scientific.size() ? fixed : scientific);
#endif
}

bool parseNumber(std::string_view s, double& out) {
#ifdef __cpp_lib_to_chars
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
#else
    if (s.empty() || s.front() == '+' || std::isspace(static_cast<unsigned char>(s.front()))) return false;
    std::string text(s);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    out = v;
    return true;
#endif
}

std::string formatField(const FieldRef& f) {
    return std::visit(
        [](auto* p) -> std::string {
            using T = std::decay_t<decltype(*p)>;
            if constexpr (std::is_same_v<T, int>)
                return std::to_string(*p);
            else if constexpr (std::is_same_v<T, double>)
                return formatNumber(*p);
            else if constexpr (std::is_same_v<T, bool>)
                return *p ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::string>)
                return *p;
            else if constexpr (std::is_same_v<T, std::optional<double>>)
                return *p ? formatNumber(**p) : "none";
            else {
                std::string s;
                for (size_t i = 0; i < p->size(); ++i) s += (i ? " " : "") + formatNumber((*p)[i]);
                return s;
            }
        },
        f);
}

namespace {
// Field values are finite numbers.
bool parseFinite(const std::string& s, double& out) { return parseNumber(s, out) && std::isfinite(out); }
}  // namespace

bool setField(const FieldRef& f, const std::string& value) {
    return std::visit(
        [&](auto* p) -> bool {
            using T = std::decay_t<decltype(*p)>;
            double d = 0;
            if constexpr (std::is_same_v<T, std::string>) {
                *p = value;
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (value == "true" || value == "1") *p = true;
                else if (value == "false" || value == "0") *p = false;
                else return false;
                return true;
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                std::vector<double> out;
                size_t pos = 0;
                while (pos < value.size()) {
                    size_t sp = value.find_first_of(" ,", pos);
                    std::string part = value.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
                    if (!part.empty()) {
                        if (!parseFinite(part, d)) return false;
                        out.push_back(d);
                    }
                    if (sp == std::string::npos) break;
                    pos = sp + 1;
                }
                *p = out;
                return true;
            } else {
                if (value == "none") {
                    if constexpr (std::is_same_v<T, std::optional<double>>) {
                        p->reset();
                        return true;
                    }
                    return false;
                }
                if (!parseFinite(value, d)) return false;
                if constexpr (std::is_same_v<T, int>) {
                    // A whole number that fits; anything else would wrap.
                    if (d != std::floor(d) || d < std::numeric_limits<int>::min() ||
                        d > std::numeric_limits<int>::max())
                        return false;
                    *p = static_cast<int>(d);
                } else {
                    *p = d;
                }
                return true;
            }
        },
        f);
}

}  // namespace gk
