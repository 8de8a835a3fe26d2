#pragma once
#include <string>
#include <vector>

#include "platform/stage.hpp"

namespace gk {
// Title, main menu, style choice, intro and dish choice.
void registerFrontScreens(ClassRegistry& reg);

// A card of the dish choice: its page (from 1), its area (0 left, 1 right) and
// the dish screen it opens.
struct DishCard {
    int page;
    int area;
    std::string dish;
};
// Every card that names a dish, page by page (whether its screen exists or not).
std::vector<DishCard> dishCards();
}  // namespace gk
