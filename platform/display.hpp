#pragma once
// The display tree: objects, clips with timelines, pictures, text fields and
// hit areas. Game code builds on these; the stage (stage.hpp) runs them.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geom.hpp"

namespace gk {

class Stage;
class Clip;
struct Symbol;

// Pointer and touch events an object can listen for.
enum class Ev {
    Press,
    Release,
    Click,
    RollOver,
    RollOut,
    Swipe,
    TouchBegin,
    TouchEnd,
    TouchMove,
    TouchOver,
    TouchRollOver,
    TouchRollOut,
    Count
};

class DisplayObject;

struct Event {
    Ev type = Ev::Press;
    Vec2 stage;                        // where it happened, in stage coordinates
    int touchId = 0;                   // touch events
    int swipeX = 0;                    // swipe: +1 right, -1 left, 0 none
    int swipeY = 0;                    // swipe: -1 up, +1 down, 0 none
    DisplayObject* target = nullptr;   // the deepest object hit
    DisplayObject* current = nullptr;  // the object whose handler runs
    // Position in the coordinates of the object whose handler runs.
    Vec2 local() const;
};

using Handler = std::function<void(const Event&)>;

// A named field of a screen or control, readable and writable by scripts.
using FieldRef = std::variant<int*, double*, bool*, std::string*, std::optional<double>*, std::vector<double>*>;

enum class Kind { Container, Clip, Picture, Text, Rect, Hit };

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    std::string name;
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
    bool visible = true;
    // false: this object and everything inside it let the pointer through
    // (tool pictures that follow the pointer, hints, the cursor).
    bool mouseEnabled = true;
    // A key hint (a keycap, a line of keys): the window draws it only while the
    // player has a keyboard (see Stage::keyboard).
    bool keyHint = false;

    virtual Kind kind() const { return Kind::Container; }

    // --- tree ---
    DisplayObject* parent() const { return parent_; }
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
    void addChild(std::shared_ptr<DisplayObject> child);
    void addChildAt(std::shared_ptr<DisplayObject> child, size_t index);
    void removeChild(DisplayObject* child);
    void removeChildren();
    DisplayObject* child(const std::string& childName) const;
    // Dot-separated path of names ("slide.line2").
    DisplayObject* find(const std::string& path) const;
    Clip* childClip(const std::string& childName) const;
    bool onStage() const;  // reachable from the stage's root
    Stage& stage() const { return *stage_; }
    // Never the same for two objects of one run (an address can be reused).
    uint64_t serial() const { return serial_; }

    // --- geometry ---
    Matrix localMatrix() const { return Matrix::fromProps(x, y, scaleX, scaleY, rotation); }
    // A scale about the object's middle that only its drawing takes (a
    // pressed button sinks in): hit tests, bounds, the timeline and the
    // object's own tweens never see it, so what takes a tap is what is drawn
    // at rest, and a press never stops a move of the screen's own.
    double lookScale = 1;
    // The transform it is drawn with: localMatrix with the look scale.
    Matrix drawMatrix() const;
    Matrix worldMatrix() const;  // to stage coordinates
    // Own content only (picture, text box, rectangle, drawn triangles), local coordinates.
    virtual Rect contentBounds() const { return {}; }
    // Content and children, in this object's coordinates.
    Rect localBounds() const;
    // Bounds in the coordinates of `space` (nullptr: the stage).
    Rect boundsIn(const DisplayObject* space) const;
    double width() const;
    double height() const;
    void setWidth(double w);
    void setHeight(double h);
    Vec2 globalToLocal(Vec2 p) const { return worldMatrix().inverted().apply(p); }
    Vec2 localToGlobal(Vec2 p) const { return worldMatrix().apply(p); }
    // The pointer's position in this object's coordinates.
    double mouseX() const;
    double mouseY() const;
    // Bounding boxes in stage coordinates overlap (hidden objects too).
    bool hitTestObject(const DisplayObject& other) const;

    // --- pointer and touch handlers, by name ---
    void on(Ev ev, const std::string& handlerName, Handler fn);
    void off(Ev ev, const std::string& handlerName);
    bool has(Ev ev, const std::string& handlerName) const;
    bool listens() const;  // any pointer or touch handler
    bool listensFor(Ev ev) const;
    void dispatch(Event& e);  // runs this object's handlers of e.type

    // --- per-frame updates, key handlers and timers owned by this object ---
    void onFrame(const std::string& handlerName, std::function<void()> fn);
    void offFrame(const std::string& handlerName);
    bool hasFrame(const std::string& handlerName) const;
    void onKeyDown(const std::string& handlerName, std::function<void(int)> fn);
    void offKeyDown(const std::string& handlerName);
    void onKeyUp(const std::string& handlerName, std::function<void(int)> fn);
    void offKeyUp(const std::string& handlerName);
    int startTimer(double ms, std::function<void()> fn);  // returns the handle
    void stopTimer(int handle);
    void startDrag(bool lockCenter = false);
    void stopDrag();

    // --- named fields and callbacks ---
    void field(const std::string& fieldName, FieldRef ref) { fields_[fieldName] = ref; }
    std::optional<FieldRef> findField(const std::string& fieldName) const;
    const std::map<std::string, FieldRef>& fields() const { return fields_; }
    void method(const std::string& methodName, std::function<void()> fn) { methods_[methodName] = std::move(fn); }
    bool answers(const std::string& methodName) const { return methods_.count(methodName) > 0; }
    bool call(const std::string& methodName);
    // Calls a method of the parent by its fixed name; false (with a message) if
    // there is no parent or it does not answer.
    bool callParent(const std::string& methodName);

