#pragma once
// The game's own tilt, for a device whose motion sensor gives nothing (a
// browser that refuses motion or has none, a desktop): while a screen samples
// the tilt, a pad in the corner offers it, and a finger held on it tilts the
// way it is pushed from the pad's middle, one g at its rim.
#include <memory>

#include "platform/geom.hpp"

namespace gk {

class Clip;
class DisplayObject;
class GameRoot;

class TiltPad {
public:
    static constexpr double kX = 1172, kY = 600;  // the pad's middle
    static constexpr double kRadius = 72;

    explicit TiltPad(GameRoot& root);
    // Adds the pad to the game root and listens (once, when the game starts).
    void start();

private:
    void afterFrame();
    void let();  // the finger lifts: the tilt goes back to level (while the pad is its source)

    GameRoot& root_;
    std::shared_ptr<Clip> pad_;
    bool held_ = false;
};

}  // namespace gk
