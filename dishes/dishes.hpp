#pragma once
#include "platform/stage.hpp"

namespace gk {
void registerDishes(ClassRegistry& reg);
}
