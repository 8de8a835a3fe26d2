#include "shell/game_root.hpp"

#include <algorithm>
#include <cmath>

#include "shell/buttons.hpp"

namespace gk {

namespace {
GameRoot* g_root = nullptr;
constexpr double kOffStage = -1000;
}  // namespace

GameRoot* GameRoot::get() { return g_root; }

GameRoot::GameRoot() : feel_(std::make_unique<ButtonFeel>(*this)) {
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
    feedbackOn = feedbackAtStart;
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
    }
    feel_->start();
    callMC("menu_first");
    cangovar = 0;
}

Clip* GameRoot::screen() const {
    DisplayObject* holder = mc();
    if (!holder || holder->children().empty()) return nullptr;
    return dynamic_cast<Clip*>(holder->children().front().get());
}

void GameRoot::callMC(const std::string& name) {
    DisplayObject* holder = mc();
    if (!holder) return;
    lastScreenAsked = name;
    // A screen that is not in the game leaves the player where they are.
    auto s = canOpen(name) ? stage().create(name) : nullptr;
    if (!s) {
        stage().warn("no screen '" + name + "': staying on the current screen");
        return;
    }
    feel_->screenChanged();
    while (!holder->children().empty()) holder->removeChild(holder->children().front().get());
    holder->addChild(s);
}

bool GameRoot::drawsPointer() const {
    const Clip* c = cur();
    return pointerSeen_ && c && c->visible;
}

bool GameRoot::canOpen(const std::string& name) const {
    return stage().classes().find(name) || stage().assets().symbol(name);
}

void GameRoot::charFinish() {
    callMC("choose_menu_forone");
}

int GameRoot::randomm(int a, int b) {
    return static_cast<int>(std::floor(stage().random() * (1 + b - a) + a));
}

void GameRoot::playBG(const std::string& name) {
    if (name.empty()) return;
    if (soundBG) stage().sound().stop(soundBG);
    soundBG = stage().sound().play(name, 999, "bg");
}

void GameRoot::playEF(const std::string& name) {
    if (name.empty()) return;
    if (soundEF) stage().sound().stop(soundEF);
    soundEF = stage().sound().play(name, 1, "ef");
}

int GameRoot::feedback(const std::string& name, int times) {
    if (!feedbackOn || name.empty()) return 0;
    return stage().sound().play("fb_" + name, times, "fb");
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

void GameRoot::buttons(DisplayObject& screen, std::initializer_list<const char*> names) {
    for (const char* n : names) feel_->add(screen.child(n), nullptr, true);
}

void GameRoot::startGuard(double ms) {
    cangovar = 0;
    if (latetime) stage().stopTimer(latetime);
    latetime = startTimer(ms, [this] { latetimefn(); });
}

}  // namespace gk
