// The sarim dessert, `game_sarim`: pour the water, add the flour, stir the
// dough with two ladles, press it through the mould into strands, then bring
// the coconut milk, the syrup, the strands and the ice to their bowls.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

const DishInfo& sarimInfo() {
    static const DishInfo info{
        .cls = "game_sarim",
        .clockStart = 180,
        .divisor = 210,
        .closing = {.wait = true, .showCur = false, .timerField = "timerrrr", .timerHandler = "n"},
        .itemsSideOpen = true,
        .steps =
            {
                // 1: tip the water jug; its stages play on by themselves until the pointer picks one.
                pouring({.clip = "pour_bt",
                         .bounds = {910, 800, 700, 600, 500},
                         .hint = "m1",
                         .handler = "pour",
                         .callback = "fnnext"}),
                // 2, 3: the water settles in the pot and the stove is lit.
                animation(),
                animation(),
                // 4: the flour into the water.
                dropping({.ingredient = "flour", .target = "nam", .hint = "m2"}),
                // 5: the first stirring; the ladle hides while the stirring picture plays.
                stirring(stirringWithCir(8)),
                // 6: the dough thickens.
                animation(/*showCur=*/true),
                // 7: the second stirring; a key press puts the ladle away for the rest of the step.
                stirring(
                    {.control = "stirr",
                     .cls = "stir",
                     .base = 8,
                     .tool = {.tool = "talil", .handler = "tl", .mode = PointerTool::Both},
                     .keys = KeyPair{.first = kKeyA, .second = kKeyD, .increment = 0.2, .handler = "stir_keybroad"},
                     .keyPicture = "sr",
                     .circlePicture = "sr",
                     .keyHint = "m4",
                     .keysHideTool = true,
                     .circleHint = "m4"}),
                // 8: one cut through the dough presses it out as strands; `sarim` moves the dish on.
                showingCur(slicing(
                    {.control = "slide",
                     .cls = "slide3_286",
                     .base = 1,
                     .tool = {},
                     .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 1, .handler = "slide_keybroad"},
                     .progress = {.hint = "m5"},
                     .counts = "presses",
                     .then = {.clips = {"god", "sarim"}}})),
                // 9: the coconut milk into the bowl, beside a wrong ingredient (E brings it, R is the wrong one).
                dropping({.ingredient = "krati",
                          .target = "nam",
                          .hint = "m6",
                          .decoy = Decoy{.pictures = {1, 5}, .correctKey = kKeyE}}),
                // 10: the syrup, beside a wrong ingredient (R brings it, E is the wrong one).
                dropping({.ingredient = "chuem",
                          .target = "nn0",
                          .hint = "m7",
                          .decoy = Decoy{.suffix = "2", .pictures = {3, 5}, .correctKey = kKeyR}}),
                // 11: the strands into their bowl.
                dropping({.ingredient = "sarimm",
                          .target = "nnn1",
                          .hint = "m8",
                          .key = "Q2",
                          .press = "sarimDOWNfn",
                          .release = "sarimUPfn"}),
                // 12: the ice on top.
                dropping({.ingredient = "ice", .target = "nnn2", .hint = "m9", .key = "Q3"}),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
