#include "shell/tilt_pad.hpp"

#include <algorithm>
#include <cmath>

#include "platform/stage.hpp"
#include "shell/game_root.hpp"

namespace gk {

TiltPad::TiltPad(GameRoot& root) : root_(root) {}

void TiltPad::start() {
    if (pad_) return;
    Stage& st = root_.stage();
    pad_ = st.create("tilt_pad");
    if (!pad_) return;
    pad_->name = "tiltpad";
    pad_->x = kX;
    pad_->y = kY;
    pad_->visible = false;
    if (DisplayObject* knob = pad_->child("knob")) knob->mouseEnabled = false;
    pad_->on(Ev::Press, "tiltpadfn", [this](const Event&) { held_ = true; });
    // Over the screen, under the cursor.
    size_t at = root_.children().size();
    for (size_t i = 0; i < root_.children().size(); ++i)
        if (root_.children()[i]->name == "cur") at = i;
    root_.addChildAt(pad_, at);
    std::weak_ptr<DisplayObject> weak = root_.shared_from_this();
    st.onPressChanged([this, weak](DisplayObject*, bool down) {
        if (!weak.expired() && !down && held_) let();
    });
    st.onTicked([this, weak] {
        if (!weak.expired()) afterFrame();
    });
}

void TiltPad::let() {
    held_ = false;
    // Level again, unless a motion sensor has reported meanwhile: the tilt is its
    // reading now, and the pad must not wipe it.
    if (root_.stage().tiltFallback()) root_.stage().setTilt(0, 0);
    if (DisplayObject* knob = pad_->child("knob")) knob->x = -32, knob->y = -32;
}

void TiltPad::afterFrame() {
    Stage& st = root_.stage();
    bool show = st.tiltFallback() && st.tiltSampled() && !st.holding() && root_.screen();
    // Never over a control of the screen (a heat step's flame in the corner):
    // the pad stands only where a press would reach nothing else.
    if (show && !held_) {
        pad_->visible = false;
        for (Vec2 at : {Vec2{kX, kY}, Vec2{kX - kRadius, kY}, Vec2{kX + kRadius, kY}, Vec2{kX, kY - kRadius},
                        Vec2{kX, kY + kRadius}})
            if (st.hitTest(at)) show = false;
    }
    pad_->visible = show;
    if (!show) {
        if (held_) let();
        return;
    }
    if (!held_) return;
    const Vec2 p = st.pointer();
    double dx = (p.x - kX) / kRadius, dy = (p.y - kY) / kRadius;
    const double len = std::hypot(dx, dy);
    if (len > 1) dx /= len, dy /= len;
    st.setTilt(dx, dy);
    if (DisplayObject* knob = pad_->child("knob")) {
        knob->x = -32 + dx * kRadius * 0.6;
        knob->y = -32 + dy * kRadius * 0.6;
    }
}

}  // namespace gk
