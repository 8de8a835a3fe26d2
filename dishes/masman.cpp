// The massaman curry, `game_masman`: coconut milk into the wok, then the
// chicken and the curry paste (each beside a wrong ingredient), the heat,
// sugar, fish sauce, tamarind and lime; the curry simmers, rests, and is
// stirred with the ladle.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

const DishInfo& masmanInfo() {
    static const DishInfo info{
        .cls = "game_masman",
        .clockStart = 180,
        .divisor = 210,
        .closing = {.wait = true, .showCur = true, .timerField = "timerrrr", .timerHandler = "n"},
        .itemsSideOpen = true,
        .steps =
            {
                // 1: the coconut milk goes into the wok.
                animation(/*showCur=*/true),
                // 2: the chicken (E), beside one of four wrong meats (R).
                dropping({.ingredient = "chick",
                          .target = "krati",
                          .hint = "m1",
                          .decoy = Decoy{.decoy = "ingre_wrongm",
                                         .hit = "hitingre_ranm",
                                         .pictures = {1, 4},
                                         .correctKey = kKeyE}}),
                // 3: the curry paste (R), beside a wrong ingredient (E).
                dropping({.ingredient = "namprik",
                          .target = "krati",
                          .hint = "m2",
                          .decoy = Decoy{.suffix = "2", .pictures = {2, 4}, .correctKey = kKeyR}}),
                // 4: hold the heat in its band.
                heating({.hints = {.hint = "m3", .companion = "m32"}}),
                // 5: the palm sugar (Q).
                dropping({.ingredient = "sugar", .target = "krati", .hint = "m4"}),
                // 6: the fish sauce (E).
                dropping({.ingredient = "nampla",
                          .target = "krati",
                          .hint = "m5",
                          .decoy = Decoy{.suffix = "3", .pictures = {1, 3}, .correctKey = kKeyE}}),
                // 7: the tamarind water (E, as its labels show).
                dropping({.ingredient = "makarm",
                          .target = "krati",
                          .hint = "m6",
                          .decoy = Decoy{.suffix = "5",
                                         .keyLabels = "4",
                                         .decoy = "ingre_wrong34",
                                         .pictures = {1, 3},
                                         .correctKey = kKeyE}}),
                // 8: the lime (E, as its labels show).
                dropping({.ingredient = "lemon",
                          .target = "krati",
                          .hint = "m7",
                          .decoy = Decoy{.suffix = "4", .keyLabels = "5", .pictures = {3, 5}, .correctKey = kKeyE}}),
                // 9: potatoes and peanuts go in and the curry is turned over.
                animation(),
                // 10: the curry simmers a while.
                pausing({}),
                // 11: stir with the ladle; it hides while the stirring picture plays.
                stirring(stirringWithCir(7)),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
