// The lemongrass drink, `game_takrai`: slice the lemongrass in three rounds,
// hold the heat, drop in the sugar, pour.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

const DishInfo& takraiInfo() {
    static const DishInfo info{
        .cls = "game_takrai",
        .clockStart = 120,
        .divisor = 150,
        .closing = {},  // frame 6: the drink runs into the glass
        .steps =
            {
                // 1: three rounds of slicing; the knife moves only up and down over the stalk.
                slicing(
                    {.control = "slide",
                     .cls = "slide_20",
                     .base = 12,
                     .rounds = 3,
                     .tool = {.tool = "knife", .handler = "gTakrai", .mode = PointerTool::FixedX, .fixed = 567.9},
                     .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 0.1, .handler = "slide_keybroad"},
                     .progress = {.picture = "tt", .hint = "m1"}}),
                // 2: the cut lemongrass goes into the pot and the water boils.
                animation(/*showCur=*/true),
                // 3: hold the heat in its band.
                heating({.showCur = true}),
                // 4: the sugar into the water.
                dropping(
                    {.ingredient = "sugar", .target = "watertakrai", .hint = "m3", .dragNames = DropParams::DragFirst}),
                // 5: tip the pot.
                pouring({.clip = "pour_takrai", .hint = "m4", .callback = "fnnext2"}),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
