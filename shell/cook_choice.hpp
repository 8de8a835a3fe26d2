#pragma once
#include "platform/stage.hpp"

namespace gk {
// Name entry (with the dwell cursor's controls) and character choice.
void registerCookChoice(ClassRegistry& reg);
}  // namespace gk
