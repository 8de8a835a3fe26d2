#include "dishes/dish_frame.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <type_traits>
#include <variant>

#include "game/game_state.hpp"

namespace gk::dish {

namespace {
// The pause button's corner, and the row of the result frame's buttons.
constexpr double kPauseButtonX = 24, kPauseButtonY = 20;
constexpr double kResultButtonsY = 32, kRetryX = 128, kNextX = 1032;
// "New best!" stands on the result card above the dish, clear of the score.
constexpr double kNewBestX = 436, kNewBestY = 146;
// The settings panel over the pause card.
constexpr double kSettingsPanelX = 240, kSettingsPanelY = 36;
}  // namespace

// ---------------------------------------------------------------- rules

std::optional<int> gradeFor(int timepercent, const std::optional<double>& lostBefore) {
    if (timepercent >= 60 && timepercent <= 100) return 1;
    if (timepercent >= 40 && timepercent < 60) return 2;
    if (timepercent > 0 && timepercent < 40) return 3;
    if (lostBefore && *lostBefore <= 0) return 4;
    return std::nullopt;
}

std::string clockText(double count) {
    const int minutes = static_cast<int>(std::floor(count / 60));
    const int seconds = static_cast<int>(std::floor(std::fmod(count, 60)));
    return std::to_string(minutes) + "   " + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

const std::vector<std::string>& dishChoiceOrder() {
    static const std::vector<std::string> order{"game_matoom",  "game_takrai", "game_baitoey",
                                                "game_mamuang", "game_sarim",  "game_kanomtom",
                                                "game_somtum",  "game_masman", "game_tomyum"};
    return order;
}

std::string nextDishAfter(const std::string& cls, const std::function<bool(const std::string&)>& has) {
    const auto& order = dishChoiceOrder();
    auto it = std::find(order.begin(), order.end(), cls);
    if (it == order.end()) return "";
    for (++it; it != order.end(); ++it)
        if (has(*it)) return *it;
    return "";
}

// ---------------------------------------------------------------- fields of children

std::optional<double> numberOf(const DisplayObject* obj, const std::string& field) {
    if (!obj) return std::nullopt;
    auto ref = obj->findField(field);
    if (!ref) return std::nullopt;
    return std::visit(
        [](auto* p) -> std::optional<double> {
            using T = std::decay_t<decltype(*p)>;
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>)
                return static_cast<double>(*p);
            else if constexpr (std::is_same_v<T, std::optional<double>>)
                return *p;
            else
                return std::nullopt;
        },
        *ref);
}

bool setNumber(DisplayObject* obj, const std::string& field, double value) {
    if (!obj) return false;
    auto ref = obj->findField(field);
    if (!ref) return false;
    return std::visit(
        [value](auto* p) {
            using T = std::decay_t<decltype(*p)>;
            if constexpr (std::is_same_v<T, int>)
                *p = static_cast<int>(value);
            else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::optional<double>>)
                *p = value;
            else
                return false;
            return true;
        },
        *ref);
}

// ---------------------------------------------------------------- dish screen

DishScreen::DishScreen(const DishInfo& i) : info(i), step_(std::make_unique<Registrations>(*this)), screen_(*this) {
    field("timee", &timee);
    field("myTimer", &myTimer);
    field("timepercent", &timepercent);
    field("tmpkey", &tmpkey);
    field("tmpkey2", &tmpkey2);
    field("ss", &ss);
    field("num", &num);
    field("paused", &paused);
    for (const char* h : {"ti", "ti2", "ti3"}) field(h, &handles_[h]);
    if (info.closing.wait) field(info.closing.timerField, &handles_[info.closing.timerField]);
    for (auto& st : info.steps)
        if (st)
            for (auto& h : st->handles()) field(h, &handles_[h]);
    for (auto& f : info.extraFields) field(f, &extras_[f]);

    method("fntimer", [this] { fntimer(); });
    method("nn", [this] { nn(); });
    method("backdo", [this] { backdo(); });
    method("pausefn", [this] { pausefn(); });
    std::set<std::string> names;
    for (auto& s : info.steps)
        if (s)
            for (auto& c : s->callbacks()) names.insert(c);
    for (auto& n : names) method(n, [this, n] { route(n); });
    if (info.closing.wait)
        method(info.closing.timerHandler, [this] {
            stopTimer(handles_[info.closing.timerField]);
            advance();
        });

    for (int f = 1; f <= info.closingFrame() - 1; ++f)
        script(f, [this, f] {
            if (f == 1) common();
            enterStep(f);
        });
    script(info.closingFrame(), [this] { closing(); });
    script(info.resultFrame(), [this] { result(); });
}

