// Holding a part of the tree still (a paused dish under its pause card), and
// letting it go: the keys and the press let go of meanwhile reach it then.
#include <set>

#include "stage.hpp"

namespace gk {

bool Stage::within(const DisplayObject* o, const DisplayObject* what, const DisplayObject* except) {
    if (!what) return false;
    for (const DisplayObject* p = o; p; p = p->parent()) {
        if (p == except) return false;
        if (p == what) return true;
    }
    return false;
}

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

}  // namespace gk
