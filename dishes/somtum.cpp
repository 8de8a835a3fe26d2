// The papaya salad, `game_somtum`: shred the papaya, slice the long beans,
// drop chilli and dried shrimp into the mortar, pound, drop fish sauce, palm
// sugar, tomato and lime, and pound again. Every drop lies beside a decoy.
#include "dishes/dishes_table.hpp"

namespace gk::dish {

namespace {

// The pestle moves with the pointer over the mortar.
PointerTool pestle(const char* tool, const char* handler, bool hideCur) {
    return {.tool = tool,
            .handler = handler,
            .mode = PointerTool::BothClampedX,
            .lo = 385.6,
            .hi = 797.7,
            .hideCur = hideCur,
            .showTool = !hideCur};
}

KeyPair wx(const char* handler, double increment) {
    return {.first = kKeyW, .second = kKeyX, .increment = increment, .handler = handler};
}

}  // namespace

const DishInfo& somtumInfo() {
    static const DishInfo info{
        .cls = "game_somtum",
        .clockStart = 180,
        .divisor = 210,
        .closing = {.wait = true, .timerField = "gg1", .timerHandler = "g1"},
        .steps =
            {
                // 1: shred the papaya; the shredder slides along the fruit. A key
                // puts the shredder away: from then on A and D do the shredding.
                slicing(
                    {.control = "slide2",
                     .cls = "slide2_227",
                     .base = 20,
                     .tool = {.tool = "knife1",
                              .handler = "gsomtum1",
                              .mode = PointerTool::ClampedXFixedY,
                              .fixed = 407.15,
                              .lo = 469.45,
                              .hi = 661.45,
                              .hideCur = false},
                     .keys = KeyPair{.first = kKeyA, .second = kKeyD, .increment = 0.2, .handler = "slide2_keybroad"},
                     .progress = {.picture = "papaya", .hint = "m1"},
                     .keyStyle = SliceKeys::TakeOver,
                     .counts = "shreds"}),
                // 2: slice the long beans.
                slicing({.control = "slide",
                         .cls = "slide_20",
                         .base = 9,
                         .tool = {.tool = "knife", .handler = "gsomtum", .mode = PointerTool::FixedX, .fixed = 567.9},
                         .keys = wx("slide_keybroad", 0.1),
                         .progress = {.picture = "tua", .hint = "m2"}}),
                // 3: chilli (R) beside a decoy (E).
                dropping({.ingredient = "prik",
                          .target = "krok",
                          .hint = "m3",
                          .decoy = Decoy{.pictures = {6, 10}, .correctKey = kKeyR},
                          .showCur = true}),
                // 4: dried shrimp (R).
                dropping({.ingredient = "shrimp",
                          .target = "krok",
                          .hint = "m4",
                          .decoy = Decoy{.suffix = "2", .pictures = {8, 11}, .correctKey = kKeyR},
                          .showCur = true}),
                // 5: pound.
                slicing({.control = "slide3",
                         .cls = "slide3_286",
                         .base = 10,
                         .tool = pestle("sark", "gsomtum3", /*hideCur=*/true),
                         .keys = wx("slide3_keybroad", 1),
                         .progress = {.picture = nullptr, .hint = "m6"},
                         .counts = "pounds"}),
                // 6: fish sauce (E).
                dropping({.ingredient = "nampla",
                          .target = "krok",
                          .hint = "m7",
                          .decoy = Decoy{.suffix = "3", .pictures = {1, 4}, .correctKey = kKeyE},
                          .showCur = true}),
                // 7: palm sugar (R).
                dropping({.ingredient = "peep",
                          .target = "krok",
                          .hint = "m8",
                          .decoy = Decoy{.suffix = "4", .pictures = {6, 9}, .correctKey = kKeyR}}),
                // 8: tomato (R).
                dropping({.ingredient = "tomato",
                          .target = "krok",
                          .hint = "m9",
                          .decoy = Decoy{.suffix = "5", .pictures = {6, 11}, .correctKey = kKeyR}}),
                // 9: lime (E).
                dropping(
                    {.ingredient = "lemon",
                     .target = "krok",
                     .hint = "m10",
                     .decoy = Decoy{.suffix = "6", .decoy = "ingre_wrong61", .pictures = {1, 5}, .correctKey = kKeyE}}),
                // 10: pound again; this pestle shows every frame and the cursor stays.
                slicing({.control = "slide4",
                         .cls = "slide4_176",
                         .base = 10,
                         .tool = pestle("sark2", "gsomtum4", /*hideCur=*/false),
                         .keys = wx("slide4_keybroad", 1),
                         .progress = {.picture = nullptr, .hint = "m11"},
                         .counts = "pounds"}),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
