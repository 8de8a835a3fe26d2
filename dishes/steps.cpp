/*
 * Turns the parameter structs of the dish tables into playable steps: slicing, stirring, holding
 * the heat, dropping an ingredient, pouring, playing an animation and pausing. A table calls the
 * factory functions at the end, which wrap the parameters in shared Step objects. `begin` puts a
 * step's handlers into `d.step()`; after that, frames, keys, drags and calls by name from the
 * controls and clips drive it. Counts and flags live in the DishScreen and its controls, because
 * the steps sit in static tables and their methods are const. Slicing, stirring and pouring clear
 * `d.step()` before anything follows, while the heat control advances the dish itself.
 */
#include "dishes/steps.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "controls/gesture.hpp"
#include "game/game_state.hpp"

namespace gk::dish {

namespace {

// Looks a control's class up by its text. The result points into the vector, so the vector must
// outlive the step that keeps it. An unknown class gives null, and the steps then offer no
// callbacks and ignore keys.
template <class M>
const M* memberOf(const std::vector<M>& members, const char* cls) {
    for (const M& m : members)
        if (std::strcmp(m.cls, cls) == 0) return &m;
    return nullptr;
}

// Adds the names given (none for a null one) to a step's children.
void name(std::vector<std::string>& out, std::initializer_list<const char*> names) {
    // Optional parts are plain null pointers in the parameters, and dropping them here lets the
    // callers list every possible child without testing each one.
    for (const char* n : names)
        if (n) out.emplace_back(n);
}

// Where an animation a step starts begins: its label `start`.
constexpr const char* kStart = "start";
// A clip played from its label `start`, else from `otherwise`.
void playFromStart(Clip& c, int otherwise) {
    // A label the clip lacks gives frame 0, which tests false, so `otherwise` is used instead of
    // jumping to a label that isn't there.
    if (c.frameOfLabel(kStart))
        c.gotoAndPlay(kStart);
    else
        c.gotoAndPlay(otherwise);
}

void hideCur(DishScreen& d) {
    if (Clip* c = d.game().cur()) c->visible = false;
}
void showCur(DishScreen& d) {
    if (Clip* c = d.game().cur()) c->visible = true;
}

}  // namespace

// ---------------------------------------------------------------- pieces

void Tally::show(DishScreen& d, const char* control, double count, double need, const std::string& what) const {
    // Found by name, so a step creates its counter at the first call and later calls only rewrite
    // the text. A child of that name that is no Clip counts as none.
    auto* t = dynamic_cast<Clip*>(d.child(kTallyName));
    if (!t) {
        auto made = d.stage().create("dish_tally");
        if (!made) return;
        made->name = kTallyName;
        // The counter is for reading only and must not take presses meant for what lies beneath
        // it.
        made->mouseEnabled = false;
        d.addOverlay(made);
        t = made.get();
        place(d, *t, control);
        // The cleanup holds the counter weakly: it neither keeps it alive nor touches it when it
        // has already gone, and it removes it only while it still has a parent.
        std::weak_ptr<DisplayObject> weak = made;
        d.step().adopt(kTallyName, [weak] {
            if (auto o = weak.lock())
                if (o->parent()) o->parent()->removeChild(o.get());
        });
    }
    auto text = [t](const char* name, const std::string& v) {
        if (auto* f = as<TextField>(t->child(name))) f->text = v;
    };
    // Key presses add fractions, so the count is rounded down to whole ones: 3.8 of 12 reads "3 /
    // 12".
    text("count", std::to_string(static_cast<long long>(std::floor(count))) + " / " +
                      std::to_string(static_cast<long long>(need)));
    text("what", what);
}

void Tally::place(DishScreen& d, DisplayObject& t, const char* control) const {
    constexpr double kGap = 16, kW = 200, kH = 96, kStageW = 1280, kStageH = 720, kEdge = 8;
    // A place given by the dish wins and is used as it stands, without being held inside the stage
    // edges.
    if (at) {
        t.x = at->x;
        t.y = at->y;
        return;
    }
    DisplayObject* c = d.child(control);
    if (!c) return;
    const Rect b = c->boundsIn(&d);
    // Beside the control at its lower corner (the hints' keys stand level
    // with its middle), on the right where it fits, else on the left.
    double x = b.x + b.w + kGap;
    // With the control at x 900 and 150 wide, x is 1066 and the right side ends at 1266, inside
    // 1272. At 160 wide it would end at 1276, so the counter goes left, to 900 - 16 - 200 = 684.
    if (x + kW > kStageW - kEdge) x = b.x - kGap - kW;
    t.x = std::clamp(x, kEdge, kStageW - kEdge - kW);
    // A control from y 300 to 500 puts the counter at 500 - 24 = 476. The clamp keeps its whole
    // height on the stage, so y stays from 8 to 616.
    t.y = std::clamp(b.y + b.h - kH / 4, kEdge, kStageH - kEdge - kH);
}

// Starts the tool following the pointer. The frame handler keeps `this`, which is part of the
// step's parameters, so the step must outlive its registrations; `rest` is copied.
void PointerTool::install(DishScreen& d, std::optional<Vec2> rest) const {
    if (!tool) return;  // a step without a tool
    // The tool sits right under the pointer and would otherwise be hit in place of the control it
    // works on.
    if (DisplayObject* t = d.child(tool)) t->mouseEnabled = false;
    d.step().onFrame(handler, [this, &d, rest] { place(d, rest); });
}

// Runs at each frame. The resting place applies only when one was given and the finger is lifted;
// otherwise `mode` decides which axes follow the pointer, which are fixed and which are held
// between `lo` and `hi`.
void PointerTool::place(DishScreen& d, std::optional<Vec2> rest) const {
    DisplayObject* t = d.child(tool);
    if (t && restsWith) {
        Clip* pic = d.clip(restsWith);
        // The tool gives way to its picture: it shows while the picture stands on frame 1 and
        // hides while it plays. Without the picture it stays in view.
        t->visible = !pic || pic->currentFrame() == 1;
    }
    if (t && rest && d.stage().fingerLifted()) {
        t->x = rest->x;
        t->y = rest->y;
    } else if (t) {
        const double px = d.mouseX(), py = d.mouseY();
        switch (mode) {
            case Both:
                t->x = px;
                t->y = py;
                break;
            case FixedX:
                t->x = fixed;
                t->y = py;
                break;
            case ClampedXFixedY:
                // `lo` must not exceed `hi`, or std::clamp is undefined. With 469.45 and 661.45, a
                // pointer at 700 leaves the tool at 661.45.
                t->x = std::clamp(px, lo, hi);
                t->y = fixed;
                break;
            case BothClampedX:
                t->x = std::clamp(px, lo, hi);
                t->y = py;
                break;
        }
        // This is repeated at each frame, so a tool with `showTool` can't be put away for longer
        // than a frame by a key.
        if (showTool) t->visible = true;
    }
    // The member `hideCur` hides the free function of the same name, hence the qualified call.
    if (hideCur) dish::hideCur(d);
    // Tested again because `showTool` may just have made the tool visible while its picture is
    // still playing.
    if (t && restsWith) {
        Clip* pic = d.clip(restsWith);
        t->visible = !pic || pic->currentFrame() == 1;
    }
}

void HintTimer::install(DishScreen& d) const {
    // A one-shot that stops itself: it runs its course even when the step
    // ends first, and only leaving the screen stops it sooner.
    const char* h = hint;
    // Registered on the screen and not on `d.step()`, so that clearing the step leaves it running.
    // The handler name is also the key by which the callback and `stop` remove it.
    d.screen().timer(
        handler, ms,
        [&d, h, this] {
            d.show(h, false);
            d.screen().remove(handler);
        },
        &d.handle(field));
}

// Only the timer goes; the hint keeps whatever visibility it has at that moment.
void HintTimer::stop(DishScreen& d) const { d.screen().remove(handler); }

// Starts each named clip that exists, from `start` or else from frame 1. Nothing here advances the
// dish, so one of the clips has to do that.
void ThenPlay::play(DishScreen& d) const {
    for (const char* name : clips)
        if (Clip* c = d.clip(name)) playFromStart(*c, 1);
}

// Carries a piece along with the ladle. A piece must touch both the ladle and the pan, so one
// outside the pan isn't picked up.
void LadlePieces::follow(DishScreen& d, const char* ladle) const {
    DisplayObject* l = d.child(ladle);
    DisplayObject* p = d.child(pan);
    if (!l || !p) return;
    for (const char* name : pieces) {
        DisplayObject* piece = d.child(name);
        if (piece && piece->hitTestObject(*l) && piece->hitTestObject(*p)) {
            piece->x = l->x;
            piece->y = l->y;
            // One piece a frame is moved. When several lie under the ladle, the earliest in the
            // list wins, which keeps them from all jumping to the same point at once.
            return;
        }
    }
}

// Shows which way to correct the heat. Without a marker position the hints stay as they are.
void HeatHints::update(DishScreen& d) const {
    auto* ctl = dynamic_cast<HeatControl*>(d.child(kControl));
    const std::optional<double> x = ctl ? ctl->markerX() : std::nullopt;
    if (!x) return;
    Clip* h = d.clip(hint);
    // Both limits belong to the band: a marker exactly on `kLow` or `kHigh` hides the hints. Below
    // the band the hint asks to hold on, above it to let go.
    if (*x < kLow || *x > kHigh) {
        if (h) h->gotoAndStop(*x < kLow ? kHoldOn : kLetGo);
        d.show(hint, true);
        d.show(companion, true);
    } else {
        d.show(hint, false);
        d.show(companion, false);
    }
}

// Turns a counter into a picture stage by dividing out the game's factor, so the picture needs the
// same stages at any factor. With a factor of 2, a counter of 5 gives 2.5 and so stage 2.
void SliceProgress::show(DishScreen& d, double counter) const {
    const int v = static_cast<int>(std::floor(counter / (stirring ? d.game().stirFactor() : d.game().slideFactor())));
    // The stage is kept in `ss` or in the extra field called `value`. The name is compared as
    // text, so it must not be null.
    if (std::strcmp(value, "ss") == 0)
        d.ss = v;
    else
        d.extra(value) = v;
    Clip* p = d.clip(picture);
    // Without `labels` the stage is the frame number itself. With "cut" and stage 3 the picture
    // goes to "cut3", and it stays where it is when that label is missing.
    if (p && !labels)
        p->gotoAndStop(v);
    else if (p && p->frameOfLabel(labels + std::to_string(v)))
        p->gotoAndStop(labels + std::to_string(v));
    d.show(hint, false);
}

// ---------------------------------------------------------------- slicing

namespace {

// A step whose control counts slices up to a required number, with a key pair as a second way to
// raise the same counter. The control reports each slice and the end by name through `call`; keys
// reach the same end through `key`, and both meet in `stepDone`.
class SliceStep : public Step {
public:
    explicit SliceStep(SliceParams p) : p_(std::move(p)), m_(memberOf(slideMembers(), p_.cls)) {}

