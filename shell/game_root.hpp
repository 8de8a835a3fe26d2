#pragma once
// The game's outermost object: the screen holder, the dwell cursor, the
// game-wide state every screen shares, and the two sound channels. The game
// folders see it as a GameState (game/game_state.hpp).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_state.hpp"
#include "platform/stage.hpp"
#include "shell/records.hpp"

namespace gk {

class ButtonFeel;
class TiltPad;

class GameRoot : public Clip, public GameState {
public:
    GameRoot();
    ~GameRoot() override;

    // The one game root of the run (nullptr before it exists).
    static GameRoot* get();

    // Sets the defaults and opens the title screen.
    void begin();

    // --- operations screens call by name ---
    void callMC(const std::string& name) override;
    bool canOpen(const std::string& name) const override;
    void charFinish();
    int randomm(int a, int b) override;
    void playBG(const std::string& name) override;
    void playEF(const std::string& name) override;
    // Feedback sounds: the answer to a counted action ("tick", "chop",
    // "stir", "sizzle", "pop", "pour", "click", "win", "lose"), played as
    // asset "fb_" + name on the feedback channels, which the two game
    // channels (`soundBG`, `soundEF`) never hear of. Nothing plays while
    // `feedbackOn` is 0. Returns the channel handle (0 when nothing plays),
    // which `stopFeedback` stops.
    int feedback(const std::string& name, int times = 1) override;
    void haptic(Haptic what) override;
    void stopFeedback(int channel) override;
    void latetimefn();
    // The input-delay guard: clears cangovar and (re)starts latetime.
    void startGuard(double ms);
    // A button of the current screen that answers a press: it shows the press
    // (`look`, or the button itself; a hit area gets a pressed shade) and,
    // with `focus`, the menu keys reach it. Its handlers stay the screen's.
    void button(DisplayObject* bt, DisplayObject* look = nullptr, bool focus = true) override;
    // A control dwelt on rather than tapped: Enter does `choose`.
    void dwellButton(DisplayObject* bt, std::function<void()> choose);
    // Buttons of the current screen by name (those missing are left out).
    void buttons(DisplayObject& screen, std::initializer_list<const char*> names) override;
    void moveFocus(DisplayObject* from, DisplayObject* to) override;
    ButtonFeel& feel() { return *feel_; }

    DisplayObject* mc() const { return child("mc"); }
    Clip* cur() const override { return childClip("cur"); }
    static constexpr const char* kCursorPress = "press";  // the dwell cursor's frame that presses
    Clip* screen() const;
    // True while the dwell cursor stands at the pointer: a window then hides
    // its own pointer, so that one marks the spot, not two.
    bool drawsPointer() const;

    // --- game-wide fields (those the game folders share are GameState's) ---
    std::string playerName;
    int cangovar = 0;
    int latetime = 0;  // timer handle, 0 when none runs
    int soundBG = 0;   // channel handles, 0 when none
    int soundEF = 0;
    // The feedback sounds' switch: 1 on, 0 off (`--no-feedback` starts a run with 0).
    int feedbackOn = 1;
    static inline int feedbackAtStart = 1;
    // The class name most recently asked of callMC (also when no such screen exists).
    std::string lastScreenAsked;
    // The player's volumes, 0 to 100 (kept in the records with the other settings).
    int musicVolume = Settings{}.musicVolume;
    int effectsVolume = Settings{}.effectsVolume;

    // --- what the game keeps between visits ---
    // The records' folder for the games started from now on ("" keeps them in memory).
    static inline std::string profileDir;
    Records& records() { return *records_; }
    // The current cook's name, as the records keep it.
    const std::string& cookName() const { return records_->data().current; }
    // The cook of that name becomes the current profile (made when new), and it is saved.
    void switchProfile(const std::string& name);
    // A dish reached its result: counts it for the current cook and saves.
    // `grade`: the grade picture's frame (1 best to 4), none when no grade was earned.
    // True when the score is a new best.
    bool recordDish(const std::string& dish, int score, std::optional<int> grade, double countLeft) override;
    bool recordFun(double looks, double quality, double speed) override;
    // The settings fields into the records and the sound; then saved.
    void settingsChanged();
    // Pushes the volumes to the sound.
    void applyVolumes();
    // Writes the records (a failure is reported to the developer, the game goes on).
    void saveRecords();
    // The message about unreadable records while it is on screen ("" otherwise).
    std::string recordsNotice;

private:
    bool pointerSeen_ = false;
    std::unique_ptr<ButtonFeel> feel_;
    std::unique_ptr<TiltPad> tiltPad_;
    void showRecordsNotice();
    std::unique_ptr<Records> records_;
    std::string recordsNotice_;
};

}  // namespace gk
