#pragma once
// The dish game frame: what every dish screen shares. A dish is a table of
// steps, one per step frame, followed by a closing frame and a result frame.
// The frame runs the countdown clock, the time-up clip and `nn`, the closing
// and result frames with the score and grade, and the back control; the
// steps (dishes/steps.hpp) are the shared mechanics a dish gives parameters
// to. Each step records what it registers, so that its completion and `nn`
// remove exactly that.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registrations.hpp"
#include "platform/stage.hpp"

namespace gk {

class GameState;

namespace dish {

class DishScreen;

// One step frame of a dish. Steps are shared descriptions (one table per
// dish class); all state of a playing dish lives in its DishScreen.
class Step {
public:
    virtual ~Step() = default;
    // The step frame's action, after the dish has stopped on it.
    virtual void begin(DishScreen& d) const = 0;
    // Names of the callbacks its controls and clips call on the dish.
    virtual std::vector<std::string> callbacks() const { return {}; }
    // One of those callbacks, while the dish shows this step's frame.
    virtual void call(DishScreen&, const std::string&) const {}
    // The children of the dish it looks up by name on its frame; a path
    // (`sugar.hitsugar`) reaches into a child's own children. The asset
    // check finds each of them in the dish's clip.
    virtual std::vector<std::string> children() const { return {}; }
    // The frame labels it sends children to: (child, label), each checked in
    // the child's clip.
    virtual std::vector<std::pair<std::string, std::string>> labels() const { return {}; }
    // The gesture controls it drives: (child, the control's class), each
    // checked to be placed as that class.
    virtual std::vector<std::pair<std::string, std::string>> controls() const { return {}; }
    // Names of the timer handle fields it keeps on the dish.
    virtual std::vector<std::string> handles() const { return {}; }
    // Time ran out in this step (`nn`), before its registrations go.
    virtual void timeUp(DishScreen&) const {}
    // false: the step only plays (an animation), the player does nothing in it.
    virtual bool playerDoes() const { return true; }
};
using StepPtr = std::shared_ptr<const Step>;

// How the closing frame leads to the result frame.
struct Closing {
    bool wait = false;              // false: a finishing animation advances the dish
    bool showCur = false;           // the closing frame shows the dwell cursor
    const char* timerField = "";    // wait: the field that holds the timer's handle
    const char* timerHandler = "";  // wait: the timer's handler
    const char* sound = nullptr;    // an effect the closing frame starts (through `playEF`)
};

constexpr double kClockTickMs = 800;
// From this count on the clock warns: its digits turn red and a red ring pulses round it every tick.
constexpr double kClockWarnFrom = 10;
constexpr const char* kClockWarnName = "clockwarn";
constexpr Color kClockWarnColor{138, 39, 22, 255};  // a deep chili red: readable under the time-up dimming too
constexpr double kClosingWaitMs = 2000;

// The per-dish constants of the frame and the dish's step table.
struct DishInfo {
    std::string cls;
    int clockStart = 120;
    double divisor = 150;
    Closing closing;
    // Where the ingredients and decoys stand beside their targets is the
    // dish's own choice: a left-handed player gets them on the other side.
    bool itemsSideOpen = false;
    std::vector<StepPtr> steps;  // frame 1 to N; N + 1 closes, N + 2 shows the result
    // Whole-screen extras that start with the dish, after its first step's
    // set-up and live until the dish is left (the bael drink's tilt).
    std::function<void(DishScreen&)> start;
    // Named fields of the dish beyond the frame's own (the bael drink's tilt sample).
    std::vector<std::string> extraFields;