GameState& DishScreen::game() const { return *GameState::get(); }

void DishScreen::show(const char* id, bool on) const {
    if (DisplayObject* o = id ? child(id) : nullptr) o->visible = on;
}

const Step* DishScreen::stepAt(int frame) const {
    if (frame < 1 || frame > static_cast<int>(info.steps.size())) return nullptr;
    return info.steps[static_cast<size_t>(frame - 1)].get();
}

void DishScreen::common() {
    show("tu", false);
    timee = info.clockStart;
    myTimer = screen_.timer(
        "fntimer", kClockTickMs, [this] { fntimer(); }, &myTimer);
    show("charItem", false);
    stop();
    // The pause button stands in the corner of every frame until the result.
    if (auto bt = stage().create("dish_pause_bt")) {
        bt->name = "btpause";
        bt->x = kPauseButtonX;
        bt->y = kPauseButtonY;
        if (DisplayObject* k = bt->child("keyesc")) k->visible = stage().keyboard();
        bt->on(Ev::Click, "btpausefn", [this](const Event&) { pausefn(); });
        addChild(bt);
        game().button(bt.get(), nullptr, /*focus=*/false);
    }
}

void DishScreen::stepDone(int nextFrame) {
    // A step the player did is over when the frame after it opens.
    if (const Step* before = stepAt(nextFrame - 1); before && before->playerDoes())
        game().haptic(GameState::Haptic::Step);
}

void DishScreen::enterStep(int frame) {
    stepDone(frame);
    // Whatever the step before left registered belongs to a step that is over.
    step_->clear();
    stop();
    if (const Step* s = stepAt(frame)) s->begin(*this);
    if (frame == 1 && info.start) info.start(*this);
}

void DishScreen::route(const std::string& callback) {
    if (const Step* s = stepAt(currentFrame())) s->call(*this, callback);
}

void DishScreen::fntimer() {
    if (auto* t = as<TextField>(child("timer"))) t->text = clockText(timee);
    if (timee <= kClockWarnFrom) warnClock(true);
    const int minutes = static_cast<int>(std::floor(timee / 60));
    const int seconds = static_cast<int>(std::floor(std::fmod(timee, 60)));
    if (minutes != 0 || seconds != 0) {
        timee -= 1;
        return;
    }
    if (Clip* tu = childClip("tu")) {
        tu->visible = true;
        tu->gotoAndPlay(TimeUp::kStart);
    }
    screen_.remove("fntimer");
    game().win = 0;
}

void DishScreen::addOverlay(const std::shared_ptr<DisplayObject>& picture) {
    const auto& kids = children();
    for (size_t i = 0; i < kids.size(); ++i)
        if (kids[i]->name == "tu") {
            addChildAt(picture, i);
            return;
        }
    addChild(picture);
}

void DishScreen::warnClock(bool on) {
    auto* t = as<TextField>(child("timer"));
    DisplayObject* warn = child(kClockWarnName);
    if (!on) {
        if (warn) removeChild(warn);
        return;
    }
    if (!t) return;
    if (!warn) {
        auto made = stage().create("dish_clock_warn");
        if (!made) return;
        made->name = kClockWarnName;
        made->mouseEnabled = false;
        // The warning ring stands round the clock face, whose text box starts 70 px into it.
        made->x = t->x - 70;
        made->y = t->y - 8;
        addOverlay(made);
        warn = made.get();
        t->color = kClockWarnColor;
    }
    // One red pulse a tick.
    stage().tween(warn, TweenProp::Alpha, 1, 0.15, 20);
}

