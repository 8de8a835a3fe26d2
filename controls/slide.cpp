// Slicing controls: three guide lines; a slice is a pass over the first,
// second and third line in that order. The parent counts the slices; the
// control compares the parent's count with the required count every frame.
#include <cmath>

#include "controls/gesture.hpp"
#include "game/game_state.hpp"

namespace gk {

const std::vector<SlideMember>& slideMembers() {
    using A = AfterStep;
    // clang-format off
    static const std::vector<SlideMember> members = {
        {"slide_20", {"line1", "line2", "line3"}, {"line1fn", "line2fn", "line3fn"}, "ch", "chround", false, "slidee",
         "goNext", "drawSlide", A::StaysLive, false},
        {"slide2_227", {"line12", "line22", "line32"}, {"line12fn2", "line22fn2", "line32fn2"}, "ch2", "chround2",
         false, "slidee2", "goNext2", "drawSlide2", A::DetachAll, false},
        {"slide3_286", {"line13", "line23", "line33"}, {"line13fn", "line23fn", "line33fn"}, "ch3", "chround3", false,
         "slidee3", "goNext3", "drawSlide3", A::StopCheck, true},
        {"slide4_176", {"line14", "line24", "line34"}, {"line1fn4", "line2fn4", "line3fn4"}, "ch4", "chround4", false,
         "slidee4", "goNext4", "drawSlide4", A::StopCheck, false},
        {"slide_touch_404", {"line1", "line2", "line3"}, {"line1fn", "line2fn", "line3fn"}, "ch", "chround", true,
         "slidee", "goNext1", "drawSlide", A::StaysLive, false},
        {"slide_touch2_403", {"line12", "line22", "line32"}, {"line12fn2", "line22fn2", "line32fn2"}, "ch2",
         "chround2", true, "slidee2", "goNext12", "drawSlide2", A::StaysLive, false},
    };
    // clang-format on
    return members;
}

std::optional<double> requiredSlices() {
    GameState* root = GameState::get();
    if (!root || !root->def) return std::nullopt;
    return std::floor(*root->def * root->slideFactor());
}

SlideControl::SlideControl(const SlideMember& m) : member(m) {
    field(m.state, &state);
    field(m.counter, &counter);
    script(1, [this] { setup(); });
}

void SlideControl::setup() {
    counter = 0;
    state.reset();
    if (member.touch) stage().setTouchMode(TouchMode::TouchPoint);
    const Ev ev = lineEvent();
    for (int i = 0; i < 3; ++i) {
        DisplayObject* line = child(member.lines[static_cast<size_t>(i)]);
        if (!line) {
            stage().warn("'" + className() + "' has no guide line '" + member.lines[static_cast<size_t>(i)] + "'");
            continue;
        }
        regs_.on(line, ev, member.handlers[static_cast<size_t>(i)], [this, i](const Event&) { lineOver(i); });
    }
    regs_.onFrame(member.check, [this] { check(); });
    showLights();
}

void SlideControl::detach() {
    regs_.clear();
    lightGuides(*this, {member.lines.begin(), member.lines.end()}, 0);  // a step over leaves its lines dim
}

void SlideControl::passGesture() {
    auto keep = shared_from_this();  // the parent may remove this control in its slice callback
    for (const char* id : member.lines)
        if (DisplayObject* line = child(id)) standIn(*line, lineEvent());
}

int SlideControl::litLines() const {
    if (!state) return 0;
    return *state >= 4 ? 3 : static_cast<int>(*state);
}

void SlideControl::showLights() { lightGuides(*this, {member.lines.begin(), member.lines.end()}, litLines()); }

void SlideControl::lineOver(int line) {
    const int before = litLines();
    switch (line) {
        case 0:
            state = 1;
            break;
        case 1:
            if (state == 1.0 || state == 2.0) state = 2;
            break;
        default:
            if (state == 2.0) {
                state = 4;
                showLights();
                callParent(member.slice);
                return;
            }
            break;
    }
    showLights();
    // A line passed in order ticks, and so does the first line restarting the sequence.
    if (litLines() > before || (line == 0 && litLines() != before))
        if (GameState* root = GameState::get()) root->feedback("tick");
}

void SlideControl::check() {
    showLights();  // also after a parent set the state itself
    const std::optional<double> need = requiredSlices();
    if (!need) return;  // no base count set yet: no step can end
    const bool met = member.exact ? counter == *need : counter >= *need;
    if (!met) return;
    counter = 0;
    auto keep = shared_from_this();  // the parent may remove this control in its callback
    callParent(member.step);
    if (member.after == AfterStep::DetachAll)
        regs_.clear();  // its lines keep their lights
    else if (member.after == AfterStep::StopCheck)
        regs_.remove(member.check);
}

void registerSlideControls(ClassRegistry& reg) {
    for (const SlideMember& m : slideMembers()) {
        ClassInfo c{m.cls, [&m] { return std::make_shared<SlideControl>(m); }, {m.slice, m.step}, {}};
        addLights(c, {m.lines.begin(), m.lines.end()});
        reg.add(std::move(c));
    }
}

}  // namespace gk