    int closingFrame() const { return static_cast<int>(steps.size()) + 1; }
    int resultFrame() const { return static_cast<int>(steps.size()) + 2; }
};

// The grade picture frame for a score, or nothing (grademt stays hidden).
// `lostBefore`: the game-wide `timee`, set to 0 by a lost dish.
std::optional<int> gradeFor(int timepercent, const std::optional<double>& lostBefore);
// The clock text for a count: minutes, three spaces, two-digit seconds.
std::string clockText(double count);

// The dish screens in the order the dish choice shows them, two to a page.
const std::vector<std::string>& dishChoiceOrder();
// The dish after `cls` in that order that the game has (`has` says which),
// or "" after the last.
std::string nextDishAfter(const std::string& cls, const std::function<bool(const std::string&)>& has);

class DishScreen : public Clip {
public:
    explicit DishScreen(const DishInfo& info);
    const DishInfo& info;

    // --- fields of every dish screen ---
    double timee = 0;
    int myTimer = 0;
    int timepercent = 0;
    int tmpkey = 0, tmpkey2 = 0;
    int ss = 0;
    int num = 0;
    int paused = 0;  // 1 while the pause card stands over the dish
    // Extra numeric fields of a dish (tilt samples); none until set.
    std::optional<double>& extra(const std::string& key) { return extras_[key]; }
    // Named timer handles (ti, ti2, ti3, the closing wait timer).
    int& handle(const std::string& key) { return handles_[key]; }

    // What the current step registered, and what lives as long as the screen.
    Registrations& step() { return *step_; }
    Registrations& screen() { return screen_; }

    // Advance the dish: next frame, stopped there.
    void advance() { nextFrame(); }
    GameState& game() const;
    // A child of the dish, or nullptr.
    Clip* clip(const char* id) const { return id ? childClip(id) : nullptr; }
    void show(const char* name, bool on) const;

    // --- operations of every dish screen ---
    void fntimer();
    void nn();
    void backdo();
    // A picture added over the dish (the counter of a step, the clock's
    // warning): above the dish's own art, under the time-up clip.
    void addOverlay(const std::shared_ptr<DisplayObject>& picture);
    // The clock's last seconds: the warning ring and red digits, or none.
    void warnClock(bool on);
    // Escape, the back key or the pause button: pauses a dish in play,
    // resumes a paused one, and on the result frame leads back as btback does.
    void pausefn();

private:
    void pause();
    void resume();
    static void openSettings(DisplayObject& card);
    void leaveTo(const std::string& screen);
    void resultButtons();
    void newBest();
    void common();
    void enterStep(int frame);
    void stepDone(int nextFrame);  // the step before this frame was the player's: it is done
    void closing();
    void result();
    void route(const std::string& callback);
    const Step* stepAt(int frame) const;

    std::unique_ptr<Registrations> step_;
    Registrations screen_;
    std::map<std::string, int> handles_;
    std::map<std::string, std::optional<double>> extras_;
    bool curShownBeforePause_ = false;
};

// The time-up clip `timeup_24`: rests on frame 1, plays from its label
// "start" and at its label "over" stops and calls `nn` of its dish.
class TimeUp : public Clip {
public:
    static constexpr const char* kStart = "start";
    static constexpr const char* kOver = "over";
    TimeUp();
};

// A clip that rests on frame 1 and, once played, runs to its last frame and
// goes back to rest on frame 1 (the bael drink's keyboard stirring picture).
class PlayOnce : public Clip {
public:
    PlayOnce();
};

// A dish's own step animation, beside the shared ones: a starter rests on
// frame 1 until its dish plays it, a running one plays as soon as it is
// shown; at its last frame it stops and advances its dish.
class OwnAnimation : public Clip {
public:
    explicit OwnAnimation(bool starter);
};

// A picture clip that shows whatever frame it is sent to and never plays
// (grade pictures, cooks, the decoy's picture).
class Still : public Clip {
public:
    Still();
};

// Numeric fields of children by name (the controls' `chround`, `def`, `mk`).
std::optional<double> numberOf(const DisplayObject* obj, const std::string& field);
bool setNumber(DisplayObject* obj, const std::string& field, double value);

}  // namespace dish
}  // namespace gk
