// The stage's registries: per-frame updates, key handlers, interval timers and
// tilt samplers, each by owner, and their listing for scripts and checks.
#include <algorithm>

#include "stage.hpp"

namespace gk {

// Keeps per-frame, key and timer subscriptions in flat lists, and runs the frame and timer ones.
// Frame and key entries are found by owner and name, so adding a live one again swaps its function
// and keeps its place in the running order. Timers and tilt samplers share one list and are found
// by the id returned when they start. Removal only marks an entry dead and drops its function, so
// loops must test alive before copying a function out. Entries whose owner is held stay registered
// but are passed over.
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
            // Marked, not erased: dispatchFrames walks this list by index while handlers run, and
            // erasing would shift a later entry into a slot already passed.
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
        // A held owner's frame is simply missed; nothing is queued for its release.
        if (!frameSubs_[i].alive || held(frameSubs_[i].owner.get())) continue;
        // Copied because the handler may remove or replace itself, or add an entry that
        // reallocates the list.
        auto fn = frameSubs_[i].fn;
        auto owner = frameSubs_[i].owner;  // stays alive while its handler runs
        fn();
    }
}

// The direction is part of the identity, so one owner can use the same name for both a keydown and
// a keyup handler.
void Stage::addKey(DisplayObject* owner, bool down, const std::string& name, std::function<void(int)> fn) {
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
    // At least one clock unit, even for zero or negative ms: fireTimers relies on each firing
    // moving due forward.
    int64_t period = std::max<int64_t>(1, std::llround(ms * kClockPerMs));
    int id = nextId_++;
    timers_.push_back({id, owner ? owner->shared_from_this() : nullptr, period, clock_ + period, std::move(fn), true,
                       false, nullptr});
    return id;
}

// Also ends tilt samplers, which are timers too. An unknown or already stopped handle does
// nothing.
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
    // Started without a plain function; the loop below finds the new entry by id and turns it into
    // a sampler.
    int id = startTimer(owner, intervalMs, nullptr);
    for (auto& t : timers_)
        if (t.id == id) {
            t.tilt = true;
            t.tiltFn = std::move(fn);
        }
    return id;
}

void Stage::stopTilt(int handle) { stopTimer(handle); }

// Rescans the whole list for each firing, since a handler may start or stop timers. With periods
// 10 and 15 started at 0 and the clock at 30, the order is 10, 15, 20, then both at 30, lower id
// first. The guard caps one call at 100000 firings; what is still due waits for the next call.
void Stage::fireTimers() {
    // Every timer due by now fires, earliest first; ties in the order they were started.
    for (int guard = 0; guard < 100000; ++guard) {
        Timer* next = nullptr;
        for (auto& t : timers_)
            if (t.alive && t.due <= clock_ && !(t.owner && held(t.owner.get())) &&
                (!next || t.due < next->due || (t.due == next->due && t.id < next->id)))
                next = &t;
        if (!next) return;
        // Advanced from the old due time, not from the clock, so late calls cause no drift. It
        // must precede the handler, which may reallocate timers_ and leave next dangling.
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
    return static_cast<int>(
        std::count_if(frameSubs_.begin(), frameSubs_.end(), [](const FrameSub& s) { return s.alive; }));
}
int Stage::timerCount() const {
    return static_cast<int>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.alive && !t.tilt; }));
}
int Stage::tiltCount() const {
    return static_cast<int>(
        std::count_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.alive && t.tilt; }));
}
// Unlike tiltCount, leaves out samplers whose owner is held.
bool Stage::tiltSampled() const {
    return std::any_of(timers_.begin(), timers_.end(),
                       [&](const Timer& t) { return t.alive && t.tilt && !(t.owner && held(t.owner.get())); });
}
int Stage::keyHandlerCount() const {
    return static_cast<int>(std::count_if(keySubs_.begin(), keySubs_.end(), [](const KeySub& s) { return s.alive; }));
}

std::vector<std::string> Stage::describeHandlers(bool offStageOnly) const {
    auto ownerName = [](const ObjPtr& o) {
        if (!o) return std::string("stage");
        if (auto* c = dynamic_cast<Clip*>(o.get()); c && !c->className().empty())
            return c->className() + (o->name.empty() ? "" : " '" + o->name + "'");
        return o->name.empty() ? std::string("object") : o->name;
    };
    // An entry without an owner belongs to the stage itself, so it never counts as off stage.
    auto wanted = [&](bool alive, const ObjPtr& o) { return alive && (!offStageOnly || (o && !o->onStage())); };
    std::vector<std::string> out;
    for (auto& s : frameSubs_)
        if (wanted(s.alive, s.owner)) out.push_back("frame " + ownerName(s.owner) + " " + s.name);
    // The interval is worked back from the stored period, so it shows the rounded value, not the
    // one asked for.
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

}  // namespace gk
