// Heat controls: a marker that rises while the touch area is held and falls
// after letting go; an unbroken dwell inside the target band completes a
// heating step (dishes) or scores a point (versus).
#include <algorithm>
#include <cmath>

#include "controls/gesture.hpp"
#include "game/game_state.hpp"

namespace gk {

namespace {
constexpr double kDishDwellMs = 1000;
constexpr double kVersusDwellMs = 2000;
constexpr int kRingSegments = kHeatRingSegments;
constexpr double kSizzleMs = 500;  // the sizzle's length: it plays on for one dwell at most
}  // namespace

const std::vector<HeatMember>& heatMembers() {
    static const std::vector<HeatMember> members = {
        {"tab_oven_38", false, "mctouch", "tabb", "medd", "tf", "tt", "t", nullptr, "mctouchDOWNfn", "mctouchUPfn",
         "tab_oven_code", "timer", "rm", "dwell", nullptr},
        {"tab_oven2player_391", true, "mctouch", "tabb", "medd", "tf", "tt", "t", "hit", "mctouchDOWNfn", "mctouchUPfn",
         "tab_oven_code", "timer", "plus", "dwell", "again"},
        {"tab_oven2player2_392", true, "mctouch2", "tabb2", "medd2", "tf2", "tt2", "t2", "hit2", "mctouchDOWNfn2",
         "mctouchUPfn2", "tab_oven_code2", "timer2", "plus2", "dwell2", "again2"},
    };
    return members;
}

HeatControl::HeatControl(const HeatMember& m) : member(m) {
    field(m.touchState, &tt);
    field(m.timerField, &t);
    if (m.versus) {
        field(m.hitField, &hit);
    } else {
        field("keybroad", &keybroad);
        field("ontime", &ontime);
    }
    method(m.expiry, [this] { expire(); });
    script(1, [this] { setup(); });
}

HeatControl::~HeatControl() {
    if (sizzle_)
        if (GameState* root = GameState::get()) root->stopFeedback(sizzle_);
}

double HeatControl::dwellMs() const { return member.versus ? kVersusDwellMs : kDishDwellMs; }

int HeatControl::ringSegments() const {
    if (dwellStart_ < 0) return 0;
    const double part = (stage().timeMs() - dwellStart_) / dwellMs();
    return std::clamp(1 + static_cast<int>(std::floor(part * kRingSegments)), 1, kRingSegments);
}

std::optional<double> HeatControl::markerX() const {
    const DisplayObject* marker = child(member.marker);
    return marker ? std::optional<double>(marker->x) : std::nullopt;
}

std::optional<HeatControl::Place> HeatControl::markerPlace() const {
    const DisplayObject* marker = child(member.marker);
    const DisplayObject* band = child(member.band);
    if (!marker || !band) return std::nullopt;
    if (marker->hitTestObject(*band)) return Place::InBand;
    const Rect m = marker->boundsIn(nullptr), b = band->boundsIn(nullptr);
    return m.x + m.w / 2 < b.x + b.w / 2 ? Place::Below : Place::Above;
}

void HeatControl::showRing() {
    Clip* ring = childClip(member.ring);
    if (!ring) return;
    const int segments = ringSegments();
    ring->visible = segments > 0;
    ring->gotoAndStop(1 + segments);
}

void HeatControl::quiet() {
    dwellStart_ = -1;
    showRing();
    if (!sizzle_) return;
    if (GameState* root = GameState::get()) root->stopFeedback(sizzle_);
    sizzle_ = 0;
}

void HeatControl::detach() {
    regs_.clear();
    stopTimer(t);
    ontime = 0;
    quiet();
}

void HeatControl::press(bool down) {
    DisplayObject* area = child(member.area);
    if (!area) return;
    if (member.versus)
        standIn(*area, down ? Ev::TouchBegin : Ev::TouchEnd);
    else
        standIn(*area, down ? Ev::Press : Ev::Release);
}

bool HeatControl::takePoint() {
    if (hit != 1) return false;
    hit = 0;
    return true;
}

void HeatControl::setup() {
    tt = 0;
    keybroad = 0;
    ontime = 0;
    hit = 0;
    showLight(false);
    quiet();
    showAgain();
    if (DisplayObject* area = child(member.area)) {
        if (member.versus) {
            regs_.on(area, Ev::TouchBegin, member.down, [this](const Event&) { tt = 1; });
            regs_.on(area, Ev::TouchEnd, member.up, [this](const Event&) { tt = 2; });
        } else {
            // The latest input wins: a press ends a let-go S key's fall.
            regs_.on(area, Ev::Press, member.down, [this](const Event&) {
                tt = 1;
                if (keybroad == 2) keybroad = 0;
            });
            regs_.on(area, Ev::Release, member.up, [this](const Event&) { tt = 2; });
        }
    } else {
        stage().warn("'" + className() + "' has no touch area '" + member.area + "'");
    }
    if (member.versus) {
        stage().setTouchMode(TouchMode::TouchPoint);
    } else {
        regs_.onKeyDown("boil_keybroad", [this](int code) {
            if (code != kKeyS) return;
            keybroad = 1;
            if (tt == 2) tt = 0;  // and S ends a let-go touch's fall
        });
        regs_.onKeyUp("boil_keybroadup", [this](int code) {
            if (code == kKeyS) keybroad = 2;
        });
    }
    regs_.onFrame(member.update, [this] { update(); });
}

void HeatControl::showLight(bool lit) {
    if (Clip* light = childClip(member.light)) light->gotoAndStop(lit ? kLightLit : kLightDim);
}

void HeatControl::update() {
    DisplayObject* marker = child(member.marker);
    DisplayObject* band = child(member.band);
    if (!marker || !band) return;
    double& mx = marker->x;
    if (tt == 1)
        mx += kHeatSpeed;
    else if (tt == 2)
        mx -= kHeatSpeed;
    else if (tt == 3 && member.versus)
        mx = kHeatLow;
    if (!member.versus)
        if (GameState* root = GameState::get()) band->setWidth(root->heatBand());
    if (mx <= kHeatLow) mx = kHeatLow;
    if (mx >= kHeatHigh) {
        mx = kHeatHigh;
    } else if (!member.versus) {
        // The key moves the marker after the lower bound: a let-go S key
        // leaves a marker at the bottom 8 px below it.
        if (keybroad == 1)
            mx += kHeatSpeed;
        else if (keybroad == 2)
            mx -= kHeatSpeed;
    }
    const bool inside = marker->hitTestObject(*band);
    int& running = member.versus ? hit : ontime;
    if (inside) {
        showLight(true);
        if (running == 0) {
            if (member.versus) hit = 1;
            t = startTimer(dwellMs(), [this] { expire(); });
            ontime = member.versus ? 0 : 1;
            startDwell();
        }
    } else {
        showLight(false);
        stopTimer(t);
        running = 0;
        quiet();
    }
    showRing();
    showAgain();
}

void HeatControl::showAgain() {
    if (!member.again) return;
    if (DisplayObject* a = child(member.again)) a->visible = tt == 3;
}

void HeatControl::startDwell() {
    quiet();
    dwellStart_ = stage().timeMs();
    if (GameState* root = GameState::get())
        sizzle_ = root->feedback("sizzle", static_cast<int>(std::ceil(dwellMs() / kSizzleMs)));
}

void HeatControl::expire() {
    auto keep = shared_from_this();
    stopTimer(t);
    quiet();
    if (member.versus) {
        tt = 3;
        showAgain();
        callParent(member.callback);
        return;
    }
    detach();
    if (GameState* root = GameState::get()) root->feedback("ding");  // the heat held its time
    callParent(member.callback);
    if (auto* p = dynamic_cast<Clip*>(parent())) p->nextFrame();
}

void registerHeatControls(ClassRegistry& reg) {
    for (const HeatMember& m : heatMembers()) {
        ClassInfo c{m.cls, [&m] { return std::make_shared<HeatControl>(m); }, {m.callback}, {}};
        addLights(c, {m.light});
        reg.add(std::move(c));
    }
}

}  // namespace gk