    std::vector<std::string> callbacks() const override {
        if (!m_) return {};
        // These are the names `call` answers to. They come from the control's class, not from the
        // dish.
        return {m_->slice, m_->step};
    }

    std::vector<std::string> children() const override {
        std::vector<std::string> c;
        name(c, {p_.control, p_.tool.tool, p_.tool.restsWith, p_.progress.picture, p_.progress.hint});
        for (const char* clip : p_.then.clips) name(c, {clip});
        return c;
    }
    std::vector<std::pair<std::string, std::string>> labels() const override {
        if (!p_.progress.picture || !p_.progress.labels) return {};
        // Only the first stage's label is listed, for example "cut1"; `show` checks the later ones
        // as it reaches them.
        return {{p_.progress.picture, std::string(p_.progress.labels) + "1"}};
    }
    std::vector<std::pair<std::string, std::string>> controls() const override { return {{p_.control, p_.cls}}; }

    // Resets what the step counts before any handler can run. `def` has to be set before the
    // control checks its count and before the tally works out the total.
    void begin(DishScreen& d) const override {
        d.ss = 0;
        if (p_.rounds > 1) d.num = 0;
        // The key pair remembers its last presses in these two fields, so leftovers from an
        // earlier step must not count towards this one.
        if (p_.keys) d.tmpkey = d.tmpkey2 = 0;
        d.game().def = p_.base;
        p_.tool.install(d);
        if (p_.keys)  // the step's one key handler serves its pair and its tap key
            d.step().onKeyDown(p_.keys->handler, [this, &d](int code) { key(d, code); });
        if (m_) adoptControl(d.step(), d.child(p_.control), m_->check);
        // Last, because the text is made from `num`, `def` and the counter.
        showTally(d);
    }

