#include "shell/buttons.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "shell/game_root.hpp"

namespace gk {

namespace {

constexpr double kPressedScale = 0.92;
// In frames at 30 fps: pressing in takes 0.1 s, springing back 0.2 s.
constexpr int kPressFrames = 3, kReleaseFrames = 6;
constexpr int kFadeFrames = 5;
constexpr double kFadeFrom = 0.55;
constexpr double kRingGap = 6, kRingLine = 6;
// Reading order: buttons whose centres lie within a row's height read left to right.
constexpr double kRowHeight = 60;
constexpr double kKeysLineWidth = 420, kKeysLineHeight = 32, kKeysLineMargin = 12;

constexpr Color kInk{0x4A, 0x2C, 0x1A, 255};
constexpr Color kTurmeric{0xF2, 0xB3, 0x3D, 255};
constexpr Color kCream{0xFF, 0xF3, 0xD6, 255};

std::shared_ptr<RectShape> rect(double w, double h, Color fill, double radius = 0) {
    auto r = std::make_shared<RectShape>();
    r->w = w;
    r->h = h;
    r->fill = fill;
    r->radius = radius;
    r->mouseEnabled = false;
    return r;
}

Vec2 centre(const Rect& b) { return {b.x + b.w / 2, b.y + b.h / 2}; }

// Shown, and every ancestor shown.
bool showing(const DisplayObject* o) {
    // A null object counts as shown, so callers test for null themselves.
    for (; o; o = o->parent())
        if (!o->visible) return false;
    return true;
}

// Shown and taking the pointer (an option of a shut slot lets it through).
bool takesTaps(const DisplayObject* o) {
    for (; o; o = o->parent())
        if (!o->visible || !o->mouseEnabled) return false;
    return true;
}

}  // namespace

// Runs once; later calls return at once, since a second set of listeners would play each press
// twice.
void ButtonFeel::start() {
    if (started_) return;
    started_ = true;
    Stage& st = root_.stage();
    // The listeners hold a raw `this` and test only whether the root is still alive, so this
    // object must live as long as the root does.
    std::weak_ptr<DisplayObject> weak = root_.shared_from_this();
    st.onPressChanged([this, weak](DisplayObject* t, bool down) {
        if (!weak.expired()) pressChanged(t, down);
    });
    st.onKeyWatched([this, weak](int code, bool down) {
        if (!weak.expired()) key(code, down);
    });
    st.onTicked([this, weak] {
        if (!weak.expired()) afterFrame();
    });

    // The overlays lie over the screen holder and under the cursor, and let
    // the pointer through.
    veil_ = rect(kStageWidth, kStageHeight, kCream);
    veil_->name = "fade";
    veil_->alpha = 0;
    shade_ = rect(10, 10, {kInk.r, kInk.g, kInk.b, 46}, 28);
    shade_->name = "pressshade";
    shade_->visible = false;
    ring_ = std::make_shared<DisplayObject>();
    ring_->name = "focusring";
    ring_->mouseEnabled = false;
    ring_->visible = false;
    // Children 0 to 3 are the ink sides and 4 to 7 the turmeric ones over them; afterFrame() finds
    // them by this order.
    for (int i = 0; i < 8; ++i) ring_->addChild(rect(1, 1, i < 4 ? kInk : kTurmeric, kRingLine / 2));
    keysLine_ = std::make_shared<DisplayObject>();
    keysLine_->name = "menukeys";
    keysLine_->mouseEnabled = false;
    keysLine_->visible = false;
    auto pill = rect(kKeysLineWidth, kKeysLineHeight, kCream, kKeysLineHeight / 2);
    keysLine_->addChild(pill);
    auto text = std::make_shared<TextField>();
    text->name = "text";
    text->font = "body";
    text->size = 20;
    text->color = kInk;
    text->align = Align::Center;
    text->w = kKeysLineWidth;
    text->h = 30;
    text->y = 2;
    text->text = "Tab or arrows: move    Enter: choose";
    keysLine_->addChild(text);

    // Without a child named "cur" the overlays go on top of everything.
    size_t at = root_.children().size();
    for (size_t i = 0; i < root_.children().size(); ++i)
        if (root_.children()[i]->name == "cur") at = i;
    // Each insert at the same index pushes the earlier ones up, so the list runs from top to
    // bottom: with children {holder, cur} the result is holder, veil, ring, shade, keys line, cur.
    for (auto& o : std::vector<ObjPtr>{keysLine_, shade_, ring_, veil_}) root_.addChildAt(o, at);
}

// The first registration of a button wins: adding it again changes neither its look nor its choose
// function. A null button is ignored.
void ButtonFeel::add(DisplayObject* button, DisplayObject* look, bool focus, std::function<void()> choose) {
    if (!button) return;
    for (auto& e : entries_)
        if (e.button.lock().get() == button) return;
    Entry e;
    e.button = button->shared_from_this();
    // A button that is not a bare hit area serves as its own look. A hit area given no look keeps
    // none, which is what makes press() use the shade.
    if (!look && button->kind() != Kind::Hit) look = button;
    if (look) e.look = look->shared_from_this();
    e.focus = focus;
    e.choose = std::move(choose);
    entries_.push_back(std::move(e));
}

void ButtonFeel::hotkey(int code, DisplayObject* button) {
    if (button) hotkeys_.emplace_back(code, button->shared_from_this());
}

void ButtonFeel::showPress(DisplayObject* button) {
    pressChanged(button, true, true);
    pressChanged(button, false, true);
}

void ButtonFeel::screenChanged() {
    entries_.clear();
    hotkeys_.clear();
    focus_.reset();
    if (shade_) shade_->visible = false;
    if (veil_) root_.stage().tween(veil_.get(), TweenProp::Alpha, kFadeFrom, 0, kFadeFrames);
}

// ---------------------------------------------------------------- pressed state

void ButtonFeel::pressChanged(DisplayObject* target, bool down, bool byKey) {
    // Climbs from the object actually hit to the nearest registered ancestor, so a press on a
    // label inside a button still presses the button, and only that one.
    for (DisplayObject* o = target; o; o = o->parent())
        for (auto& e : entries_)
            if (e.button.lock().get() == o) {
                // A tap does nothing to a control that is dwelt on: it shows none.
                if (e.choose && !byKey) return;
                if (down)
                    press(e);
                else
                    unpress(e);
                return;
            }
}

void ButtonFeel::press(Entry& e) {
    if (e.pressed) return;
    e.pressed = true;
    root_.feedback("click");
    auto look = e.look.lock();
    if (!look) {
        // A hit area over a card: the card darkens under the finger.
        if (auto b = e.button.lock(); b && shade_) {
            Rect r = b->boundsIn(nullptr);
            shade_->x = r.x;
            shade_->y = r.y;
            shade_->w = r.w;
            shade_->h = r.h;
            shade_->visible = true;
        }
        return;
    }
    // Pressed in about its middle, in its drawing only: what takes the tap,
    // and any move or scale of the screen's own, stay as they are.
    root_.stage().tween(look.get(), TweenProp::LookScale, look->lookScale, kPressedScale, kPressFrames);
}

void ButtonFeel::unpress(Entry& e) {
    if (!e.pressed) return;
    e.pressed = false;
    if (shade_) shade_->visible = false;
    // Springs back from the pressed size, also after a press of no length (a key).
    if (auto look = e.look.lock())
        root_.stage().tween(look.get(), TweenProp::LookScale, kPressedScale, 1, kReleaseFrames);
}

std::vector<std::pair<DisplayObject*, DisplayObject*>> ButtonFeel::tappable() const {
    std::vector<std::pair<DisplayObject*, DisplayObject*>> out;
    for (auto& e : entries_)
        if (auto b = e.button.lock();
            b && !e.choose && b->listens() && b->onStage() && takesTaps(b.get()) && !root_.stage().held(b.get()))
            out.emplace_back(b.get(), e.look.lock().get());
    return out;
}

// ---------------------------------------------------------------- menu keys

// A button the keys reach takes taps now: it has a handler (or is dwelt on),
// is shown, not held still, and does not let the pointer through (an option
// of a slot that is shut).
bool ButtonFeel::canReach(const Entry& e, const std::shared_ptr<DisplayObject>& b) const {
    return e.focus && b && b->onStage() && (e.choose || b->listens()) && takesTaps(b.get()) &&
           !root_.stage().held(b.get());
}

void ButtonFeel::setFocus(DisplayObject* o) {
    focus_ = o->shared_from_this();
    focusAt_ = centre(o->boundsIn(nullptr));
}

void ButtonFeel::moveFocus(DisplayObject* from, DisplayObject* to) {
    if (from && to && focused() == from) setFocus(to);
}

std::vector<DisplayObject*> ButtonFeel::reachable(bool inReadingOrder) const {
    std::vector<DisplayObject*> out;
    for (auto& e : entries_)
        if (auto b = e.button.lock(); canReach(e, b)) out.push_back(b.get());
    if (!inReadingOrder) return out;
    // By rows of the stage, then left to right (each button's place worked
    // out once, not at every comparison).
    std::vector<std::pair<std::pair<double, double>, DisplayObject*>> keyed;
    // Rows are fixed bands of 60 units: centres at y 130 and 170 both fall in band 2 and are
    // ordered by x.
    for (DisplayObject* o : out) {
        Vec2 c = centre(o->boundsIn(nullptr));
        keyed.push_back({{std::floor(c.y / kRowHeight), c.x}, o});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
    return out;
}

void ButtonFeel::key(int code, bool down) {
    if (code == kKeyShift) shift_ = down;
    if (!down) return;
    const bool arrows = !root_.stage().tiltSampled();
    if (code != kKeyEnter && useHotkey(code)) return;
    switch (code) {
        case kKeyTab:
            step(shift_ ? -1 : 1);
            break;
        case kKeyEnter: {
            auto all = reachable(false);
            const bool highlighted = focused() && std::find(all.begin(), all.end(), focused()) != all.end();
            if (highlighted || !useHotkey(code)) choose();
            break;
        }
        case kKeyEscape:
            escape();
            break;
        case kKeyLeft:
            if (arrows) aim(-1, 0);
            break;
        case kKeyRight:
            if (arrows) aim(1, 0);
            break;
        case kKeyUp:
            if (arrows) aim(0, -1);
            break;
        case kKeyDown:
            if (arrows) aim(0, 1);
            break;
        default:
            break;
    }
}

void ButtonFeel::step(int dir) {
    auto all = reachable();
    if (all.empty()) return;
    auto it = std::find(all.begin(), all.end(), focused());
    int n = static_cast<int>(all.size());
    int i = it == all.end() ? (dir > 0 ? 0 : n - 1) : ((static_cast<int>(it - all.begin()) + dir) % n + n) % n;
    setFocus(all[static_cast<size_t>(i)]);
}

void ButtonFeel::aim(double dx, double dy) {
    auto all = reachable();
    if (all.empty()) return;
    DisplayObject* from = focused();
    if (!from || std::find(all.begin(), all.end(), from) == all.end()) {
        setFocus(all.front());
        return;
    }
    const Vec2 c = centre(from->boundsIn(nullptr));
    DisplayObject* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    for (DisplayObject* o : all) {
        if (o == from) continue;
        const Vec2 p = centre(o->boundsIn(nullptr));
        const double along = (p.x - c.x) * dx + (p.y - c.y) * dy;
        const double across = std::fabs((p.x - c.x) * dy) + std::fabs((p.y - c.y) * dx);
        if (along <= 1) continue;
        const double score = along + 2 * across;
        if (score < bestScore) {
            bestScore = score;
            best = o;
        }
    }
    if (best) setFocus(best);
}

void ButtonFeel::choose() {
    auto all = reachable();
    DisplayObject* f = focused();
    if (!f || std::find(all.begin(), all.end(), f) == all.end()) {
        // The first Enter shows where the highlight stands.
        if (!all.empty()) setFocus(all.front());
        return;
    }
    work(f);
}

bool ButtonFeel::useHotkey(int code) {
    for (auto& [c, weak] : hotkeys_)
        if (c == code)
            if (auto b = weak.lock(); b && b->onStage() && showing(b.get()) && !root_.stage().held(b.get())) {
                work(b.get());
                return true;
            }
    return false;
}

// What Enter does on a button: a dwell control does what its dwell does
// (showing the press), any other is tapped.
void ButtonFeel::work(DisplayObject* f) {
    auto keep = f->shared_from_this();
    for (auto& e : entries_)
        if (e.button.lock().get() == f && e.choose) {
            showPress(f);
            auto fn = e.choose;  // may change the screen, and the entries with it
            fn();
            return;
        }
    root_.stage().activate(f);
}

// A highlighted button that went out of sight (Next on the last page) hands
// the highlight to the nearest button the keys reach, so it never vanishes
// under the player's hand; one that only takes no taps for now (an option of
// a slot still opening) keeps it.
void ButtonFeel::keepFocus(const std::vector<DisplayObject*>& all) {
    auto f = focus_.lock();
    if (!f) return;
    if (std::find(all.begin(), all.end(), f.get()) != all.end()) {
        focusAt_ = centre(f->boundsIn(nullptr));
        return;
    }
    if (f->onStage() && showing(f.get())) return;
    DisplayObject* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (DisplayObject* o : all) {
        const Vec2 p = centre(o->boundsIn(nullptr));
        const double d = std::hypot(p.x - focusAt_.x, p.y - focusAt_.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = o;
        }
    }
    if (best)
        setFocus(best);
    else
        focus_.reset();
}

// Escape (a device's back key): pauses or resumes a dish; elsewhere it works
// the screen's back button (`btback`, or `btback2` on a result page), if one is
// shown.
void ButtonFeel::escape() {
    Clip* screen = root_.screen();
    if (!screen) return;
    if (screen->answers("pausefn")) {
        screen->call("pausefn");
        return;
    }
    auto all = reachable();
    for (const char* name : {"btback", "btback2"}) {
        DisplayObject* back = screen->child(name);
        if (!back || std::find(all.begin(), all.end(), back) == all.end()) continue;
        // A back control that is dwelt on (name entry's) goes back as its dwell would.
        work(back);
        return;
    }
}

void ButtonFeel::afterFrame() {
    Stage& st = root_.stage();
    auto all = reachable(false);  // every frame: their order is not needed here
    keepFocus(all);
    DisplayObject* f = focused();
    const bool shown = f && std::find(all.begin(), all.end(), f) != all.end();
    if (ring_) {
        ring_->visible = shown;
        if (shown) {
            Rect b = f->boundsIn(nullptr);
            b = {b.x - kRingGap, b.y - kRingGap, b.w + 2 * kRingGap, b.h + 2 * kRingGap};
            // Four ink sides, and four turmeric ones inside them.
            const auto& kids = ring_->children();
            for (int layer = 0; layer < 2; ++layer) {
                const double t = layer == 0 ? kRingLine + 4 : kRingLine;
                const double in = layer == 0 ? 0 : 2;
                const Rect r{b.x + in, b.y + in, b.w - 2 * in, b.h - 2 * in};
                const Rect sides[4] = {
                    {r.x, r.y, r.w, t}, {r.x, r.y + r.h - t, r.w, t}, {r.x, r.y, t, r.h}, {r.x + r.w - t, r.y, t, r.h}};
                for (int s = 0; s < 4; ++s) {
                    auto* side = as<RectShape>(kids[static_cast<size_t>(layer * 4 + s)].get());
                    side->x = sides[s].x;
                    side->y = sides[s].y;
                    side->w = sides[s].w;
                    side->h = sides[s].h;
                }
            }
        }
    }
    // The keys are stated where a keyboard is, on screens with buttons to reach.
    if (keysLine_) {
        keysLine_->visible = st.keyboard() && !all.empty() && !st.holding();
        // At the foot of the screen, on the first spot that covers no button.
        const double w = kKeysLineWidth, h = kKeysLineHeight, m = kKeysLineMargin;
        const Vec2 spots[] = {{(kStageWidth - w) / 2, kStageHeight - h - 4},
                              {m, kStageHeight - h - 4},
                              {kStageWidth - w - m, kStageHeight - h - 4},
                              {kStageWidth - w - m, m}};
        for (const Vec2& p : spots) {
            const Rect line{p.x, p.y, w, h};
            const bool free = std::none_of(all.begin(), all.end(), [&](DisplayObject* o) {
                const Rect r = o->boundsIn(nullptr);
                return r.x < line.x + line.w && line.x < r.x + r.w && r.y < line.y + line.h && line.y < r.y + r.h;
            });
            if (free) {
                keysLine_->x = p.x;
                keysLine_->y = p.y;
                break;
            }
        }
        if (auto* t = as<TextField>(keysLine_->child("text")))
            t->text = !st.tiltSampled() ? "Tab or arrows: move    Enter: choose" : "Tab: move    Enter: choose";
    }
}

}  // namespace gk
