// The pandan drink, `game_baitoey`: slice the pandan leaves in three rounds,
// hold the heat, drop in the sugar, pour. The one dish with sound effects:
// a chop on every swipe, the boil in frames 2 to 4, the pour as it closes.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

const DishInfo& baitoeyInfo() {
    static const DishInfo info{
        .cls = "game_baitoey",
        .clockStart = 120,
        .divisor = 150,
        .closing = {.sound = "pour_sound"},  // frame 7: the drink runs into the glass
        .steps =
            {
                // 1: three rounds of slicing; the knife moves only up and down, the cursor stays.
                slicing(
                    {.control = "slide",
                     .cls = "slide_20",
                     .base = 10,
                     .rounds = 3,
                     .tool = {.tool = "knife",
                              .handler = "gBaitoey",
                              .mode = PointerTool::FixedX,
                              .fixed = 567.9,
                              .hideCur = false},
                     .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 0.1, .handler = "slide_keybroad"},
                     .progress = {.picture = "bait", .hint = "m1"},
                     .sound = "chop_sound"}),
                // 2: the cut leaves go into the pot and the water boils.
                withSound("boil_sound", animation(/*showCur=*/true)),
                // 3: hold the heat in its band.
                withSound("boil_sound", heating({.hints = {.hint = "m3", .companion = "m32"}, .showCur = true})),
                // 4: the leaves simmer and the water turns green.
                withSound("boil_sound", animation()),
                // 5: the sugar into the water.
                dropping({.ingredient = "sugar",
                          .target = "waterbaitoey",
                          .hint = "m4",
                          .dragNames = DropParams::DragFirst}),
                // 6: tip the pot.
                pouring({.clip = "pour_takrai", .hint = "m5", .callback = "fnnext2"}),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
