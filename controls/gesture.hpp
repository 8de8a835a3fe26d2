#pragma once
// The gesture controls that dishes and the versus screen place in their
// frames: slicing (three guide lines), stirring (four guide lines round a
// pot), heat (a gauge held inside a band), and the small step animations
// and progress pictures that move a dish on.
//
// Each family is one class; its members differ only by the rows of a table
// (names of children, fields, handlers and callbacks, and a few switches).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/registrations.hpp"
#include "platform/stage.hpp"

namespace gk {

// ---------------------------------------------------------------- a control

// What every gesture control offers its parent. A control keeps what it
// registers on itself (checks, updates, line and touch handlers, keys) in
// `regs_`; its parent never reaches into them, it detaches the control.
class GestureControl : public Clip {
public:
    // Takes back everything the control registered (and ends what it shows
    // of a gesture under way): its parent leaves the step, or the contest is over.
    virtual void detach() = 0;

protected:
    Registrations regs_{*this};
};

// `regs` holds `control` (when it is a gesture control) under `name`:
// removing that name, or clearing `regs`, detaches the control.
void adoptControl(Registrations& regs, DisplayObject* control, const std::string& name);

// A key standing in for a finger: the object's own handlers of that pointer
// or touch event run, as for a touch point at its centre.
void standIn(DisplayObject& target, Ev ev);

// ---------------------------------------------------------------- guide lights

// A guide line, like the heat control's in-band light, is a clip with two
// labels: `dim` and `lit`. The first `lit` lines of `lines` (children of
// `ctl`) light, the others dim.
constexpr const char* kLightDim = "dim";
constexpr const char* kLightLit = "lit";
void lightGuides(DisplayObject& ctl, const std::vector<const char*>& lines, int lit);
// For the asset check: the lights `ctl` sends to those labels, on its frame 1.
void addLights(ClassInfo& ctl, const std::vector<const char*>& lights);

// ---------------------------------------------------------------- slicing

// What a slicing control switches off after its step callback.
enum class AfterStep {
    StaysLive,  // counts from 0 again
    DetachAll,  // removes its roll-over handlers and its completion check
    StopCheck,  // removes its completion check; slices are still reported
};

struct SlideMember {
    const char* cls;
    std::array<const char*, 3> lines;     // children, in the order a slice crosses them
    std::array<const char*, 3> handlers;  // their roll-over handler names
    const char* state;                    // sequence state field
    const char* counter;                  // counter field
    bool touch;                           // touch points instead of the pointer
    const char* slice;                    // slice callback on the parent
    const char* step;                     // step callback on the parent
    const char* check;                    // per-frame completion check
    AfterStep after;
    bool exact;  // the counter must equal the required count
};

const std::vector<SlideMember>& slideMembers();

class SlideControl : public GestureControl {
public:
    explicit SlideControl(const SlideMember& m);
    const SlideMember& member;

    // Sequence state: none at start, 1 after the first line, 2 after the
    // second, 4 after a completed slice.
    std::optional<double> state;
    double counter = 0;  // raised only by the parent

    // The event its lines listen to: touch-point roll-over or pointer roll-over.
    Ev lineEvent() const { return member.touch ? Ev::TouchRollOver : Ev::RollOver; }

    // How many guide lines are lit: those passed in order so far (all three
    // after a slice, until the first line starts the next).
    int litLines() const;
    // Takes back its check and its line handlers, and dims its lines.
    void detach() override;
    // A whole stroke, as a finger makes it over the three lines in order
    // (the versus keys stand in for a slice so).
    void passGesture();

private:
    void setup();
    void lineOver(int line);
    void check();
    void showLights();
};

// floor(def x roundSlide[charSelect - 1]) from the game root; nullopt while
// the game root has no base count.
std::optional<double> requiredSlices();

// ---------------------------------------------------------------- stirring

struct StirMember {
    const char* cls;
    const char* base;                     // base count field
    const char* state;                    // sequence state field
    const char* counter;                  // counter field
    const char* start;                    // start operation
    const char* check;                    // per-frame check
    const char* ladle;                    // the parent's ladle child; nullptr: the pointer rolls over the lines
    std::array<const char*, 4> handlers;  // roll-over handler names (pointer member only)
    const char* circle;                   // per-circle callback on the parent
    bool circleFirst;                     // the callback comes before the circle is counted
    const char* step;                     // step callback on the parent
};

const std::vector<StirMember>& stirMembers();

class StirControl : public GestureControl {
public:
    explicit StirControl(const StirMember& m);
    const StirMember& member;