    void call(DishScreen& d, const std::string& name) const override {
        if (!m_) return;
        if (name == m_->slice)
            slice(d);
        else if (name == m_->step)
            stepDone(d);
    }

private:
    static constexpr int kTapKey = kKeyZ;  // CutAndTap's tap key and what a tap adds
    static constexpr double kTapIncrement = 0.05;

    bool keysTakeOver() const {
        return p_.keyStyle == SliceKeys::TakeOver || p_.keyStyle == SliceKeys::TakeOverShowingEveryKey;
    }
    DisplayObject* control(DishScreen& d) const { return d.child(p_.control); }
    // A control without a readable counter counts as 0. This and `setCounter` use `m_` unchecked,
    // so callers test it first.
    double counter(DishScreen& d) const { return numberOf(control(d), m_->counter).value_or(0); }
    void setCounter(DishScreen& d, double v) const { setNumber(control(d), m_->counter, v); }
    // The count the control checks: `def` of the game root, set at the step's start.
    double required(DishScreen& d) const { return std::floor(d.game().def.value_or(p_.base) * d.game().slideFactor()); }

    // A control that wants its count exactly is never raised past it: two
    // slices between two of its checks would otherwise leave it unable to end.
    void raise(DishScreen& d, double by) const {
        // With 7 required and the counter at 6.5, a slice would give 7.5; an exact control gets 7
        // and can still end.
        double v = addKeyCount(counter(d), by);
        if (m_->exact) v = std::min(v, required(d));
        setCounter(d, v);
    }

    void slice(DishScreen& d) const {
        // Once a key has put the tool away, the pointer's slices no longer count in these styles
        // and the keys alone carry the step on.
        if (keysTakeOver() && !toolShown(d)) return;
        raise(d, 1);
        p_.progress.show(d, counter(d));
        if (p_.sound)
            d.game().playEF(p_.sound);
        else
            d.game().feedback("chop");  // a step with a chop effect of its own has no second one
        d.game().haptic(GameState::Haptic::Slice);
        showTally(d);
    }

    // A key press counted: a chop for every whole slice it completes (unless
    // the step chops with an effect of its own), and the counter.
    void keyCounted(DishScreen& d, double before) const {
        // Compares whole slices before and after: from 0.8 to 1.0 chops, from 0.4 to 0.6 is
        // silent. At 0.2 a press that is one chop in five counted presses.
        if (std::floor(counter(d)) > std::floor(before)) {
            if (!p_.sound) d.game().feedback("chop");
            d.game().haptic(GameState::Haptic::Slice);
        }
        showTally(d);
    }

    void showTally(DishScreen& d) const {
        if (!m_) return;
        std::string what = p_.counts;
        // `num` holds the finished rounds, so with one of three done it reads "round 2/3". The
        // minimum keeps it from naming a round beyond the last.
        if (p_.rounds > 1)
            what += ", round " + std::to_string(std::min(d.num + 1, p_.rounds)) + "/" + std::to_string(p_.rounds);
        p_.tally.show(d, p_.control, counter(d), required(d), what);
    }

    bool toolShown(DishScreen& d) const {
        DisplayObject* t = d.child(p_.tool.tool);
        return t && t->visible;
    }

    // Handles the pair, the tap key and the end of the step in one pass. The goal is tested after
    // any key that isn't a menu key, even one that added nothing.
    void key(DishScreen& d, int code) const {
        if (!m_ || isMenuKey(code)) return;  // the menus' and the pause's keys are not the step's
        if (keysTakeOver()) {
            // Any such key puts the tool away, but the hint goes only for a key of the pair, so a
            // stray press doesn't take the instructions away.
            d.show(p_.tool.tool, false);
            if (code == p_.keys->first || code == p_.keys->second) d.show(p_.progress.hint, false);
        }
        // `press` decides from the two remembered fields whether this key counts.
        if (p_.keys && p_.keys->press(d.tmpkey, d.tmpkey2, code)) {
            const double before = counter(d);
            raise(d, p_.keys->increment);
            // The styles differ in what a counted press shows: these two move the progress
            // picture, `CutAndTap` only hides the hint because its picture moves with the tap key.
            if (p_.keyStyle == SliceKeys::Alternate || p_.keyStyle == SliceKeys::TakeOver)
                p_.progress.show(d, counter(d));
            else if (p_.keyStyle == SliceKeys::CutAndTap)
                d.show(p_.progress.hint, false);
            keyCounted(d, before);
        }
        // A separate test and not an else, so the tap key works whatever the pair made of the
        // press. At 0.05 a tap, twenty taps make one slice.
        if (p_.keyStyle == SliceKeys::CutAndTap && code == kTapKey) {
            const double before = counter(d);
            raise(d, kTapIncrement);
            p_.progress.show(d, counter(d));
            keyCounted(d, before);
        }
        // Kept in a variable because the reset on the next line would make a second test fail. The
        // counter goes to 0 before `stepDone`, so the control doesn't find it full and end the
        // step as well.
        const bool done = counter(d) >= required(d);
        if (done) setCounter(d, 0);
        // Comes after the reset, so the finishing press shows stage 0.
        if (p_.keyStyle == SliceKeys::TakeOverShowingEveryKey) p_.progress.show(d, counter(d));
        if (done) stepDone(d);
    }

    // Ends a round, or the step after its last round. With three rounds the first two calls only
    // reset the counter; the third goes on to clear the step.
    void stepDone(DishScreen& d) const {
        if (p_.rounds > 1) {
            d.num += 1;
            if (d.num < p_.rounds) {
                setCounter(d, 0);  // another round; the progress picture keeps its frame
                showTally(d);
                return;
            }
        }
        // Cleared before the dish moves on, since clearing afterwards could take away handlers the
        // next step has registered.
        d.step().clear();
        if (p_.then.any())
            p_.then.play(d);
        else
            d.advance();
    }