void DishScreen::nn() {
    warnClock(false);
    if (const Step* s = stepAt(currentFrame())) s->timeUp(*this);
    step_->clear();
    screen_.remove("fntimer");
    gotoAndStop(info.resultFrame());
}

void DishScreen::closing() {
    stepDone(currentFrame());
    warnClock(false);
    step_->clear();
    stop();
    screen_.remove("fntimer");
    if (info.closing.sound) game().playEF(info.closing.sound);
    if (info.closing.showCur)
        if (Clip* c = game().cur()) c->visible = true;
    if (info.closing.wait) {
        const std::string h = info.closing.timerHandler;
        step_->timer(
            h, kClosingWaitMs, [this, h] { call(h); }, &handles_[info.closing.timerField]);
    }
}

void DishScreen::result() {
    warnClock(false);
    step_->clear();
    stop();
    screen_.remove("fntimer");
    GameState& g = game();
    if (Clip* c = g.cur()) c->visible = true;
    show("WinLose", false);
    Clip* winPic = clip("charWin");
    Clip* losePic = clip("charLose");
    g.feedback(g.win == 0 ? "lose" : "win");
    g.haptic(GameState::Haptic::Result);
    if (g.win == 0) {
        g.timee = 0;
        if (losePic) losePic->gotoAndStop(g.charSelect);
        if (winPic) winPic->visible = false;
    } else {
        if (winPic) winPic->gotoAndStop(g.charSelect);
        if (losePic) losePic->visible = false;
    }
    timepercent = static_cast<int>(std::floor((timee / info.divisor) * 100));
    if (auto* s = as<TextField>(child("score"))) s->text = std::to_string(timepercent);
    const std::optional<int> earned = gradeFor(timepercent, g.timee);
    if (Clip* grade = clip("grademt")) {
        if (earned)
            grade->gotoAndStop(*earned);
        else
            grade->visible = false;  // no grade earned: no grade picture
    }
    // The cook's records keep the play; a better score than ever before says so.
    if (g.recordDish(info.cls, timepercent, earned, g.win == 0 ? 0 : timee)) newBest();
    step_->on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
    game().button(child("btback"));
    resultButtons();
}

// "New best!" over the score's corner of the card, with its bells after the fanfare.
void DishScreen::newBest() {
    auto badge = stage().create("dish_newbest");
    if (!badge) return;
    badge->name = "newbest";
    badge->x = kNewBestX;
    badge->y = kNewBestY;
    addChild(badge);
    stage().tween(badge.get(), TweenProp::Scale, 0.4, 1, 8);
    game().feedback("best");
}

// Beside the back control: the same dish again, and the next one on the dish choice.
void DishScreen::resultButtons() {
    show("btpause", false);
    auto place = [this](const char* symbol, const char* id, double at, const std::string& to) {
        auto bt = stage().create(symbol);
        if (!bt) return;
        bt->name = id;
        bt->x = at;
        bt->y = kResultButtonsY;
        addChild(bt);
        step_->on(bt.get(), Ev::Release, std::string(id) + "fn", [this, to](const Event&) { leaveTo(to); });
        game().button(bt.get());
    };
    place("dish_bt_retry", "btretry", kRetryX, info.cls);
    const std::string next = nextDishAfter(info.cls, [this](const std::string& c) { return game().canOpen(c); });
    if (!next.empty()) place("dish_bt_next", "btnext", kNextX, next);
    // The score out of 100: the score field keeps the bare number.
    if (auto* s = as<TextField>(child("score"))) {
        auto out = std::make_shared<TextField>();
        out->name = "outof";
        out->text = "/ 100";
        out->font = s->font;
        out->size = s->size * 0.4;
        out->color = s->color;
        out->w = 120;
        out->h = s->size * 0.6;
        const int digits = static_cast<int>(s->text.size());
        out->x = s->x + s->w / 2 + digits * s->size * 0.3 + 8;
        out->y = s->y + s->h - out->h - s->size * 0.3;
        addChild(out);
    }
}

