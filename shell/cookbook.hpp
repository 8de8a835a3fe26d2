#pragma once
// The cookbook (`cookbook`): one page per dish with the real recipe behind it,
// in English and in Thai, opened once the dish is cooked to three stars.
#include "platform/stage.hpp"

namespace gk {
void registerCookbook(ClassRegistry& reg);
}
