#pragma once
// The records on the front screens: the main menu's greeting and the dish cards.
#include <string>
#include <vector>

#include "platform/stage.hpp"

namespace gk {

// Where the greeting stands on the main menu: between its two lower buttons.
constexpr double kGreetingX = 452, kGreetingY = 598;

// The stars and best of the two dishes a dish-choice page shows ("" for none),
// on pills under the cards, children of the page clip.
void showCardRecords(Clip& pages, const std::vector<std::string>& dishes);
// "Hello, NAME!" with the playing cook's picture and a button to remove the cook.
void showGreeting(Clip& menu);
// Asks before the current cook's records go.
void askToRemove(Clip& menu);

}  // namespace gk
