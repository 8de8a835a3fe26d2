#include "shell/game_root.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/buttons.hpp"
#include "shell/tilt_pad.hpp"

namespace gk {

namespace {
GameRoot* g_root = nullptr;
constexpr double kOffStage = -1000;
}  // namespace

GameRoot* GameRoot::get() { return g_root; }

GameRoot::GameRoot()
    : feel_(std::make_unique<ButtonFeel>(*this)),
      tiltPad_(std::make_unique<TiltPad>(*this)),
      records_(std::make_unique<Records>()) {
    g_root = this;
    field("charSelect", &charSelect);
    field("roundSlide", &roundSlide);
    field("roundStir", &roundStir);
    field("def", &def);
    field("win", &win);
    field("timee", &timee);
    field("playerName", &playerName);
    field("cangovar", &cangovar);
    field("latetime", &latetime);
    field("soundBG", &soundBG);
    field("soundEF", &soundEF);
    field("feedbackOn", &feedbackOn);
    field("lastScreenAsked", &lastScreenAsked);
    field("musicVolume", &musicVolume);
    field("effectsVolume", &effectsVolume);
    field("vibrationOn", &vibrationOn);
    field("leftHanded", &leftHanded);
    field("vsWins1", &vsWins1);
    field("vsWins2", &vsWins2);
    field("recordsNotice", &recordsNotice);
    method("latetimefn", [this] { latetimefn(); });
    method("charFinish", [this] { charFinish(); });
}

GameRoot::~GameRoot() {
    if (g_root == this) g_root = nullptr;
}

void GameRoot::begin() {
    charSelect = 1;
    roundSlide = {1, 1.5, 0.5};
    roundStir = {0.5, 1, 1.5};
    win = 1;
    records_ = std::make_unique<Records>(profileDir);
    records_->load();
    recordsNotice_ = records_->notice();
    if (!recordsNotice_.empty()) stage().warn(records_->path() + ": " + recordsNotice_);
    const Settings& kept = records_->settings();
    feedbackOn = feedbackAtStart && kept.feedbackOn ? 1 : 0;
    musicVolume = kept.musicVolume;
    effectsVolume = kept.effectsVolume;
    vibrationOn = kept.vibrationOn;
    leftHanded = kept.leftHanded;
    vsWins1 = vsWins2 = 0;
    applyVolumes();
    if (Clip* c = cur()) {
        c->gotoAndStop(1);
        c->mouseEnabled = false;
        // The dwell cursor stands wherever the player's pointer is, and out of
        // sight until there is a pointer to stand at.
        c->x = kOffStage;
        c->y = kOffStage;
        pointerSeen_ = false;
        std::weak_ptr<DisplayObject> weak = c->shared_from_this();
        stage().onPointerMoved([this, weak](Vec2 p) {
            pointerSeen_ = true;
            if (auto o = weak.lock()) {
                Vec2 local = o->parent() ? o->parent()->globalToLocal(p) : p;
                o->x = local.x;
                o->y = local.y;
            }
        });
        // A finger that lifts leaves no pointer resting: the ring goes out of
        // sight until the next touch, so nothing goes on dwelling where it lifted.
        stage().onFingerLifted([weak] {
            if (auto o = weak.lock()) {
                o->x = kOffStage;
                o->y = kOffStage;
            }
        });
    }
    tiltPad_->start();
    feel_->start();
    callMC("menu_first");
    cangovar = 0;
    showRecordsNotice();
}

Clip* GameRoot::screen() const {
    DisplayObject* holder = mc();
    if (!holder || holder->children().empty()) return nullptr;
    return dynamic_cast<Clip*>(holder->children().front().get());
}

void GameRoot::callMC(const std::string& cls) {
    DisplayObject* holder = mc();
    if (!holder) return;
    lastScreenAsked = cls;
    // A screen that is not in the game leaves the player where they are.
    auto s = canOpen(cls) ? stage().create(cls) : nullptr;
    if (!s) {
        stage().warn("no screen '" + cls + "': staying on the current screen");
        return;
    }
    feel_->screenChanged();
    // The records' notice stands over the first screen only.
    if (DisplayObject* n = child("recordsnotice"); n && n->parent() == this && !recordsNotice.empty()) {
        removeChild(n);
        recordsNotice.clear();
    }
    // Presses that began on the old screen stay with it, and a double tap's
    // second half does not reach the new one.
    stage().sceneChanged();
    while (!holder->children().empty()) holder->removeChild(holder->children().front().get());
    holder->addChild(s);
}

bool GameRoot::drawsPointer() const {
    const Clip* c = cur();
    return pointerSeen_ && c && c->visible;
}

bool GameRoot::canOpen(const std::string& cls) const {
    return stage().classes().find(cls) || stage().assets().symbol(cls);
}

void GameRoot::charFinish() { callMC("choose_menu_forone"); }

int GameRoot::randomm(int a, int b) { return static_cast<int>(std::floor(stage().random() * (1 + b - a) + a)); }

void GameRoot::playBG(const std::string& sound) {
    if (sound.empty()) return;
    if (soundBG) stage().sound().stop(soundBG);
    soundBG = stage().sound().play(sound, 999, "bg");
}

void GameRoot::playEF(const std::string& sound) {
    if (sound.empty()) return;
    if (soundEF) stage().sound().stop(soundEF);
    soundEF = stage().sound().play(sound, 1, "ef");
}

int GameRoot::feedback(const std::string& sound, int times) {
    if (!feedbackOn || sound.empty()) return 0;
    return stage().sound().play("fb_" + sound, times, "fb");
}

void GameRoot::haptic(Haptic what) {
    if (!feedbackOn || !vibrationOn) return;
    // Short for what comes often, longer for what ends something (docs/decisions.md).
    switch (what) {
        case Haptic::Slice:
            stage().vibrate(12);
            break;
        case Haptic::Circle:
            stage().vibrate(20);
            break;
        case Haptic::Step:
            stage().vibrate(35);
            break;
        case Haptic::Decoy:
            stage().vibrate(70);
            break;
        case Haptic::Result:
            stage().vibrate(90);
            break;
    }
}

void GameRoot::stopFeedback(int channel) {
    if (channel) stage().sound().stop(channel);
}

void GameRoot::latetimefn() {
    cangovar = 1;
    if (latetime) stage().stopTimer(latetime);
    latetime = 0;
}

void GameRoot::button(DisplayObject* bt, DisplayObject* look, bool focus) { feel_->add(bt, look, focus); }

void GameRoot::dwellButton(DisplayObject* bt, std::function<void()> choose) {
    feel_->add(bt, nullptr, true, std::move(choose));
}

void GameRoot::moveFocus(DisplayObject* from, DisplayObject* to) { feel_->moveFocus(from, to); }

void GameRoot::buttons(DisplayObject& screen, std::initializer_list<const char*> names) {
    for (const char* n : names) feel_->add(screen.child(n), nullptr, true);
}

void GameRoot::startGuard(double ms) {
    cangovar = 0;
    if (latetime) stage().stopTimer(latetime);
    latetime = startTimer(ms, [this] { latetimefn(); });
}

// ---------------------------------------------------------------- records

void GameRoot::switchProfile(const std::string& profile) {
    records_->switchTo(profile);
    saveRecords();
}

bool GameRoot::recordDish(const std::string& dish, int score, std::optional<int> grade, double countLeft) {
    // Stars: three for the top grade, none for the lowest or no grade at all.
    const int stars = grade && *grade >= 1 && *grade <= 3 ? 4 - *grade : 0;
    const bool best = records_->recordDish(dish, score, stars, std::llround(std::max(0.0, countLeft) * 1000));
    saveRecords();
    return best;
}

bool GameRoot::recordFun(double looks, double quality, double speed) {
    const bool best = records_->recordFun(looks, quality, speed);
    saveRecords();
    return best;
}

void GameRoot::settingsChanged() {
    musicVolume = std::clamp(musicVolume, 0, 100);
    effectsVolume = std::clamp(effectsVolume, 0, 100);
    Settings& s = records_->settings();
    s.musicVolume = musicVolume;
    s.effectsVolume = effectsVolume;
    s.feedbackOn = feedbackOn != 0;
    s.vibrationOn = vibrationOn;
    s.leftHanded = leftHanded;
    applyVolumes();
    saveRecords();
}

void GameRoot::applyVolumes() {
    stage().sound().volume("bg", std::clamp(musicVolume, 0, 100) / 100.0);
    const double ef = std::clamp(effectsVolume, 0, 100) / 100.0;
    stage().sound().volume("ef", ef);
    stage().sound().volume("fb", ef);
}

void GameRoot::saveRecords() {
    std::string why;
    if (!records_->save(&why)) stage().warn("records not saved: " + why);
}

// Once: the records could not be read. A banner over the top of the first screen,
// clear of its buttons, until the player moves on.
void GameRoot::showRecordsNotice() {
    recordsNotice = std::exchange(recordsNotice_, std::string());
    if (recordsNotice.empty()) return;
    auto banner = stage().create("records_notice");
    if (!banner) return;
    banner->name = "recordsnotice";
    banner->mouseEnabled = false;
    banner->x = (kStageWidth - 920) / 2;
    banner->y = 8;
    if (auto* t = as<TextField>(banner->child("label"))) t->text = recordsNotice;
    // Over the screens, under the dwell cursor.
    addChildAt(banner, std::min<size_t>(1, children().size()));
}

}  // namespace gk
