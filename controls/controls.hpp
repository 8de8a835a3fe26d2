#pragma once
#include "platform/stage.hpp"

namespace gk {
void registerControls(ClassRegistry& reg);
}
