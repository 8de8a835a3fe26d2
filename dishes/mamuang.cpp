// Mango with sticky rice, `game_mamuang`: salt (beside a wrong ingredient)
// and sugar into the coconut milk, pour it over the rice, then cut the mango
// in two slicing steps, each with its own knife that the keys put away.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

const DishInfo& mamuangInfo() {
    static const DishInfo info{
        .cls = "game_mamuang",
        .clockStart = 180,
        .divisor = 210,
        .closing = {.wait = true, .showCur = true, .timerField = "t", .timerHandler = "nf"},
        .steps =
            {
                // 1: the salt (the whole bowl counts) into the coconut milk (E),
                // beside a wrong ingredient (R); a dragged decoy is parked at the origin.
                dropping({.ingredient = "salt",
                          .target = "krati",
                          .hint = "m1",
                          .decoy = Decoy{.pictures = {12, 16}, .correctKey = kKeyE, .parkOnWrong = true},
                          .wholeIngredient = true}),
                // 2: the sugar into the second pot (Q).
                dropping({.ingredient = "sugar", .target = "krati2", .hint = "m2"}),
                // 3: pour the sweet coconut milk over the rice.
                pouring({.clip = "pour_kratiii",
                         .bounds = {938, 770, 520, 380, 254},
                         .hint = "m3",
                         .handler = "pour",
                         .callback = "fnnext"}),
                // 4: the salted coconut cream goes on top.
                playing("kk", "fnnext"),
                // 5: cut the cheek off the mango; the knife moves up and down at x 817.85.
                slicing(
                    {.control = "slide",
                     .cls = "slide_20",
                     .base = 6,
                     .tool = {.tool = "knife", .handler = "gMamuang", .mode = PointerTool::FixedX, .fixed = 817.85},
                     .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 0.05, .handler = "slide_keybroad"},
                     .progress = {.picture = "mamuang", .hint = "m4", .labels = "cut"},
                     .keyStyle = SliceKeys::TakeOverShowingEveryKey,
                     // the counter on the wall, clear of the rice
                     .tally = {.at = Vec2{330, 140}}}),
                // 6: cut the cheek into slices; the second knife at x 520.3.
                slicing(
                    {.control = "slide2",
                     .cls = "slide2_227",
                     .base = 5,
                     .tool = {.tool = "knife2", .handler = "gMamuang2", .mode = PointerTool::FixedX, .fixed = 520.3},
                     .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 0.05, .handler = "slide2_keybroad"},
                     .progress = {.picture = "mamuang2", .hint = "m5", .value = "ss2"},
                     .keyStyle = SliceKeys::TakeOver,
                     .tally = {.at = Vec2{600, 140}}}),
            },
        .start = {},
        .extraFields = {"ss2"},
    };
    return info;
}

}  // namespace gk::dish
