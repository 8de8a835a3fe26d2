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
    // A key that works a button of the current screen at once, as Enter on it
    // would, wherever the highlight stands (typing a name on a keyboard).
    // Enter itself as a hotkey acts only while no button is highlighted.
    void hotkey(int code, DisplayObject* button);
    // Shows a press of the button and its click, as a tap would (a dwell
    // control that has just acted).
    void showPress(DisplayObject* button);
    // The highlight, if it stands on `from`, moves to `to` (a slot that opens
    // hands it to its first option, and the option back to the slot).
    void moveFocus(DisplayObject* from, DisplayObject* to);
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
    void keepFocus(const std::vector<DisplayObject*>& all);
    void setFocus(DisplayObject* o);

    GameRoot& root_;
    bool started_ = false, shift_ = false;
    std::vector<Entry> entries_;
    std::vector<std::pair<int, std::weak_ptr<DisplayObject>>> hotkeys_;
    bool useHotkey(int code);
    void work(DisplayObject* button);  // Enter's choice on a button
    std::weak_ptr<DisplayObject> focus_;
    Vec2 focusAt_;  // the middle of the highlighted button when last shown
    std::shared_ptr<RectShape> veil_, shade_;
    std::shared_ptr<DisplayObject> ring_, keysLine_;
};

}  // namespace gk
