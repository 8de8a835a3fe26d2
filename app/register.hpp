#pragma once
#include "platform/game_hooks.hpp"

namespace gk {

// Every code-bound class of the game, by class name.
void registerGame(ClassRegistry& reg);
// How the platform's runners start and drive the game.
GameHooks gameHooks();

}  // namespace gk
