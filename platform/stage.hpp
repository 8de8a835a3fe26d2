#pragma once
// The stage runs the game: the fixed-step game clock, frame actions,
// per-frame updates, interval timers, tweens, input routing, tilt, sound and
// the random source. One stage exists at a time; display objects find it.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"
#include "display.hpp"
#include "field_text.hpp"

namespace gk {

// The game's one frame-rate constant: everything in frames runs at 30 fps.
constexpr int kFrameRate = 30;
// The game clock counts in ticks of 1/3000 s so that a frame (100 ticks) and
// a millisecond (3 ticks) are both whole numbers.
constexpr int64_t kClockPerSecond = 3000;
constexpr int64_t kClockPerFrame = kClockPerSecond / kFrameRate;
constexpr int64_t kClockPerMs = kClockPerSecond / 1000;
// A press this soon after a tap's release (ms), and this near to it (stage
// pixels, about a fingertip), is the second half of a double tap.
constexpr int kDoubleTapMs = 300;
constexpr double kDoubleTapReach = 80;
constexpr double kStageWidth = 1280;
constexpr double kStageHeight = 720;

// Key codes the game uses: A = 65 ... Z = 90.
constexpr int kKeyA = 65, kKeyD = 68, kKeyE = 69, kKeyP = 80, kKeyQ = 81, kKeyR = 82, kKeyS = 83, kKeyW = 87,
              kKeyX = 88, kKeyZ = 90;
// Keys of the menus and the pause: Escape (also a device's back key), Tab,
// Enter, Shift and the four arrows.
constexpr int kKeyEscape = 27, kKeyTab = 9, kKeyEnter = 13, kKeyShift = 16, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
              kKeyDown = 40;
// One of those: never a step's "any key".
constexpr bool isMenuKey(int code) {
    return code == kKeyEscape || code == kKeyTab || code == kKeyEnter || code == kKeyShift ||
           (code >= kKeyLeft && code <= kKeyDown);
}
// Keys that type: Space and Backspace (letters and digits are their characters' codes).
constexpr int kKeySpace = 32, kKeyBackspace = 8;

// --- code-bound classes ---
struct ClassInfo {
    std::string name;
    std::function<std::shared_ptr<Clip>()> make;
    std::vector<std::string> callbacks;  // methods it calls on its parent
    std::vector<std::string> needs;      // symbols it creates by name
    int minFrames = 0;                   // its symbol must have at least this many frames
    // Children its code looks up by name, each on a frame of its symbol: a
    // dot-separated path (`sugar.hitsugar`) reaches into a child's own
    // children; with a label, the code also sends that child to it; with a
    // class, the child must be placed as that class. With a frame label, the
    // child is looked for on that label's frame instead of `frame`.
    struct NamedChild {
        int frame = 1;
        std::string path;
        std::string label;
        std::string cls;
        std::string frameLabel;
    };
    std::vector<NamedChild> children;
    std::vector<std::string> labels;  // frame labels of its symbol that its code goes to or acts on
    // The screens its code opens (by class name), most likely first: the
    // window makes their pictures ahead while this one is shown.
    std::vector<std::string> leadsTo;
};

class ClassRegistry {
public:
    void add(ClassInfo info) { classes_[info.name] = std::move(info); }
    template <class T>
    void add(const std::string& name, std::vector<std::string> callbacks = {}, std::vector<std::string> needs = {}) {
        add(ClassInfo{name, [] { return std::make_shared<T>(); }, std::move(callbacks), std::move(needs)});
    }
    // Says which screens a class added before opens (ClassInfo::leadsTo).
    void leadsTo(const std::string& name, std::vector<std::string> screens) {
        if (auto it = classes_.find(name); it != classes_.end()) it->second.leadsTo = std::move(screens);
    }
    const ClassInfo* find(const std::string& name) const {
        auto it = classes_.find(name);
        return it == classes_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, ClassInfo>& all() const { return classes_; }

private:
    std::map<std::string, ClassInfo> classes_;
};

// Checks the library against the code: bound classes without symbols or
// with too few frames, needed symbols that are missing, children the code
// names that its symbol lacks on their frame, controls whose parent lacks a
// callback.
void checkClasses(const AssetLibrary& lib, const ClassRegistry& reg, AssetLibrary& report);

// --- sound ---
class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Plays a named sound from its start `times` times in a row on a new
    // channel. `role` says what the game uses it for: "bg" (music), "ef"
    // (effects) or "fb" (feedback: channels of their own, which neither of
    // the other two ever takes or stops).
    // Returns a channel handle (0 when nothing plays).
    virtual int play(const std::string& name, int times, const std::string& role) = 0;
    virtual void stop(int channel) = 0;
    virtual void pause(bool) {}
    // The loudness of one role's sounds from now on, 0 (silent) to 1 (full).
    virtual void volume(const std::string& role, double level) { volumes[role] = level; }
    std::map<std::string, double> volumes;  // what each role was last set to (1 when never)
};

// Headless: remembers what was played, plays nothing.
class RecordingSound : public SoundSink {
public:
    struct Entry {
        std::string role, name;
        int times;
    };
    int play(const std::string& name, int times, const std::string& role) override {
        // Feedback sounds are kept apart from the game's two channels: a log
        // and handles (negative) of their own, so the game's are as without them.
        if (role == "fb") {
            feedback.push_back({role, name, times});
            playing.insert(nextFeedback);
            return nextFeedback--;
        }
        log.push_back({role, name, times});
        playing.insert(next);
        return next++;
    }
    void stop(int channel) override { playing.erase(channel); }
    void pause(bool p) override { paused = p; }
    std::vector<Entry> log;
    std::vector<Entry> feedback;
    std::set<int> playing;
    bool paused = false;

private:
    int next = 1;
    int nextFeedback = -1;
};

enum class TouchMode { Gesture, TouchPoint };

enum class TweenProp { X, Y, ScaleX, ScaleY, Scale, Alpha, Rotation, LookScale };

class Stage {
public:
    Stage(const AssetLibrary& lib, const ClassRegistry& reg, SoundSink& sound, uint64_t seed = 1);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    static Stage* current();