    // Must stay declared before `m_`: the constructor moves the parameters in here and then reads
    // the class from here.
    SliceParams p_;
    const SlideMember* m_;
};

// ---------------------------------------------------------------- stirring

class StirStep : public Step {
public:
    // Kneading is stirring with a progress picture and one extra count a circle. Without it
    // `progress_` stays empty and the bonus is 0.
    explicit StirStep(StirParams p) : p_(std::move(p)), m_(memberOf(stirMembers(), p_.cls)) {
        if (p_.kneading) {
            circleBonus_ = 1;  // a round of kneading counts twice
            progress_ = SliceProgress{.picture = p_.kneading->picture, .value = p_.kneading->value, .stirring = true};
        }
    }

    std::vector<std::string> callbacks() const override {
        if (!m_) return {};
        return {m_->circle, m_->step};
    }

    std::vector<std::string> children() const override {
        std::vector<std::string> c;
        name(c,
             {p_.control, p_.tool.tool, p_.tool.restsWith, p_.keyPicture, p_.circlePicture, p_.keyHint, p_.circleHint});
        if (progress_) name(c, {progress_->picture, progress_->hint});
        if (!p_.pieces.pieces.empty()) name(c, {p_.pieces.pan});
        for (const char* piece : p_.pieces.pieces) name(c, {piece});
        if (p_.hintTimer) name(c, {p_.hintTimer->hint});
        return c;
    }
    std::vector<std::pair<std::string, std::string>> labels() const override {
        std::vector<std::pair<std::string, std::string>> l;
        // Both pictures must have the label `start`, because `playPicture` jumps there with no
        // other frame to fall back on.
        for (const char* pic : {p_.keyPicture, p_.circlePicture})
            if (pic) l.emplace_back(pic, kStart);
        return l;
    }
    std::vector<std::pair<std::string, std::string>> controls() const override { return {{p_.control, p_.cls}}; }

    // Prepares the tool, the control, the hint timer and the keys. The control gets its base count
    // here, before the tally asks `required` for it.
    void begin(DishScreen& d) const override {
        DisplayObject* c = d.child(p_.control);
        if (progress_) {
            if (std::strcmp(progress_->value, "ss") == 0)
                d.ss = 0;
            else
                d.extra(progress_->value) = 0;
        }
        // The resting place is worked out once, from where the ladle and the guide lines stand as
        // the step begins.
        p_.tool.install(d, ladleRest(d));
        if (!p_.pieces.pieces.empty())
            d.step().onFrame(p_.pieces.handler, [this, &d] { p_.pieces.follow(d, p_.tool.tool); });
        // Counting starts only for a known class whose child really is a StirControl; otherwise
        // the cast gives null and this part is left out.
        if (auto* stir = m_ ? dynamic_cast<StirControl*>(c) : nullptr) {
            stir->startCounting(p_.base);
            adoptControl(d.step(), c, m_->check);
        }
        if (p_.hintTimer) p_.hintTimer->install(d);
        if (p_.keys) {
            d.tmpkey = d.tmpkey2 = 0;
            d.step().onKeyDown(p_.keys->handler, [this, &d](int code) { key(d, code); });
        }
        showTally(d, 0);
    }

    void call(DishScreen& d, const std::string& name) const override {
        if (!m_) return;
        if (name == m_->step)
            stepDone(d);
        else if (name == m_->circle)
            circle(d);
    }

    void timeUp(DishScreen& d) const override {
        // The hint timer lives on the screen and survives the step, so a hint that must not
        // outlast the clock is stopped here.
        if (p_.hintTimer && p_.hintTimer->endsAtTimeUp) p_.hintTimer->stop(d);
    }

private:
    // Where a lifted finger leaves the ladle: its hit area on the middle of
    // the four guide lines, which it touches none of (the step can end).
    std::optional<Vec2> ladleRest(DishScreen& d) const {
        // No resting place is given unless the control works with a ladle, and the ladle, its hit
        // area and the lines are all there; the tool then keeps following the pointer.
        if (!m_ || !m_->ladle || !p_.tool.tool) return std::nullopt;
        auto* c = dynamic_cast<StirControl*>(d.child(p_.control));
        DisplayObject* ladle = d.child(p_.tool.tool);
        DisplayObject* hit = ladle ? ladle->child("talil_hit") : nullptr;
        const std::optional<Vec2> mid = c ? c->linesMiddle(d) : std::nullopt;
        if (!hit || !mid) return std::nullopt;
        const Rect h = hit->boundsIn(&d);
        // Takes off the distance from the ladle's origin to the middle of its hit area. With the
        // ladle at (100, 100), that middle at (130, 180) and the lines' middle at (600, 400), the
        // ladle rests at (570, 320).
        return Vec2{mid->x - (h.x + h.w / 2 - ladle->x), mid->y - (h.y + h.h / 2 - ladle->y)};
    }

    // A stirring picture plays once from its label `start`, restarting if it still runs.
    static void playPicture(DishScreen& d, const char* name) {
        if (Clip* pic = d.clip(name)) pic->gotoAndPlay(kStart);
    }

    double required(DishScreen& d) const {
        // The count the control checks: its own base count, set at the step's start.
        const double base = numberOf(d.child(p_.control), m_->base).value_or(p_.base);
        return std::floor(base * d.game().stirFactor());
    }

    // Counted in circles: where the dish adds to each circle (the dumplings'
    // kneading counts a round twice), the counter over what a circle adds.
    void showTally(DishScreen& d, double counted) const {
        // With a bonus of 1 a circle adds 2, so a counter of 6 reads as 3 circles. A requirement
        // of 9 rounds up to 5, since half a circle can't finish it.
        const double per = 1 + circleBonus_;
        if (m_) Tally{}.show(d, p_.control, counted / per, std::ceil(required(d) / per), "circles");
    }

    // Answers the control's report of a circle. The bonus is added first, so the progress picture
    // and the tally below already include it.
    void circle(DishScreen& d) const {
        DisplayObject* c = d.child(p_.control);
        if (circleBonus_ != 0) setNumber(c, m_->counter, numberOf(c, m_->counter).value_or(0) + circleBonus_);
        d.show(p_.circleHint, false);
        playPicture(d, p_.circlePicture);
        if (progress_) progress_->show(d, numberOf(c, m_->counter).value_or(0));
        // `stir` calls before it counts the circle, the others after.
        d.game().feedback("stir");
        d.game().haptic(GameState::Haptic::Circle);
        // A control that reports before counting is still one behind, so the tally adds that
        // circle itself.
        showTally(d, numberOf(c, m_->counter).value_or(0) + (m_->circleFirst ? 1 : 0));
    }