void DishScreen::backdo() { leaveTo("choose_menu_forone"); }

void DishScreen::leaveTo(const std::string& screen) {
    if (paused) resume();
    game().win = 1;
    step_->remove("btbackfn");
    // The screen's own registrations (the clock, the bael drink's tilt) end with it.
    screen_.clear();
    step_->clear();
    if (Clip* c = game().cur()) c->visible = true;
    game().callMC(screen);
}

// ---------------------------------------------------------------- pause

void DishScreen::pausefn() {
    if (currentFrame() == info.resultFrame())
        backdo();
    else if (paused)
        resume();
    else
        pause();
}

void DishScreen::pause() {
    auto card = stage().create("dish_pause");
    if (!card) return;
    paused = 1;
    card->name = "pausecard";
    addChild(card);
    stage().hold(this, card.get());
    if (DisplayObject* k = card->child("keys")) k->visible = stage().keyboard();
    // The card's own buttons are the only ones that answer now.
    card->on(Ev::Click, "pausecardfn", [](const Event&) {});
    if (DisplayObject* b = card->child("btresume")) {
        b->on(Ev::Release, "btresumefn", [this](const Event&) { resume(); });
        game().button(b);
    }
    if (DisplayObject* b = card->child("btleave")) {
        b->on(Ev::Release, "btleavefn", [this](const Event&) { backdo(); });
        game().button(b);
    }
    // The settings open over the card and close back to it.
    if (DisplayObject* b = card->child("btsettings")) {
        DisplayObject* c = card.get();
        b->on(Ev::Release, "btsettingsfn", [c](const Event&) { openSettings(*c); });
        game().button(b);
    }
    card->method("closesettings", [c = card.get()] {
        if (DisplayObject* p = c->child("settingspanel")) c->removeChild(p);
    });
    // The pointer tool stands still: the cursor marks the pointer over the card.
    if (Clip* c = game().cur()) {
        curShownBeforePause_ = c->visible;
        c->visible = true;
    }
}

void DishScreen::openSettings(DisplayObject& card) {
    if (card.child("settingspanel")) return;
    auto panel = card.stage().create("settings_panel");
    if (!panel) return;
    panel->name = "settingspanel";
    panel->x = kSettingsPanelX;
    panel->y = kSettingsPanelY;
    // It takes every press over the card while it stands.
    panel->on(Ev::Click, "settingspanelfn", [](const Event&) {});
    card.addChild(panel);
}

void DishScreen::resume() {
    if (!paused) return;
    paused = 0;
    if (DisplayObject* card = child("pausecard")) removeChild(card);
    stage().release();
    if (Clip* c = game().cur()) c->visible = curShownBeforePause_;
}

// ---------------------------------------------------------------- small clips

TimeUp::TimeUp() {
    script(1, [this] { stop(); });
    script(kOver, [this] {
        stop();
        callParent("nn");
    });
}

PlayOnce::PlayOnce() {
    script(1, [this] {
        stop();
        if (totalFrames() > 1) script(totalFrames(), [this] { gotoAndStop(1); });
    });
}

OwnAnimation::OwnAnimation(bool starter) {
    script(1, [this, starter] {
        if (starter) stop();
        const int last = totalFrames();
        if (last > 1)
            script(last, [this] {
                stop();
                if (auto* p = dynamic_cast<Clip*>(parent())) p->nextFrame();
            });
    });
}

Still::Still() {
    script(1, [this] { stop(); });
}

}  // namespace gk::dish
