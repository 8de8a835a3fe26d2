#include "stage.hpp"

#include <algorithm>
#include <iostream>

namespace gk {

namespace {
Stage* g_current = nullptr;
}  // namespace

Stage* Stage::current() { return g_current; }

Stage::Stage(const AssetLibrary& lib, const ClassRegistry& reg, SoundSink& sound, uint64_t seed)
    : lib_(lib), reg_(reg), sound_(sound), previous_(g_current), rng_(seed) {
    g_current = this;
    root_ = std::make_shared<DisplayObject>();
    root_->name = "stage";
    // The root is not added to a parent, so it is marked as entered here instead of waiting for
    // the first-visit rule in visitPlayheads.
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

// Each distinct text is printed once and kept in warnings_, so a problem met on each frame does
// not flood the output. The search is linear, so messages should come from a small set of texts.
void Stage::warn(const std::string& msg) {
    if (std::find(warnings_.begin(), warnings_.end(), msg) != warnings_.end()) return;
    warnings_.push_back(msg);
    std::cerr << "gesture-kitchen: " << msg << "\n";
}

// A registered class makes its own object; a name known only to the library becomes a plain Clip.
// With a registered class and no symbol, attach receives null. Returns null for an unknown name or
// when nested too deep, so callers must check.
std::shared_ptr<Clip> Stage::create(const std::string& className) {
    // createDepth_ is raised only around attach, so it counts creations nested inside one another.
    // The outermost runs at depth 0 and depth 64 is still built, so the 66th level is refused,
    // which ends a symbol that contains itself.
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

// Visits an object before its children. On a clip's first visit it is entered and on later ones it
// is advanced, not both in one tick. Returning early for an object added in this frame also leaves
// out everything below it.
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
            // Reached only when the clip's changed stamp is not this frame's, so a clip already
            // moved to another frame in this tick is not stepped a second time.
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
    // walk_ is one stack shared by all levels of the recursion, and this level owns the entries
    // from `from` to `to`. Deeper calls may grow it and move its storage, so entries are read by
    // index, and resize at the end gives this level's part back.
    const size_t from = walk_.size();
    walk_.insert(walk_.end(), kids.begin(), kids.end());
    const size_t to = walk_.size();
    for (size_t i = from; i < to; ++i) {
        DisplayObject* c = walk_[i].get();
        // A playhead that ran earlier in this loop may have removed this child or moved it
        // elsewhere. The stack still keeps it alive, but it is visited only if it is still a child
        // of this object.
        if (c->parent() == obj) visitPlayheads(c);
    }
    walk_.resize(from);
}

double Stage::random() { return static_cast<double>(rng_() >> 11) * (1.0 / 9007199254740992.0); }

}  // namespace gk