    const AssetLibrary& assets() const { return lib_; }
    const ClassRegistry& classes() const { return reg_; }
    SoundSink& sound() { return sound_; }
    // A short buzz of the device, where the platform gives one (the window sets
    // how: a phone's vibrator, a browser's Vibration API); nothing elsewhere.
    void vibrate(int ms) {
        if (vibrator_ && ms > 0) vibrator_(ms);
    }
    void setVibrator(std::function<void(int ms)> v) { vibrator_ = std::move(v); }
    DisplayObject& root() { return *root_; }

    // Creates an object by class name: a code-bound class with its symbol,
    // or a plain clip of a symbol. nullptr (with a message) if neither exists.
    std::shared_ptr<Clip> create(const std::string& className);

    // --- clock ---
    void tick();  // one frame (none while the game is away)
    // The game in the background (minimised, another app in front): no frame
    // runs, so the clock and its timers lose no time and do not fire, no
    // input reaches the game (what is held down as it goes is let go), and
    // the sound pauses until the game is back.
    void setAway(bool away);
    bool away() const { return away_; }
    // Holds a part of the tree still (a paused dish): nothing inside `what`
    // runs (playheads, per-frame updates, tweens, timers, which lose no time,
    // tilt, drag, pointer, touch and key input) and the sound pauses, while
    // the rest of the stage, and `except` inside it, runs on. One hold at a
    // time; it ends by `release` or when `what` leaves the stage.
    void hold(DisplayObject* what, DisplayObject* except = nullptr);
    void release();
    bool holding() const { return holdOn_ && !held_.expired(); }
    // A key let go during the hold is let go for what was held when it ends.
    // Whether an object is inside the part held still.
    bool held(const DisplayObject* o) const;
    // Told after every frame (traces).
    void onTicked(std::function<void()> fn) { tickWatchers_.push_back(std::move(fn)); }
    int64_t frameCount() const { return frames_; }
    int64_t clock() const { return clock_; }
    double timeMs() const { return static_cast<double>(clock_) / kClockPerMs; }
    // The frame stamp of whatever happens now (input between frames belongs to the next).
    int64_t stamp() const { return inTick_ ? frames_ : frames_ + 1; }
    bool inPlayheadPhase() const { return inPlayheads_; }

    // --- registrations (DisplayObject forwards here) ---
    void addFrame(DisplayObject* owner, const std::string& name, std::function<void()> fn);
    void removeFrame(DisplayObject* owner, const std::string& name);
    bool hasFrame(const DisplayObject* owner, const std::string& name) const;
    void addKey(DisplayObject* owner, bool down, const std::string& name, std::function<void(int)> fn);
    void removeKey(DisplayObject* owner, bool down, const std::string& name);
    int startTimer(DisplayObject* owner, double ms, std::function<void()> fn);
    void stopTimer(int handle);
    bool timerRunning(int handle) const;
    int frameHandlerCount() const;
    int timerCount() const;
    int keyHandlerCount() const;
    std::vector<std::string> describeHandlers(bool offStageOnly = false) const;
    // The live handlers whose owner is no longer on the stage: a screen or
    // control left without removing what it registered.
    std::vector<std::string> offStageHandlers() const;

