// The back-out tween of one numeric property.
#include <algorithm>
#include <cmath>

#include "stage.hpp"

namespace gk {

namespace {
double backOut(double t) {
    const double c1 = 1.70158, c3 = c1 + 1;
    const double u = t - 1;
    return 1 + c3 * u * u * u + c1 * u * u;
}
void setProp(DisplayObject& o, TweenProp p, double v) {
    switch (p) {
        case TweenProp::X:
            o.x = v;
            break;
        case TweenProp::Y:
            o.y = v;
            break;
        case TweenProp::ScaleX:
            o.scaleX = v;
            break;
        case TweenProp::ScaleY:
            o.scaleY = v;
            break;
        case TweenProp::Scale:
            o.scaleX = o.scaleY = v;
            break;
        case TweenProp::Alpha:
            o.alpha = v;
            break;
        case TweenProp::Rotation:
            o.rotation = v;
            break;
        case TweenProp::LookScale:
            o.lookScale = v;
            break;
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
                                 [&](const Tween& t) { return t.target.get() == target && sameProp(t.prop, prop); }),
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
        double v = t.step >= t.frames ? t.to : t.from + (t.to - t.from) * backOut(double(t.step) / t.frames);
        setProp(*t.target, t.prop, v);
    }
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return t.step >= t.frames; }),
                  tweens_.end());
}

}  // namespace gk