    // The keyboard way to stir. `counter` is a local copy, kept in step with the control, so the
    // final test sees the press just added.
    void key(DishScreen& d, int code) const {
        if (!m_ || isMenuKey(code)) return;  // the menus' and the pause's keys are not the step's
        if (p_.keysHideTool) d.show(p_.tool.tool, false);
        DisplayObject* c = d.child(p_.control);
        double counter = numberOf(c, m_->counter).value_or(0);
        if (p_.keys->press(d.tmpkey, d.tmpkey2, code)) {
            playPicture(d, p_.keyPicture);
            d.show(p_.keyHint, false);
            const double before = counter;
            counter = addKeyCount(counter, p_.keys->increment);
            setNumber(c, m_->counter, counter);
            if (progress_) progress_->show(d, counter);
            // Sound and vibration come once for each whole circle reached, not for each press.
            if (std::floor(counter) > std::floor(before)) {
                d.game().feedback("stir");
                d.game().haptic(GameState::Haptic::Circle);
            }
            showTally(d, counter);
        }
        if (counter >= required(d)) {
            setNumber(c, m_->counter, 0);
            // The control's check goes before the step ends, so that it can't report the same end
            // a second time.
            d.step().remove(m_->check);
            stepDone(d);
        }
    }

    void stepDone(DishScreen& d) const {
        d.step().clear();
        d.advance();
    }

    StirParams p_;
    const StirMember* m_;
    // Kneading's: added to the control's count at each circle, and the
    // picture moved at each circle and alternation.
    double circleBonus_ = 0;
    std::optional<SliceProgress> progress_;
};

// ---------------------------------------------------------------- heat

class HeatStep : public Step {
public:
    // Holds the heat in its band. The control does the measuring; this step only keeps the hints
    // up to date and clears itself when the control is done.
    explicit HeatStep(HeatParams p) : p_(std::move(p)) {}

    // The control calls `rm` when it completes, then advances the dish itself.
    static constexpr const char* kDone = "rm";

    std::vector<std::string> callbacks() const override { return {kDone}; }
    std::vector<std::string> children() const override {
        // The dotted name stands for the marker inside the control, which `HeatHints::update`
        // relies on.
        std::vector<std::string> c{HeatHints::kControl, std::string(HeatHints::kControl) + "." + HeatHints::kMarker};
        name(c, {p_.hints.hint, p_.hints.companion});
        return c;
    }
    std::vector<std::pair<std::string, std::string>> labels() const override {
        // The hint must not be null here, because it is made into a std::string.
        return {{p_.hints.hint, HeatHints::kHoldOn}, {p_.hints.hint, HeatHints::kLetGo}};
    }

    void begin(DishScreen& d) const override {
        if (p_.showCur) showCur(d);
        d.step().onFrame(HeatHints::kHandler, [this, &d] { p_.hints.update(d); });
        adoptControl(d.step(), d.child(HeatHints::kControl), HeatHints::kControl);
    }

    void call(DishScreen& d, const std::string& name) const override {
        // Clears without advancing: the control does that next, and a second advance would skip a
        // step.
        if (name == kDone) d.step().clear();
    }

private:
    HeatParams p_;
};

// ---------------------------------------------------------------- ingredient drop

// The names an ingredient drop uses, from its ingredient and decoy.
struct DropNames {
    // For "namprik" with suffix "2" these become "hitnamprik", "namprikmc", "dragnamprik",
    // "namprikDOWNfn", "namprikUPfn" and "AB2", and for the decoy "ingre_wrong2" with the labels
    // "aa2" and "bb2".
    std::string ingredient, hit, starter, test, press, release, key;
    std::string decoy, decoyHit, decoyPress, decoyRelease, labelE, labelR;

    explicit DropNames(const DropParams& p) : ingredient(p.ingredient ? p.ingredient : "") {
        const std::string& i = ingredient;
        // An empty name means the whole ingredient is tested against the target.
        hit = p.wholeIngredient ? "" : p.hit ? p.hit : "hit" + i;
        starter = i + "mc";
        test = "drag" + i;
        // The two spellings of the drag handlers: "dragDownsugar" when the drag word comes first,
        // otherwise "sugarDOWNfn". A name given by the dish wins over both.
        const bool dragFirst = p.dragNames == DropParams::DragFirst;
        press = p.press ? p.press : dragFirst ? "dragDown" + i : i + "DOWNfn";
        release = p.release ? p.release : dragFirst ? "dragUp" + i : i + "UPfn";
        if (const Decoy* dc = p.decoy ? &*p.decoy : nullptr) {
            const std::string n = dc->suffix;
            // Labels may be numbered apart from the decoy: suffix "5" with key labels "4" gives
            // the handler "ingre_wrongDOWNfn5" but the labels "aa4" and "bb4" and the key handler
            // "AB4".
            const std::string labels = dc->keyLabels ? dc->keyLabels : dc->suffix;
            decoy = dc->decoy ? dc->decoy : "ingre_wrong" + n;
            decoyHit = dc->hit;
            decoyPress = "ingre_wrongDOWNfn" + n;
            decoyRelease = "ingre_wrongUPfn" + n;
            labelE = "aa" + labels;
            labelR = "bb" + labels;
            key = p.key ? p.key : "AB" + labels;
        } else {
            key = p.key ? p.key : "Q";
        }
    }
};

// The clip that plays when a decoy is dropped, and its label where the drop
// step puts it away.
constexpr const char* kWrongDrop = "wrongg";
constexpr const char* kWrongDropOver = "over";

// Dragging the ingredient onto its target, or pressing its key, ends in `done`; a decoy ends in
// `wrongDrop` and the step goes on. The step has no callback of its own: `done` starts the starter
// clip and leaves the rest to it.
class DropStep : public Step {
public:
    // The names are built from `p_`, not from the emptied argument, so `p_` must stay declared
    // before `n_`.
    explicit DropStep(DropParams p) : p_(std::move(p)), n_(p_) {}