    // --- tweens ---
    void tween(DisplayObject* target, TweenProp prop, double from, double to, int frames);
    bool tweening(const DisplayObject* target, TweenProp prop) const;

    // --- input ---
    void pointerMove(double x, double y);
    void pointerDown();
    void pointerUp();
    void swipe(int dx, int dy);
    void touchBegin(int id, double x, double y);
    void touchMove(int id, double x, double y);
    void touchEnd(int id, double x, double y);
    void keyDown(int code);
    void keyUp(int code);
    Vec2 pointer() const { return pointer_; }
    // The fingers down now, by touch id, and where they are.
    std::vector<std::pair<int, Vec2>> touchPoints() const {
        std::vector<std::pair<int, Vec2>> out;
        for (auto& [id, t] : touches_) out.emplace_back(id, t.at);
        return out;
    }
    bool pointerIsDown() const { return pointerDown_; }
    // The pointer was last moved by a finger that has lifted since: nothing
    // points at the screen now (a mouse pointer never lifts).
    bool fingerLifted() const { return fingerLifted_; }
    void setTouchMode(TouchMode m) { touchMode_ = m; }
    TouchMode touchMode() const { return touchMode_; }
    void startDrag(DisplayObject* obj, bool lockCenter);
    void stopDrag(DisplayObject* obj);
    // Listeners told where the pointer is (the cursor that follows it): at the
    // end of every move, and along its path wherever the object under it changes.
    void onPointerMoved(std::function<void(Vec2)> fn) { pointerWatchers_.push_back(std::move(fn)); }
    // Listeners told when the finger that drives the pointer lifts: the
    // pointer stays where it was, but nothing rests there any more.
    void onFingerLifted(std::function<void()> fn) { fingerWatchers_.push_back(std::move(fn)); }
    DisplayObject* hitTest(Vec2 p) const;
    // Off: a move plays every sample of its path one by one (the check that
    // skipping the samples where nothing changes changes nothing).
    void setSampleSkipping(bool on) { skipSamples_ = on; }
    // Listeners told of every press (true) and of its end (false: released,
    // swiped or taken away), with the object pressed.
    void onPressChanged(std::function<void(DisplayObject*, bool)> fn) { pressWatchers_.push_back(std::move(fn)); }
    // Listeners told of every key down (true) and up (false) before any key
    // handler hears of it.
    void onKeyWatched(std::function<void(int, bool)> fn) { keyWatchers_.push_back(std::move(fn)); }
    // A tap on an object without the pointer: press, release and click at
    // its centre (a key that chooses the highlighted button).
    void activate(DisplayObject* obj);
    // The screen changed (the game's screen holder took a new screen). A press
    // or touch that began before belongs to the old screen: its release, click,
    // swipe or touch end reaches nothing. A press reaches nothing until the new
    // screen has been shown in a frame, nor, when a tap changed the screen,
    // within kDoubleTapMs and kDoubleTapReach of that tap's release: the
    // second tap of a double tap never works the button under it on the new
    // screen, while a tap elsewhere works at once.
    void sceneChanged();
    // Whether a press beginning now at `at` would reach nothing (see sceneChanged).
    bool pressesSettling(Vec2 at) const;
    // Whether the player has a keyboard: a desktop has one; a device counts
    // one from its first key press.
    bool keyboard() const { return keyboard_; }
    void setKeyboard(bool on) { keyboard_ = on; }

    // --- tilt ---
    int startTilt(DisplayObject* owner, double intervalMs, std::function<void(double, double)> fn);
    void stopTilt(int handle);
    int tiltCount() const;
    // Whether a tilt sampler runs now (one held still does not).
    bool tiltSampled() const;
    void setTilt(double ax, double ay) {
        if (std::isfinite(ax) && std::isfinite(ay)) tilt_ = {ax, ay};
    }
    Vec2 tilt() const { return tilt_; }
    // Whether the game offers its own tilt: the window's device gives no motion
    // readings (yet). Off headless, where scripts set the tilt.
    bool tiltFallback() const { return tiltFallback_; }
    void setTiltFallback(bool on) { tiltFallback_ = on; }

    // --- random ---
    double random();  // uniform in [0, 1)
    void seed(uint64_t s) { rng_.seed(s); }

