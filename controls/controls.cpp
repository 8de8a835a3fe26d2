#include "controls/controls.hpp"

#include "controls/gesture.hpp"

namespace gk {

void registerControls(ClassRegistry& reg) {
    registerSlideControls(reg);
    registerStirControls(reg);
    registerHeatControls(reg);
    registerStepClips(reg);
    registerControlsLab(reg);
}

}  // namespace gk