    double base = 0;  // set by the parent before the start
    int mk = 0;       // start gate: 1 from the first circle on
    int state = 0;    // 0, then 1, 2, 3 as the lines are passed
    double counter = 0;

    void start();
    // A fresh count of circles towards floor(`b` x the cook's stirring
    // multiplier): the parent's way to start a stirring step.
    void startCounting(double b);
    // How many guide lines are lit: those passed in order so far (all four
    // after a circle, until the first line starts the next).
    int litLines() const { return circled ? 4 : state; }
    // Takes back its check (and the line handlers of the member the pointer
    // rolls over), and dims its lines.
    void detach() override;
    // The middle of its four guide lines in the coordinates of `space`, which
    // a ladle touches none of; none while a line is missing.
    std::optional<Vec2> linesMiddle(const DisplayObject& space) const;

private:
    bool circled = false;  // a circle was just completed
    void setup();
    void pass(int line);
    void frame();
    void endIfDone();
    DisplayObject* ladleHit() const;
};

// floor(base x roundStir[charSelect - 1]) from the game root.
double requiredCircles(double base);

// ---------------------------------------------------------------- heat

struct HeatMember {
    const char* cls;
    bool versus;         // touch points, 2000 ms dwell, scores and drops; no key
    const char* area;    // touch area child
    const char* marker;  // heat marker child
    const char* band;    // target band child
    const char* light;   // in-band light child
    const char* touchState;
    const char* timerField;
    const char* hitField;  // versus only
    const char* down;      // press / touch-begin handler on the area
    const char* up;        // release / touch-end handler on the area
    const char* update;    // per-frame update
    const char* expiry;    // dwell expiry
    const char* callback;  // called on the parent at a completed dwell
    const char* ring;      // the dwell ring child: fills while a dwell runs
    // Versus: the hint shown while a point is scored and the finger still
    // holds (the marker waits at the bottom for a new press).
    const char* again = nullptr;
};

const std::vector<HeatMember>& heatMembers();

// The marker's x range, in the control's own coordinates.
constexpr double kHeatLow = -556.8;
constexpr double kHeatHigh = 348.8;
constexpr double kHeatSpeed = 8;
// The dwell ring fills in this many segments.
constexpr int kHeatRingSegments = 12;

class HeatControl : public GestureControl {
public:
    explicit HeatControl(const HeatMember& m);
    const HeatMember& member;

    int tt = 0;        // 0 untouched, 1 held, 2 let go, 3 scored (versus)
    int keybroad = 0;  // 0 none, 1 S held, 2 S let go
    int t = 0;         // dwell timer handle
    int ontime = 0;    // a dwell timer runs (dish member)
    int hit = 0;       // a dwell runs or waits to be scored (versus)

