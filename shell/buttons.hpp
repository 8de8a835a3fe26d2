#pragma once
// Buttons that answer: the pressed state of every button and card, the short
// fade between screens, and the keyboard of the menus (Tab and the arrows move
// a highlight, Enter chooses, Escape pauses a dish or goes back). The game
// root owns one; screens hand it their buttons as they set themselves up.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/stage.hpp"

namespace gk {

class GameRoot;

class ButtonFeel {
public:
    explicit ButtonFeel(GameRoot& root) : root_(root) {}

    // Watches the stage's presses and keys and lays the overlays over the
    // screen holder (once per game root).
    void start();
    // A button of the current screen. `look` is what shows the press (the
    // button itself when not given; a hit area over a card gets a pressed
    // shade); `focus`: the menu keys reach it.
    // `choose`: what Enter does on it, for a control that is dwelt on rather
    // than tapped (otherwise Enter taps it).
    void add(DisplayObject* button, DisplayObject* look, bool focus, std::function<void()> choose = {});
    // The screen is about to change: its buttons go, the new screen fades in.
    void screenChanged();

    // For checks: the highlighted button (nullptr when none).
    DisplayObject* focused() const { return focus_.lock().get(); }
    // For checks: the buttons of the screen that are shown and take taps now
    // (not held still, not dwelt on), each with what shows its press
    // (nullptr for a hit area whose card is shaded).
    std::vector<std::pair<DisplayObject*, DisplayObject*>> tappable() const;

private:
    struct Entry {
        std::weak_ptr<DisplayObject> button, look;
        bool focus = true;
        bool pressed = false;
        std::function<void()> choose;
    };
    // `byKey`: Enter chose it (a dwell control answers a press only then).
    void pressChanged(DisplayObject* target, bool down, bool byKey = false);
    void press(Entry& e);
    void unpress(Entry& e);
    void key(int code, bool down);
    // The buttons the keys can reach, in reading order unless told otherwise.
    std::vector<DisplayObject*> reachable(bool inReadingOrder = true) const;
    bool canReach(const Entry& e, const std::shared_ptr<DisplayObject>& b) const;
    void step(int dir);              // Tab: +1 on, -1 back, in reading order
    void aim(double dx, double dy);  // an arrow: the nearest button that way
    void choose();
    void escape();
    void afterFrame();

    GameRoot& root_;
    bool started_ = false, shift_ = false;
    std::vector<Entry> entries_;
    std::weak_ptr<DisplayObject> focus_;
    std::shared_ptr<RectShape> veil_, shade_;
    std::shared_ptr<DisplayObject> ring_, keysLine_;
};

}  // namespace gk