    // Messages for developers (bad names, missing callbacks); also printed to stderr.
    void warn(const std::string& msg);
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    // Inside `what` and not inside `except`.
    static bool within(const DisplayObject* o, const DisplayObject* what, const DisplayObject* except);
    void visitPlayheads(DisplayObject* obj);
    void fireTimers();
    void dispatchFrames();
    void stepTweens();
    void samplePointerPath(Vec2 to, const std::function<void(Vec2)>& at);
    void updateHover(std::vector<ObjPtr>& chain, Vec2 p, Ev over, Ev out, int touchId);
    void bubble(Ev ev, DisplayObject* target, Vec2 p, int touchId = 0, int sx = 0, int sy = 0);
    void pointerAt(Vec2 p);
    std::vector<ObjPtr> chainOf(DisplayObject* target) const;

    const AssetLibrary& lib_;
    const ClassRegistry& reg_;
    SoundSink& sound_;
    ObjPtr root_;
    std::vector<ObjPtr> walk_;  // the playheads' walk: each object's children as the walk found them
    Stage* previous_;

    int64_t frames_ = 0, clock_ = 0;
    bool inTick_ = false, inPlayheads_ = false, away_ = false, keyboard_ = true;
    bool holdOn_ = false;
    std::set<int> keysDown_, keysDownAtHold_;
    bool pressedAtHold_ = false;
    std::weak_ptr<DisplayObject> held_, heldExcept_;
    void pressEnded(const ObjPtr& target);
    void letGoOfInput();
    void liftTouch(int id);  // a finger's touch point ends where it is
    std::vector<std::function<void(DisplayObject*, bool)>> pressWatchers_;
    std::vector<std::function<void(int, bool)>> keyWatchers_;
    std::vector<std::function<void()>> tickWatchers_;
    int createDepth_ = 0;

    struct FrameSub {
        int id;
        ObjPtr owner;
        std::string name;
        std::function<void()> fn;
        bool alive;
    };
    std::vector<FrameSub> frameSubs_;
    struct KeySub {
        int id;
        ObjPtr owner;
        bool down;
        std::string name;
        std::function<void(int)> fn;
        bool alive;
    };
    std::vector<KeySub> keySubs_;
    struct Timer {
        int id;
        ObjPtr owner;
        int64_t period, due;
        std::function<void()> fn;
        bool alive;
        bool tilt;
        std::function<void(double, double)> tiltFn;
    };
    std::vector<Timer> timers_;
    struct Tween {
        ObjPtr target;
        TweenProp prop;
        double from, to;
        int frames, step;
    };
    std::vector<Tween> tweens_;
    int nextId_ = 1;

    // Screens, counted by sceneChanged: every press belongs to the one it began on.
    int64_t scene_ = 0;
    int64_t pressScene_ = -1;       // the screen the pointer's press began on (-1: none)
    bool sceneUndrawn_ = false;     // the new screen has not been shown in a frame yet
    int tapDispatch_ = 0;           // inside a press's or release's handlers
    bool tapChangedScene_ = false;  // ... and one of them changed the screen
    int64_t settleUntil_ = 0;       // clock: presses near settleAt_ reach nothing before this
    Vec2 settleAt_;
    bool settleAtRelease_ = false;  // a press changed the screen: the gap runs from its release
    void tapEnded();
    void settleFromHere();
    void releaseTap(const std::vector<ObjPtr>& pressChain);

    Vec2 pointer_;
    bool pointerDown_ = false;
    bool fingerDriving_ = false;  // the pointer follows the first finger now
    bool fingerLifted_ = false;   // ... and that finger has lifted
    ObjPtr pressTarget_;
    Vec2 pressAt_;
    std::vector<ObjPtr> hover_;
    struct TouchPoint {
        Vec2 at;
        std::vector<ObjPtr> hover;
        bool primary;
        ObjPtr begun;   // what the touch began on
        int64_t scene;  // the screen it began on (-1: none)
    };
    std::map<int, TouchPoint> touches_;
    TouchMode touchMode_ = TouchMode::Gesture;
    ObjPtr drag_;
    uint64_t dispatched_ = 0;  // pointer events handed to handlers so far
    bool skipSamples_ = true;
    Vec2 dragOffset_;
    std::vector<std::function<void(Vec2)>> pointerWatchers_;
    std::vector<std::function<void()>> fingerWatchers_;
    Vec2 tilt_;
    bool tiltFallback_ = false;
    std::mt19937_64 rng_;
    std::vector<std::string> warnings_;
    std::function<void(int)> vibrator_;
};

}  // namespace gk
