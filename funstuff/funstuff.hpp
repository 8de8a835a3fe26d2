#pragma once
#include "platform/stage.hpp"

namespace gk {
// The fun-stuff screen `funstuff_random`, its slots and its result graph.
void registerFunStuff(ClassRegistry& reg);
}  // namespace gk