    std::vector<std::string> children() const override {
        std::vector<std::string> c{n_.ingredient, n_.starter};
        if (!n_.hit.empty()) c.push_back(n_.ingredient + "." + n_.hit);
        name(c, {p_.target, p_.hint});
        if (p_.decoy) {
            for (const std::string* n : {&n_.decoy, &n_.labelE, &n_.labelR}) c.push_back(*n);
            c.push_back(n_.decoy + "." + n_.decoyHit);
            c.emplace_back(kWrongDrop);
        }
        return c;
    }
    std::vector<std::pair<std::string, std::string>> labels() const override {
        if (!p_.decoy) return {};
        std::vector<std::pair<std::string, std::string>> l{{kWrongDrop, kWrongDropOver}};
        // Only a parked decoy restarts the clip from `start`, so only then is that label needed.
        if (p_.decoy->parkOnWrong) l.emplace_back(kWrongDrop, kStart);
        return l;
    }

    void begin(DishScreen& d) const override {
        Registrations& r = d.step();
        if (p_.showCur) showCur(d);
        // Mirrored before any handler is registered, so dragging and testing start from the final
        // places.
        if (d.info.itemsSideOpen && d.game().leftHanded) mirrorItems(d);
        DisplayObject* ing = d.child(n_.ingredient);
        r.onFrame(n_.test, [this, &d] { test(d); });
        r.on(ing, Ev::Press, n_.press, [ing](const Event&) { ing->startDrag(); });
        r.on(ing, Ev::Release, n_.release, [ing](const Event&) { ing->stopDrag(); });
        if (const Decoy* dc = p_.decoy ? &*p_.decoy : nullptr) {
            DisplayObject* wrongPic = d.child(n_.decoy);
            // Picks the wrong ingredient's picture by chance from the dish's range of frames; {1,
            // 4} gives one of four.
            if (Clip* pic = d.childClip(n_.decoy))
                pic->gotoAndStop(d.game().randomm(dc->pictures.from, dc->pictures.to));
            if (Clip* w = d.clip(kWrongDrop)) {
                // A wrong drop in an earlier step may have left this clip hidden or part way
                // through, so it is rewound and shown again.
                w->gotoAndStop(1);
                w->visible = true;
            }
            r.on(wrongPic, Ev::Press, n_.decoyPress, [wrongPic](const Event&) { wrongPic->startDrag(); });
            r.on(wrongPic, Ev::Release, n_.decoyRelease, [wrongPic](const Event&) { wrongPic->stopDrag(); });
            r.onKeyDown(n_.key, [this, &d, dc](int code) {
                // With a decoy, E and R stand for the two items and other keys do nothing. Which
                // of them is right depends on the dish's `correctKey`.
                if (code != kKeyE && code != kKeyR) return;
                if (code == dc->correctKey)
                    done(d, true);
                else
                    wrongDrop(d);
            });
        } else {
            r.onKeyDown(n_.key, [this, &d](int code) {
                if (code == kKeyQ) done(d, true);
            });
        }
        // A drag the step started ends with the step.
        std::weak_ptr<DisplayObject> weak;
        // Held weakly, so that the cleanup stops the drag only if the ingredient still exists.
        if (ing) weak = ing->shared_from_this();
        r.adopt("drag", [weak, &d] {
            if (auto o = weak.lock()) d.stage().stopDrag(o.get());
        });
    }

private:
    // Left-handed: the ingredient, its decoy and their keys stand mirrored
    // about the target's middle (kept on the stage); the hint's hand turns too.
    void mirrorItems(DishScreen& d) const {
        DisplayObject* target = d.child(p_.target);
        if (!target) return;
        const Rect t = target->boundsIn(&d);
        const double mid = t.x + t.w / 2;
        auto move = [&](const std::string& name) {
            DisplayObject* o = name.empty() ? nullptr : d.child(name);
            // The boxes are measured in the dish's coordinates, so only its direct children can be
            // moved by changing x.
            if (!o || o->parent() != &d) return;
            const Rect b = o->boundsIn(&d);
            // With the target's middle at 600, an item from 900 to 1000 gets its left edge at 1200
            // - 1000 = 200. The inner maximum keeps the upper limit from falling below 0 for an
            // item wider than the stage, where std::clamp would be undefined.
            const double left = std::clamp(2 * mid - (b.x + b.w), 0.0, std::max(0.0, kStageWidth - b.w));
            // Shifted by the difference and not set to `left`, because an item's origin need not
            // be the left edge of its box.
            o->x += left - b.x;
        };
        move(n_.ingredient);
        if (p_.decoy) {
            move(n_.decoy);
            move(n_.labelE);
            move(n_.labelR);
        }
        if (DisplayObject* h = p_.hint ? d.child(p_.hint) : nullptr; h && h->parent() == &d) {
            h->x = 2 * mid - h->x;
            h->scaleX = -h->scaleX;
        }
    }

    // Runs at each frame, whether or not something is being dragged. The ingredient is tested
    // first, so it wins when both items touch the target in the same frame.
    void test(DishScreen& d) const {
        DisplayObject* ing = d.child(n_.ingredient);
        DisplayObject* target = d.child(p_.target);
        if (!ing || !target) return;
        DisplayObject* hit = n_.hit.empty() ? ing : ing->child(n_.hit);
        const Clip* starter = d.childClip(n_.starter);
        // Where the dish asks for it, a drop counts only while the starter clip rests on frame 1;
        // with no starter clip it then doesn't count at all.
        const bool counts = !p_.whileStarterRests || (starter && starter->currentFrame() == 1);
        if (counts && hit && hit->hitTestObject(*target)) {
            done(d, false);
        } else if (p_.decoy) {
            DisplayObject* decoy = d.child(n_.decoy);
            DisplayObject* dhit = decoy ? decoy->child(n_.decoyHit) : nullptr;
            if (dhit && dhit->hitTestObject(*target)) wrongDragged(d);
        }
        // Puts the wrong-drop clip away once it reaches its label `over`, and rewinds it for the
        // next wrong drop.
        if (p_.decoy)
            if (Clip* w = d.clip(kWrongDrop); w && w->currentFrame() == w->frameOfLabel(kWrongDropOver)) {
                w->visible = false;
                w->gotoAndStop(1);
            }
    }

