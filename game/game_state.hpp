#pragma once
// What the game folders know of the game root: the game-wide fields the
// screens and controls share and the operations they call by name. The game
// root (shell/game_root.hpp) is the one implementation; controls, dishes,
// fun stuff and versus reach it through GameState::get() and never include the
// shell, so every folder depends only on folders below it.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace gk {

class Clip;
class DisplayObject;

class GameState {
public:
    // The game of the run (nullptr before the game root exists).
    static GameState* get();

    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    // --- operations screens call by name ---
    // Empties the screen holder and opens the screen of that class.
    virtual void callMC(const std::string& name) = 0;
    // Whether a screen of that class is in the game (callMC would open it).
    virtual bool canOpen(const std::string& name) const = 0;
    // A uniform whole number from a to b inclusive.
    virtual int randomm(int a, int b) = 0;
    virtual void playBG(const std::string& name) = 0;
    virtual void playEF(const std::string& name) = 0;
    // A feedback sound ("tick", "chop", "stir", ...): the channel handle, 0
    // when nothing plays; `stopFeedback` stops it.
    virtual int feedback(const std::string& name, int times = 1) = 0;
    virtual void stopFeedback(int channel) = 0;
    // A buzz of the device for what the player just did, with the feedback
    // sounds' switch and the vibration setting both on.
    enum class Haptic { Slice, Circle, Step, Decoy, Result };
    virtual void haptic(Haptic what) = 0;
    // A button of the current screen that answers a press (its look, the menu
    // keys with `focus`); its handlers stay the screen's.
    virtual void button(DisplayObject* bt, DisplayObject* look = nullptr, bool focus = true) = 0;
    // Buttons of the current screen by name (those missing are left out).
    virtual void buttons(DisplayObject& screen, std::initializer_list<const char*> names) = 0;
    // The menu keys' highlight, if it stands on `from`, moves to `to`.
    virtual void moveFocus(DisplayObject* from, DisplayObject* to) = 0;
    // The dwell cursor.
    virtual Clip* cur() const = 0;
    // A dish reached its result: the current cook's records count it and keep
    // the better best. `grade`: the grade picture's frame (1 best to 4), none
    // when no grade was earned; `countLeft`: the clock's count at the end.
    // True when the score is a new best.
    virtual bool recordDish(const std::string& dish, int score, std::optional<int> grade, double countLeft) = 0;
    // A fun-stuff plate: true when its triangle is the cook's biggest yet.
    virtual bool recordFun(double looks, double quality, double speed) = 0;

    // --- game-wide fields ---
    int charSelect = 1;
    std::vector<double> roundSlide{1, 1.5, 0.5};
    std::vector<double> roundStir{0.5, 1, 1.5};
    std::optional<double> def;
    int win = 1;
    std::optional<double> timee;
    // The player's settings the game folders read: the phone's buzz, and the
    // left-handed layout of the controls whose side the game's rules leave open.
    bool vibrationOn = true;
    bool leftHanded = false;
    // Versus: the two players' wins since they came to it from the main menu.
    int vsWins1 = 0;
    int vsWins2 = 0;

    // Per-character values, entry charSelect - 1 (clamped to the tables).
    double slideFactor() const;
    double stirFactor() const;
    int heatBand() const;

protected:
    GameState();
    virtual ~GameState();

private:
    int entry() const;
};

}  // namespace gk