    ~HeatControl() override;
    // Ends the in-band sizzle (a parent that ends the step early calls it too).
    void quiet();
    // Takes back what it registered (the handlers on its touch area, its
    // update, its key handlers) and its dwell timer; the sizzle ends.
    void detach() override;
    // As a finger pressing its flame (`down`) or letting go: a held key
    // stands in for a finger so.
    void press(bool down);
    // A versus point: true once for each dwell the marker completed (the
    // parent counts it), false while none waits.
    bool takePoint();
    // Segments of the dwell ring shown (0 to 12), 0 while no dwell runs.
    int ringSegments() const;
    // The marker's x in the control's coordinates; none while its art lacks it.
    std::optional<double> markerX() const;
    // Where the marker stands against the band; none while its art lacks either.
    enum class Place { Below, InBand, Above };
    std::optional<Place> markerPlace() const;

private:
    void setup();
    void update();
    void expire();
    void showLight(bool lit);
    void showRing();
    void showAgain();
    void startDwell();
    double dwellMs() const;
    double dwellStart_ = -1;  // game time (ms) the running dwell began; -1: none runs
    int sizzle_ = 0;          // feedback channel of the in-band sizzle
};

// ---------------------------------------------------------------- step animations

// What a kind of step clip rests on and where it acts. The clips carry the
// frames: their first and last frames, and their labels.
enum class StepKind {
    Starter,   // rests on its first frame until its dish plays it; acts on its last frame
    Running,   // plays as soon as it is shown; acts on its last frame
    Progress,  // rests on each of its stages, its frames up to its label `lastStage`; acts on its last frame
    Pour,      // rests on its stages `tip1` to `tip4`; acts on its last stage `tip5`
    HeldPour,  // a pour clip that rests on none of its stages (the dish holds it); acts on `tip5`
    Counter,   // rests on every frame; acts on its first
};

enum class StepAction {
    Advance,     // advance the parent one frame
    Call,        // call `callback` of the parent
    RestCall,    // rest there and call `callback` of the parent
    BackToOne,   // go back to frame 1 (which rests); call `callback` of the grand-parent if it answers
    ShowTarget,  // send child `bowlcount` to the frame of the parent's `numvar`
};

// A pour clip's stages, from upright to fully tipped: its labels `tip1` to `tip5`.
constexpr int kPourStages = 5;
std::string pourStageLabel(int stage);

struct StepClipInfo {
    static constexpr const char* kLastStage = "lastStage";
    const char* cls;
    StepKind kind;
    StepAction action = StepAction::Advance;
    const char* callback = nullptr;
    // The frame labels its symbol must have, and the fewest frames.
    std::vector<std::string> labels() const;
    int framesNeeded() const;
};

const std::vector<StepClipInfo>& stepClips();

class StepClip : public Clip {
public:
    explicit StepClip(const StepClipInfo& info);
    const StepClipInfo& info;

private:
    void act();
    std::vector<int> rests_;  // the frames it stops on
    int action_ = 0;          // the frame it acts on; 0: its symbol lacks it
};

// ---------------------------------------------------------------- keys

// A key pair standing in for a stroke or a circle: the one way the dishes
// and versus read keys for a gesture control. Two latches (the screen's
// `tmpkey`, `tmpkey2`) over the pair: every press of the other key than the
// one pressed last counts one turn. What a turn does is the screen's rule:
// a dish step adds `increment` to its control's counter, versus passes a
// whole stroke over the player's control.
struct KeyPair {
    int first = kKeyW;
    int second = kKeyX;
    double increment = 0.1;
    const char* handler = nullptr;  // the key handler that hears the pair

    // Moves the latches for one key press; true when it counts one turn.
    bool press(int& tmpkey, int& tmpkey2, int code) const;
};

// A count raised by a key's fraction (0.05, 0.1, 0.2, 0.25): the sum is kept
// in thousandths, so the press that makes a whole count reaches it (180
// presses of 0.1 make 18, where plain sums leave 17.999999999999897).
double addKeyCount(double counter, double by);

// ---------------------------------------------------------------- registration

// Each family registers its members by class name, with the parent
// callbacks they call so that the asset check can find a parent lacking one.
void registerSlideControls(ClassRegistry& reg);
void registerStirControls(ClassRegistry& reg);
void registerHeatControls(ClassRegistry& reg);
void registerStepClips(ClassRegistry& reg);
void registerControlsLab(ClassRegistry& reg);

}  // namespace gk
