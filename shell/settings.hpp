#pragma once
// The settings panel (class `settings_panel`, also shown over the pause card)
// and the settings screen `settings` that holds it.
#include "platform/stage.hpp"

namespace gk {
void registerSettings(ClassRegistry& reg);
}
