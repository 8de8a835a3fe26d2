#pragma once
// Named handlers on a screen's children, installed and removed by child name.
#include <string>

#include "platform/display.hpp"

namespace gk {

// Installs a named handler on a child, if the child is there.
inline void onChild(DisplayObject& screen, const std::string& child, Ev ev, const std::string& name, Handler fn) {
    if (DisplayObject* c = screen.child(child)) c->on(ev, name, std::move(fn));
}
inline void offChild(DisplayObject& screen, const std::string& child, Ev ev, const std::string& name) {
    if (DisplayObject* c = screen.child(child)) c->off(ev, name);
}

}  // namespace gk
