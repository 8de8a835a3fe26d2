#include "controls/controls.hpp"

#include <cmath>

#include "controls/gesture.hpp"

namespace gk {

double addKeyCount(double counter, double by) { return std::round((counter + by) * 1000) / 1000; }

bool KeyPair::press(int& a, int& b, int code) const {
    if (code == first && a == 0) a = 1;
    if (code == second && a == 1) a = 2;
    if (code == second && b == 0) b = 1;
    if (code == first && b == 1) b = 2;
    bool counted = false;
    if (a == 2) {
        counted = true;
        a = 0;
    }
    if (b == 2) {
        counted = true;
        b = 0;
    }
    return counted;
}

void lightGuides(DisplayObject& ctl, const std::vector<const char*>& lines, int lit) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (Clip* line = ctl.childClip(lines[i])) line->gotoAndStop(static_cast<int>(i) < lit ? kLightLit : kLightDim);
}

void addLights(ClassInfo& ctl, const std::vector<const char*>& lights) {
    for (const char* light : lights)
        for (const char* label : {kLightDim, kLightLit}) ctl.children.push_back({1, light, label, "", ""});
}

void adoptControl(Registrations& regs, DisplayObject* control, const std::string& name) {
    if (!dynamic_cast<GestureControl*>(control)) return;
    std::weak_ptr<DisplayObject> weak = control->shared_from_this();
    regs.adopt(name, [weak] {
        if (auto ctl = std::dynamic_pointer_cast<GestureControl>(weak.lock())) ctl->detach();
    });
}

void standIn(DisplayObject& target, Ev ev) {
    Event e;
    e.type = ev;
    e.touchId = -1;
    e.target = &target;
    const Rect b = target.boundsIn(nullptr);
    e.stage = {b.x + b.w / 2, b.y + b.h / 2};
    target.dispatch(e);
}

void registerControls(ClassRegistry& reg) {
    registerSlideControls(reg);
    registerStirControls(reg);
    registerHeatControls(reg);
    registerStepClips(reg);
    registerControlsLab(reg);
}

}  // namespace gk
