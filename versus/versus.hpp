#pragma once
// The versus screen `vsMode`: two players on one device, each on their half
// of the screen, race in a chopping or a boiling contest to a target score.
#include "platform/stage.hpp"

namespace gk {
void registerVersus(ClassRegistry& reg);
}