    // Takes the decoy away for both the wrong key and the wrong drag. The ingredient and its
    // handlers stay, so the player can go on with the right one.
    void wrongDrop(DishScreen& d) const {
        const Decoy& dc = *p_.decoy;
        bool shown = false;  // the knock comes once, with the decoy going (its hidden hit area may stay on the target)
        if (DisplayObject* decoy = d.child(n_.decoy)) {
            shown = decoy->visible;
            decoy->visible = false;
            d.stage().stopDrag(decoy);
        }
        if (Clip* w = d.clip(kWrongDrop)) w->play();
        // Hides the key label of the wrong item: when E is correct that is the R label, and the
        // other way round.
        d.show((dc.correctKey == kKeyE ? n_.labelR : n_.labelE).c_str(), false);
        if (shown) {
            d.game().feedback("wrong");
            d.game().haptic(GameState::Haptic::Decoy);
        }
    }

    // The decoy dragged onto the target; where the dish says so it is parked
    // at the origin and the wrong-drop clip starts again.
    void wrongDragged(DishScreen& d) const {
        const Decoy& dc = *p_.decoy;
        wrongDrop(d);
        // Parking takes the decoy away from the target. Left there, it would be found again at the
        // next frame and restart the clip each time.
        if (DisplayObject* decoy = d.child(n_.decoy); decoy && dc.parkOnWrong) {
            decoy->x = 0;
            decoy->y = 0;
        }
        if (Clip* w = d.clip(kWrongDrop); w && dc.parkOnWrong && w->frameOfLabel(kStart)) w->gotoAndPlay(kStart);
    }

    // Completes the drop for either way of doing it. The test and the key handler go first, so
    // that one drop can't be counted twice.
    void done(DishScreen& d, bool byKey) const {
        Registrations& r = d.step();
        r.remove(n_.test);
        r.remove(n_.key);
        r.remove("drag");
        // A drop made by dragging also takes the press and release handlers away; after a key they
        // stay registered.
        if (!byKey) {
            r.remove(n_.press);
            r.remove(n_.release);
            if (p_.decoy) {
                r.remove(n_.decoyPress);
                r.remove(n_.decoyRelease);
            }
        }
        d.show(n_.ingredient.c_str(), false);
        d.game().feedback("pop");
        // Plays the animation of the ingredient going in, from `start` if the clip has it and
        // otherwise from where it stands.
        if (Clip* s = d.childClip(n_.starter)) {
            if (s->frameOfLabel(kStart))
                s->gotoAndPlay(kStart);
            else
                s->play();
        }
        d.show(p_.hint, false);
        if (p_.hidesTarget) d.show(p_.target, false);
        if (p_.decoy) {
            d.show(n_.decoy.c_str(), false);
            d.show(n_.labelE.c_str(), false);
            d.show(n_.labelR.c_str(), false);
        }
    }

    DropParams p_;
    DropNames n_;
};

// ---------------------------------------------------------------- pour

class PourStep : public Step {
public:
    explicit PourStep(PourParams p) : p_(std::move(p)) {}

    std::vector<std::string> callbacks() const override { return {p_.callback}; }
    std::vector<std::string> children() const override {
        std::vector<std::string> c;
        name(c, {p_.clip, p_.hint});
        return c;
    }
    std::vector<std::pair<std::string, std::string>> labels() const override {
        std::vector<std::pair<std::string, std::string>> l;
        // All stages must be labelled in the clip, since both the pointer and the key go through
        // them by label.
        for (int stage = 1; stage <= kPourStages; ++stage) l.emplace_back(p_.clip, pourStageLabel(stage));
        return l;
    }

    void begin(DishScreen& d) const override {
        // The pour answers a pointer moved in its own step: where the last
        // step left it holds the clip upright (a clip that would play by
        // itself too), as the pointer's x at the last P holds its stage.
        auto heldAt = std::make_shared<std::optional<double>>(d.mouseX());
        if (Clip* c = d.clip(p_.clip)) c->stop();
        d.step().onFrame(p_.handler, [this, &d, heldAt] {
            const double x = d.mouseX();
            // An unchanged x leaves the clip alone. The first move empties `heldAt`, and from then
            // on the pointer sets the stage at each frame until P is pressed.
            if (*heldAt && **heldAt == x) return;
            heldAt->reset();
            if (auto stage = pourStage(p_, x)) pick(d, *stage);
        });
        // The keyboard path: each press of P tips the clip one stage on; the
        // pointer takes over again once it moves.
        d.step().onKeyDown("pourkey", [this, &d, heldAt](int code) {
            if (code != kKeyP) return;
            Clip* c = d.clip(p_.clip);
            if (!c) return;
            *heldAt = d.mouseX();
            // Takes the first stage that lies beyond the current frame, which relies on the labels
            // standing in rising order. At the last stage none is left and P does nothing.
            for (int stage = 1; stage <= kPourStages; ++stage)
                if (c->frameOfLabel(pourStageLabel(stage)) > c->currentFrame()) {
                    pick(d, stage);
                    return;
                }
        });
    }

    // The pour ends when the clip calls back by name, not when a stage is picked.
    void call(DishScreen& d, const std::string& name) const override {
        if (name != p_.callback) return;
        d.step().clear();
        d.advance();
    }

private:
    void pick(DishScreen& d, int stage) const {
        // The hint goes at the last stage and returns if the pointer tips the clip back.
        d.show(p_.hint, stage != kPourStages);
        Clip* c = d.clip(p_.clip);
        if (!c) return;
        const int frame = c->frameOfLabel(pourStageLabel(stage));
        // A missing label gives 0, and the clip then stays where it is.
        if (!frame) return;
        // Tested before the clip moves. The pointer picks the same stage frame after frame, and
        // only a step forward may sound.
        if (frame > c->currentFrame()) d.game().feedback("pour");  // a trickle for every stage tipped further
        c->gotoAndStop(frame);
    }

