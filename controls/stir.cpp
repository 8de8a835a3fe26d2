// Stirring controls: four guide lines round a pot; a circle is a pass over
// the first, second, third and fourth line in that order. The control counts
// circles itself and ends the step once the count is reached, in a frame in
// which the ladle touches none of its lines.
#include <cmath>

#include "controls/gesture.hpp"
#include "game/game_state.hpp"

namespace gk {

namespace {
constexpr std::array<const char*, 4> kStirLines = {"line1", "line2", "line3", "line4"};
}

const std::vector<StirMember>& stirMembers() {
    // clang-format off
    static const std::vector<StirMember> members = {
        {"stir", "def", "ch", "chround", "calltodo", "drawline", "talil", {}, "sarimmm", true, "goNext"},
        {"stir2_194", "def2", "ch2", "chround2", "calltodo2", "drawline2", "talil2", {}, "cc", false, "goNext2"},
        {"stir3_pang_205", "def3", "ch3", "chround3", "calltodo3", "drawline3", nullptr, {"line1fn3", "line2fn3",
         "line3fn3", "line4fn3"}, "cc3", false, "goNext3"},
    };
    // clang-format on
    return members;
}

double requiredCircles(double base) {
    GameState* root = GameState::get();
    return std::floor(base * (root ? root->stirFactor() : 1.0));
}

StirControl::StirControl(const StirMember& m) : member(m) {
    field(m.base, &base);
    field("mk", &mk);
    field(m.state, &state);
    field(m.counter, &counter);
    method(m.start, [this] { start(); });
    script(1, [this] { setup(); });
}

void StirControl::setup() {
    state = 0;
    counter = 0;
    circled = false;
    lightGuides(*this, {kStirLines.begin(), kStirLines.end()}, 0);
    for (const char* line : kStirLines)
        if (!child(line)) stage().warn("'" + className() + "' has no guide line '" + line + "'");
    if (member.ladle) return;
    // The pointer member counts circles from its first frame on, before its start.
    for (size_t i = 0; i < 4; ++i) {
        DisplayObject* line = child(kStirLines[i]);
        if (!line) continue;
        regs_.on(line, Ev::RollOver, member.handlers[i], [this, i](const Event&) { pass(static_cast<int>(i)); });
    }
}

void StirControl::start() {
    if (mk != 0) return;
    regs_.onFrame(member.check, [this] { frame(); });
}

void StirControl::startCounting(double b) {
    base = b;
    mk = 0;
    start();
}

void StirControl::detach() {
    regs_.clear();
    lightGuides(*this, {kStirLines.begin(), kStirLines.end()}, 0);  // a step over leaves its lines dim
}

std::optional<Vec2> StirControl::linesMiddle(const DisplayObject& space) const {
    Vec2 mid{0, 0};
    for (const char* id : kStirLines) {
        const DisplayObject* line = child(id);
        if (!line) return std::nullopt;
        const Rect r = line->boundsIn(&space);
        mid.x += (r.x + r.w / 2) / 4;
        mid.y += (r.y + r.h / 2) / 4;
    }
    return mid;
}

DisplayObject* StirControl::ladleHit() const {
    DisplayObject* ladle = parent() ? parent()->child(member.ladle) : nullptr;
    return ladle ? ladle->child("talil_hit") : nullptr;
}

void StirControl::pass(int line) {
    const int before = litLines();
    if (line == 0) circled = false;
    switch (line) {
        case 0:
            state = 1;
            break;
        case 1:
            if (state == 1 || state == 2) state = 2;
            break;
        case 2:
            if (state == 2 || state == 3) state = 3;
            break;
        default:
            if (state != 3) break;
            circled = true;
            lightGuides(*this, {kStirLines.begin(), kStirLines.end()}, litLines());
            if (member.circleFirst) callParent(member.circle);
            counter += 1;
            state = 0;
            mk = 1;
            if (!member.circleFirst) callParent(member.circle);
            return;
    }
    if (litLines() == before) return;
    lightGuides(*this, {kStirLines.begin(), kStirLines.end()}, litLines());
    if (litLines() > before || line == 0)
        if (GameState* root = GameState::get()) root->feedback("tick");
}

void StirControl::frame() {
    if (member.ladle) {
        // Only the first line the ladle touches counts in a frame.
        if (DisplayObject* hit = ladleHit())
            for (size_t i = 0; i < 4; ++i) {
                DisplayObject* line = child(kStirLines[i]);
                if (line && hit->hitTestObject(*line)) {
                    pass(static_cast<int>(i));
                    return;
                }
            }
    }
    endIfDone();
}

void StirControl::endIfDone() {
    if (counter < requiredCircles(base)) return;
    counter = 0;
    regs_.remove(member.check);
    auto keep = shared_from_this();
    callParent(member.step);
}

void registerStirControls(ClassRegistry& reg) {
    for (const StirMember& m : stirMembers()) {
        ClassInfo c{m.cls, [&m] { return std::make_shared<StirControl>(m); }, {m.circle, m.step}, {}};
        addLights(c, {kStirLines.begin(), kStirLines.end()});
        reg.add(std::move(c));
    }
}

}  // namespace gk
