#pragma once
// What one owner has registered: per-frame updates, key handlers, pointer
// handlers on its children, timers, tilt samplers, and what other objects
// registered on its behalf. Screens, dish steps and gesture controls keep
// theirs in one of these, so leaving removes exactly what was registered,
// by name or all at once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display.hpp"

namespace gk {

class Registrations {
public:
    explicit Registrations(DisplayObject& owner) : owner_(&owner) {}
    Registrations(const Registrations&) = delete;
    Registrations& operator=(const Registrations&) = delete;
    ~Registrations() = default;

    // Registering a name again replaces its handler, as the owner does.
    void onFrame(const std::string& name, std::function<void()> fn);
    void onKeyDown(const std::string& name, std::function<void(int)> fn);
    void onKeyUp(const std::string& name, std::function<void(int)> fn);
    // A pointer handler on a child (a missing child registers nothing).
    void on(DisplayObject* target, Ev ev, const std::string& name, Handler fn);
    // An interval timer; `handle` (if given) receives its handle and is
    // cleared when it is stopped through these registrations.
    int timer(const std::string& name, double ms, std::function<void()> fn, int* handle = nullptr);
    void tilt(const std::string& name, double ms, std::function<void(double, double)> fn);
    // Something another object registered for this owner (a gesture
    // control's check and line handlers); `undo` removes it.
    void adopt(const std::string& name, std::function<void()> undo);

    bool has(const std::string& name) const;
    void remove(const std::string& name);
    void clear();
    std::vector<std::string> names() const;

private:
    enum class Kind { Frame, KeyDown, KeyUp, Pointer, Other };
    struct Entry {
        std::string name;
        std::function<void()> undo;
        Kind kind = Kind::Other;
        std::weak_ptr<const DisplayObject> target;  // a pointer handler's child
        Ev ev{};
    };
    // An entry for what the owner replaces in place (same kind, target, event and name) is kept once.
    bool holds(Kind kind, const DisplayObject* target, Ev ev, const std::string& name) const;
    DisplayObject* owner_;
    std::vector<Entry> entries_;
};

}  // namespace gk