    // --- timeline bookkeeping (used by Clip and Stage) ---
    int timelineSlot = -1;      // index of the timeline item that made it, -1 if made by code
    bool entered = false;       // has been shown (its first frame action ran)
    int64_t addedStamp = 0;     // frames run when code added it (shown from the next)
    int64_t changedStamp = -1;  // frame in which its playhead last moved

protected:
    Stage* stage_;
    uint64_t serial_;

private:
    friend class Stage;
    DisplayObject* parent_ = nullptr;
    std::vector<std::shared_ptr<DisplayObject>> children_;
    struct Named {
        std::string name;
        Handler fn;
    };
    std::vector<Named> handlers_[static_cast<int>(Ev::Count)];
    std::map<std::string, FieldRef> fields_;
    std::map<std::string, std::function<void()>> methods_;
};

using ObjPtr = std::shared_ptr<DisplayObject>;

// What the asset library read of a picture's SVG file.
struct SvgInfo {
    double w = 0, h = 0;
    // A picture that may be drawn in nine slices (its root's data-slice: the
    // insets left, top, right, bottom, in its own pixels): the corners at
    // their size, the edges and the middle stretched from narrow rasters. For
    // a panel whose edges and middle are the same all along.
    bool sliced = false;
    double slice[4] = {0, 0, 0, 0};
};

// A picture drawn from an SVG file of the asset library.
class Picture : public DisplayObject {
public:
    Picture(std::string file, double width, double height, SvgInfo info = {})
        : path(std::move(file)), w(width), h(height), svg(info) {}
    Kind kind() const override { return Kind::Picture; }
    Rect contentBounds() const override { return {0, 0, w, h}; }
    std::string path;
    double w, h;
    SvgInfo svg;  // its file's own size and slices
};

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

enum class Align { Left, Center, Right };

class TextField : public DisplayObject {
public:
    Kind kind() const override { return Kind::Text; }
    Rect contentBounds() const override { return {0, 0, w, h}; }
    std::string text;
    std::string font = "main";
    double size = 24;
    Color color;
    Align align = Align::Left;
    double w = 100, h = 30;
};

class RectShape : public DisplayObject {
public:
    Kind kind() const override { return Kind::Rect; }
    Rect contentBounds() const override { return {0, 0, w, h}; }
    double w = 0, h = 0, radius = 0;
    Color fill;
};

// An invisible area that takes pointer input.
class HitArea : public DisplayObject {
public:
    Kind kind() const override { return Kind::Hit; }
    Rect contentBounds() const override { return {0, 0, w, h}; }
    double w = 0, h = 0;
};

struct Triangle {
    Vec2 p[3];
    Color color;
};

// A clip: a timeline of numbered frames with children placed on frame ranges.
class Clip : public DisplayObject {
public:
    Clip();
    Kind kind() const override { return Kind::Clip; }
    Rect contentBounds() const override;

    // Gives the clip its timeline and builds the children of its first frame.
    void attach(const Symbol* sym);
    const Symbol* symbol() const { return sym_; }
    const std::string& className() const;

    int currentFrame() const { return frame_; }
    int totalFrames() const;
    bool isPlaying() const { return playing_; }
    int frameOfLabel(const std::string& label) const;  // 0 if unknown

    void stop() { playing_ = false; }
    void play() { playing_ = true; }
    void gotoAndStop(int frame) { goTo(frame, false); }
    void gotoAndPlay(int frame) { goTo(frame, true); }
    void gotoAndStop(const std::string& label);
    void gotoAndPlay(const std::string& label);
    void nextFrame() { goTo(frame_ + 1, false); }

    // Code run when the playhead enters a frame.
    void script(int frame, std::function<void()> fn) { scripts_[frame] = std::move(fn); }
    void script(const std::string& label, std::function<void()> fn);

    // Vector drawing into the clip (drawn above its timeline children' content order: under children).
    void fillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color);
    void clearGraphics() { triangles_.clear(); }
    const std::vector<Triangle>& triangles() const { return triangles_; }

    // --- used by the stage ---
    void enterFrame();  // first showing: runs the current frame's action
    void advance();     // a playing clip moves on one frame (looping)

private:
    void goTo(int frame, bool play);
    void setFrame(int frame);
    void rebuild();
    void runActions();
    void enterNewChildren();
    void applyTracks();

    const Symbol* sym_ = nullptr;
    int frame_ = 1;
    bool playing_ = true;
    bool inAction_ = false;
    std::optional<std::pair<int, bool>> pending_;
    std::map<int, std::function<void()>> scripts_;
    std::map<std::string, std::function<void()>> labelScripts_;
    std::map<int, ObjPtr> timelineKids_;
    struct Written {
        double x, y, sx, sy, rot, alpha;
    };
    std::map<int, Written> written_;  // what the timeline last wrote per slot
    std::vector<Triangle> triangles_;
};

using ClipPtr = std::shared_ptr<Clip>;

// Casts that never throw: nullptr when the object is not of that type.
template <class T>
T* as(DisplayObject* o) {
    return dynamic_cast<T*>(o);
}

}  // namespace gk
