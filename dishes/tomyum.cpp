// The tom yum soup, `game_tomyum`: slice the mushrooms, then bring nine
// ingredients to the pot one after another, eight of them beside a decoy.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

const DishInfo& tomyumInfo() {
    static const DishInfo info{
        .cls = "game_tomyum",
        .clockStart = 180,
        .divisor = 210,
        .closing = {.wait = true, .showCur = true, .timerField = "timerrrr", .timerHandler = "n"},
        .itemsSideOpen = true,
        .steps =
            {
                // 1: slice the mushrooms; the knife moves only up and down.
                slicing(
                    {.control = "slide",
                     .cls = "slide_20",
                     .base = 6,
                     .tool = {.tool = "knife", .handler = "gBaitoey", .mode = PointerTool::FixedX, .fixed = 616.3},
                     .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 0.05, .handler = "slide_keybroad"},
                     .progress = {.picture = "hed", .hint = "m1"}}),
                // 2: galangal (R) beside a decoy (E).
                dropping({.ingredient = "kha",
                          .target = "krati",
                          .hint = "m2",
                          .decoy = Decoy{.pictures = {6, 9}, .correctKey = kKeyR},
                          .showCur = true}),
                // 3: lemongrass (R).
                dropping({.ingredient = "takrai",
                          .target = "krati",
                          .hint = "m3",
                          .decoy = Decoy{.suffix = "2", .pictures = {9, 11}, .correctKey = kKeyR}}),
                // 4: shrimp (R) beside a sea-food decoy; the shrimp counts only while
                // its animation rests, which then plays on from its start.
                dropping({.ingredient = "shrimp",
                          .target = "krati",
                          .hint = "m4",
                          .decoy = Decoy{.suffix = "m",
                                         .keyLabels = "3",
                                         .hit = "hitingre_ranm",
                                         .pictures = {1, 4},
                                         .correctKey = kKeyR},
                          .whileStarterRests = true}),
                // 5: mushrooms (E).
                dropping({.ingredient = "hedd",
                          .target = "krati",
                          .hint = "m5",
                          .decoy = Decoy{.suffix = "3", .keyLabels = "4", .pictures = {6, 9}, .correctKey = kKeyE}}),
                // 6: chilli paste (R).
                dropping({.ingredient = "prikpow",
                          .target = "krati",
                          .hint = "m6",
                          .decoy = Decoy{.suffix = "4", .keyLabels = "5", .pictures = {1, 5}, .correctKey = kKeyR}}),
                // 7: lime (R), into the reddened soup.
                dropping({.ingredient = "lemon",
                          .target = "krati2",
                          .hint = "m7",
                          .decoy = Decoy{.suffix = "5", .keyLabels = "6", .pictures = {1, 5}, .correctKey = kKeyR}}),
                // 8: fish sauce (R).
                dropping({.ingredient = "nampla",
                          .target = "krati2",
                          .hint = "m8",
                          .decoy = Decoy{.suffix = "6", .keyLabels = "7", .pictures = {2, 5}, .correctKey = kKeyR}}),
                // 9: chillies (E).
                dropping({.ingredient = "prik",
                          .target = "krati2",
                          .hint = "m9",
                          .decoy = Decoy{.suffix = "7", .keyLabels = "8", .pictures = {8, 11}, .correctKey = kKeyE}}),
                // 10: kaffir lime leaves, with no decoy (Q).
                dropping({.ingredient = "magrood", .target = "krati2", .hint = "m10"}),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
