#pragma once
#include "platform/stage.hpp"

namespace gk {
// Title, main menu, style choice, intro and dish choice.
void registerFrontScreens(ClassRegistry& reg);
}
