#include "game/game_state.hpp"

#include <algorithm>

namespace gk {

namespace {
GameState* g_game = nullptr;
constexpr int kHeatBands[3] = {50, 110, 80};
}  // namespace

GameState* GameState::get() { return g_game; }

GameState::GameState() { g_game = this; }

GameState::~GameState() {
    if (g_game == this) g_game = nullptr;
}

int GameState::entry() const { return std::clamp(charSelect, 1, 3) - 1; }

double GameState::slideFactor() const {
    size_t e = static_cast<size_t>(entry());
    return e < roundSlide.size() ? roundSlide[e] : 1;
}

double GameState::stirFactor() const {
    size_t e = static_cast<size_t>(entry());
    return e < roundStir.size() ? roundStir[e] : 1;
}

int GameState::heatBand() const { return kHeatBands[entry()]; }

}  // namespace gk