    PourParams p_;
};

// A step that runs by itself. With a callback the dish advances when the starter calls it; without
// one this step doesn't advance the dish.
class AnimationStep : public Step {
public:
    AnimationStep(bool showCur, const char* starter, const char* callback)
        : showCur_(showCur), starter_(starter), callback_(callback) {}
    bool playerDoes() const override { return false; }
    std::vector<std::string> callbacks() const override {
        if (!callback_) return {};
        return {callback_};
    }
    std::vector<std::string> children() const override {
        std::vector<std::string> c;
        name(c, {starter_});
        return c;
    }
    void begin(DishScreen& d) const override {
        if (showCur_) showCur(d);
        if (Clip* a = d.clip(starter_)) playFromStart(*a, 1);
    }
    void call(DishScreen& d, const std::string& name) const override {
        // The null test has to come first, as a std::string can't be compared with a null pointer.
        if (callback_ && name == callback_) d.advance();
    }

private:
    bool showCur_;
    const char* starter_;   // none: the frame's own animations run by themselves
    const char* callback_;  // the starter's call at its end
};

class PauseStep : public Step {
public:
    explicit PauseStep(PauseParams p) : p_(p) {}
    std::vector<std::string> handles() const override { return {p_.field}; }
    void begin(DishScreen& d) const override {
        d.step().timer(
            p_.handler, p_.ms,
            [this, &d] {
                // Removed before the advance, so that the pause ends once and the timer can't fire
                // again into the next step.
                d.step().remove(p_.handler);
                d.advance();
            },
            &d.handle(p_.field));
    }

private:
    PauseParams p_;
};

// A step with something done first when its frame starts (the cursor
// shown, a sound effect started).
class PreludeStep : public Step {
public:
    // Wraps another step and passes its work on, so the wrapped step needs no knowledge of the
    // extra action. `first` runs before the inner `begin`, which therefore has the last word on
    // anything both of them set.
    PreludeStep(std::function<void(DishScreen&)> first, StepPtr step)
        : first_(std::move(first)), step_(std::move(step)) {}
    void begin(DishScreen& d) const override {
        first_(d);
        step_->begin(d);
    }
    std::vector<std::string> callbacks() const override { return step_->callbacks(); }
    std::vector<std::string> children() const override { return step_->children(); }
    std::vector<std::pair<std::string, std::string>> labels() const override { return step_->labels(); }
    std::vector<std::pair<std::string, std::string>> controls() const override { return step_->controls(); }
    void call(DishScreen& d, const std::string& name) const override { step_->call(d, name); }
    void timeUp(DishScreen& d) const override { step_->timeUp(d); }

private:
    std::function<void(DishScreen&)> first_;
    StepPtr step_;
};

}  // namespace

// Maps the pointer's x to a stage; the bounds must fall from first to last, so further left means
// tipped further. With {938, 770, 520, 380, 254}, x 800 gives stage 2 and x 300 stage 5. An x of
// 254 or less, or exactly on a bound, gives none, and the clip keeps its frame.
std::optional<int> pourStage(const PourParams& p, double x) {
    const auto& z = p.bounds;
    if (x > z[0]) return 1;
    if (x > z[1] && x < z[0]) return 2;
    if (x > z[2] && x < z[1]) return 3;
    if (x > z[3] && x < z[2]) return 4;
    if (x > z[4] && x < z[3]) return 5;
    return std::nullopt;
}

StepPtr slicing(SliceParams p) { return std::make_shared<SliceStep>(std::move(p)); }
StepPtr stirring(StirParams p) { return std::make_shared<StirStep>(std::move(p)); }
// The big ladle with the picture "cir", played by keys and circles alike. The dish chooses only
// the base count; the hint goes after two seconds, and its timer is stopped when time runs out.
BigLadle stirringWithCir(double base) {
    return {.base = base,
            .handler = "gmasman",
            .picture = "cir",
            .circlesPlayIt = true,
            .keyHint = "m8",
            .hintTimer = HintTimer{.hint = "m8", .ms = 2000, .handler = "re", .field = "ti", .endsAtTimeUp = true}};
}

// Fills in what the big ladle's steps share. The same picture serves as `restsWith` and
// `keyPicture`, so the ladle hides while it plays; circles play it only where `circlesPlayIt` says
// so.
StepPtr stirring(BigLadle p) {
    return stirring(StirParams{
        .control = "stirr2",
        .cls = "stir2_194",
        .base = p.base,
        .tool = {.tool = "talil2", .handler = p.handler, .mode = PointerTool::Both, .restsWith = p.picture},
        .keys = KeyPair{.first = kKeyA, .second = kKeyD, .increment = 0.1, .handler = "stir2_keybroad"},
        .keyPicture = p.picture,
        .circlePicture = p.circlesPlayIt ? p.picture : nullptr,
        .keyHint = p.keyHint,
        .pieces = std::move(p.pieces),
        .hintTimer = p.hintTimer,
    });
}
// The small ladle's counterpart. Its increment comes from the dish, and no circle picture is set,
// so only the keys play "tl_keybroad".
StepPtr stirring(SmallLadle p) {
    return stirring(StirParams{
        .control = "stirr",
        .cls = "stir",
        .base = p.base,
        .tool = {.tool = "talil", .handler = p.handler, .mode = PointerTool::Both, .restsWith = "tl_keybroad"},
        .keys = KeyPair{.first = kKeyA, .second = kKeyD, .increment = p.increment, .handler = "stir_keybroad"},
        .keyPicture = "tl_keybroad",
        .pieces = std::move(p.pieces),
        .hintTimer = p.hintTimer,
    });
}
StepPtr heating(HeatParams p) { return std::make_shared<HeatStep>(std::move(p)); }
StepPtr dropping(DropParams p) { return std::make_shared<DropStep>(std::move(p)); }
StepPtr pouring(PourParams p) { return std::make_shared<PourStep>(std::move(p)); }
// With neither starter nor callback, the frame's own clips have to move the dish on.
StepPtr animation(bool showCur) { return std::make_shared<AnimationStep>(showCur, nullptr, nullptr); }
StepPtr playing(const char* starter, const char* callback) {
    return std::make_shared<AnimationStep>(false, starter, callback);
}
StepPtr pausing(PauseParams p) { return std::make_shared<PauseStep>(p); }
StepPtr showingCur(StepPtr step) {
    return std::make_shared<PreludeStep>([](DishScreen& d) { showCur(d); }, std::move(step));
}
// The closure keeps the pointer and not a copy of the text, so `sound` must outlive the step, as a
// string literal does.
StepPtr withSound(const char* sound, StepPtr step) {
    return std::make_shared<PreludeStep>([sound](DishScreen& d) { d.game().playEF(sound); }, std::move(step));
}

}  // namespace gk::dish
