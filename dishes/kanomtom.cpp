// The coconut dumplings, `game_kanomtom`: squeeze the butterfly peas, melt
// the palm sugar, cook the coconut filling, colour and knead the dough, boil
// the dumplings and roll them in coconut.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

const DishInfo& kanomtomInfo() {
    static const DishInfo info{
        .cls = "game_kanomtom",
        .clockStart = 180,
        .divisor = 240,
        .closing = {.wait = true, .showCur = false, .timerField = "timerrrr", .timerHandler = "n"},
        .steps =
            {
                // 1: the butterfly peas come to the board.
                animation(),
                // 2: one cut squeezes the flowers; W/X alternations count whole cuts, Z a twentieth each.
                showingCur(slicing(
                    {.control = "slide4",
                     .cls = "slide4_176",
                     .base = 1,
                     .tool = {},
                     .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 1, .handler = "slide_keybroad"},
                     .progress = {.picture = "beeb", .hint = "m1", .value = "ss4"},
                     .keyStyle = SliceKeys::CutAndTap,
                     .counts = "squeezes",
                     .then = {.clips = {"namaun"}}})),
                // 3: the palm sugar into the pot, beside a wrong ingredient (R brings it, E is the wrong one).
                dropping({.ingredient = "peep",
                          .target = "krati",
                          .hint = "m2",
                          .decoy = Decoy{.pictures = {1, 4}, .correctKey = kKeyR},
                          .showCur = true}),
                // 4: stir the sugar; its pieces follow the ladle.
                stirring(SmallLadle{
                    .base = 7,
                    .handler = "gkanomtom",
                    .pieces = {.pieces = {"peep_chin1", "peep_chin2"}, .pan = "stage_pan", .handler = "stir_peep"},
                    .hintTimer = HintTimer{.hint = "m3", .ms = 2000, .handler = "re", .field = "ti"}}),
                // 5: the sugar melts.
                animation(/*showCur=*/true),
                // 6: the grated coconut into the pot.
                dropping({.ingredient = "coco", .target = "krati", .hint = "m4", .showCur = true, .hit = "cocohit"}),
                // 7: stir the filling, five coconut pieces about the pan.
                stirring(BigLadle{.base = 10,
                                  .handler = "gkanomtom2",
                                  .picture = "tl2_keybroad",
                                  .pieces = {.pieces = {"cococ1", "cococ2", "cococ3", "cococ4", "cococ5"},
                                             .pan = "stage_pan2",
                                             .handler = "stir_coco"},
                                  .hintTimer = HintTimer{.hint = "m6", .ms = 1000, .handler = "re2", .field = "ti2"}}),
                // 8: the filling is done; 9: the flour comes to the board.
                animation(/*showCur=*/true),
                animation(),
                // 10: the blue water onto the flour (the whole jug is tested; the flour goes with it).
                dropping({.ingredient = "see",
                          .target = "pang",
                          .hint = "m7",
                          .showCur = true,
                          .wholeIngredient = true,
                          .hidesTarget = true}),
                // 11: knead the dough by rolling the pointer round it; a round counts twice.
                showingCur(stirring(
                    {.control = "stirr3",
                     .cls = "stir3_pang_205",
                     .base = 15,
                     .tool = {},
                     .keys = KeyPair{.first = kKeyA, .second = kKeyD, .increment = 0.25, .handler = "stir3_keybroad"},
                     .kneading = Kneading{.picture = "pp", .value = "ss3"},
                     .hintTimer = HintTimer{.hint = "m8", .ms = 1000, .handler = "re3", .field = "ti3"}})),
                // 12: the dough is rolled into dumplings.
                animation(),
                // 13: hold the boil.
                heating({.hints = {.hint = "m9", .companion = "m92"}}),
                // 14: the dumplings boil; 15: they are rolled in coconut.
                animation(),
                animation(),
            },
        .start = {},
        .extraFields = {"ss3", "ss4"},
    };
    return info;
}

}  // namespace gk::dish
