/*
 * Hands each handler or timer to the owner, its stage or a child, and keeps beside it an entry
 * with a name and the undo that takes it back. Undos run from remove() and clear() alone, in the
 * order registered; destroying the list runs none. Names are shared across kinds, so removing one
 * name can end a key handler and a timer together.
 */
#include "registrations.hpp"

#include "stage.hpp"

namespace gk {

bool Registrations::holds(Kind kind, const DisplayObject* target, Ev ev, const std::string& name) const {
    // An expired target locks to null, so a new child at a dead one's address is not taken for it.
    for (const Entry& e : entries_)
        if (e.kind == kind && e.ev == ev && e.name == name && (!target || e.target.lock().get() == target)) return true;
    return false;
}

void Registrations::onFrame(const std::string& name, std::function<void()> fn) {
    owner_->onFrame(name, std::move(fn));
    // The entry already there undoes by name, so it serves the replaced handler too.
    if (holds(Kind::Frame, nullptr, Ev{}, name)) return;
    DisplayObject* owner = owner_;
    entries_.push_back({name, [owner, name] { owner->offFrame(name); }, Kind::Frame, {}, Ev{}});
}

void Registrations::onKeyDown(const std::string& name, std::function<void(int)> fn) {
    owner_->onKeyDown(name, std::move(fn));
    if (holds(Kind::KeyDown, nullptr, Ev{}, name)) return;
    DisplayObject* owner = owner_;
    entries_.push_back({name, [owner, name] { owner->offKeyDown(name); }, Kind::KeyDown, {}, Ev{}});
}

void Registrations::onKeyUp(const std::string& name, std::function<void(int)> fn) {
    owner_->onKeyUp(name, std::move(fn));
    if (holds(Kind::KeyUp, nullptr, Ev{}, name)) return;
    DisplayObject* owner = owner_;
    entries_.push_back({name, [owner, name] { owner->offKeyUp(name); }, Kind::KeyUp, {}, Ev{}});
}

void Registrations::on(DisplayObject* target, Ev ev, const std::string& name, Handler fn) {
    if (!target) return;
    target->on(ev, name, std::move(fn));
    if (holds(Kind::Pointer, target, ev, name)) return;
    // Held weakly: the entry does not keep the child alive, and its undo does nothing once the
    // child is gone.
    std::weak_ptr<DisplayObject> weak = target->shared_from_this();
    entries_.push_back({name,
                        [weak, ev, name] {
                            if (auto t = weak.lock()) t->off(ev, name);
                        },
                        Kind::Pointer, weak, ev});
}

int Registrations::timer(const std::string& name, double ms, std::function<void()> fn, int* handle) {
    int h = owner_->startTimer(ms, std::move(fn));
    if (handle) *handle = h;
    DisplayObject* owner = owner_;
    // Not checked with holds(): two timers under one name are two entries, both stopped by
    // remove(). `handle` must outlive its entry.
    adopt(name, [owner, h, handle] {
        owner->stopTimer(h);
        // With timers 3 then 5 started into one handle, undoing 3 leaves the 5 there.
        if (handle && *handle == h) *handle = 0;
    });
    return h;
}

void Registrations::tilt(const std::string& name, double ms, std::function<void(double, double)> fn) {
    Stage& st = owner_->stage();
    int h = st.startTilt(owner_, ms, std::move(fn));
    adopt(name, [&st, h] { st.stopTilt(h); });
}

void Registrations::adopt(const std::string& name, std::function<void()> undo) {
    entries_.push_back({name, std::move(undo)});
}

bool Registrations::has(const std::string& name) const {
    for (auto& e : entries_)
        if (e.name == name) return true;
    return false;
}

void Registrations::remove(const std::string& name) {
    // Taken out first: an undo may run code that registers again.
    std::vector<Entry> out;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->name == name) {
            out.push_back(std::move(*it));
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& e : out) e.undo();
}

void Registrations::clear() {
    std::vector<Entry> out;
    // Swapped out before any undo runs, so what an undo registers lands in the emptied list and
    // stays.
    out.swap(entries_);
    for (auto& e : out) e.undo();
}

std::vector<std::string> Registrations::names() const {
    std::vector<std::string> v;
    for (auto& e : entries_) v.push_back(e.name);
    return v;
}

}  // namespace gk
