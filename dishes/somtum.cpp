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
                     .keysTakeOver = true,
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
                          .hit = "hitprik",
                          .target = "krok",
                          .starter = "prikmc",
                          .hint = "m3",
                          .test = "dragprik",
                          .press = "prikDOWNfn",
                          .release = "prikUPfn",
                          .key = "AB",
                          .decoy = Decoy{.decoy = "ingre_wrong",
                                         .pictureFrom = 6,
                                         .pictureTo = 10,
                                         .labelE = "aa",
                                         .labelR = "bb",
                                         .correctKey = kKeyR,
                                         .press = "ingre_wrongDOWNfn",
                                         .release = "ingre_wrongUPfn"},
                          .showCur = true}),
                // 4: dried shrimp (R).
                dropping({.ingredient = "shrimp",
                          .hit = "hitshrimp",
                          .target = "krok",
                          .starter = "shrimpmc",
                          .hint = "m4",
                          .test = "dragshrimp",
                          .press = "shrimpDOWNfn",
                          .release = "shrimpUPfn",
                          .key = "AB2",
                          .decoy = Decoy{.decoy = "ingre_wrong2",
                                         .pictureFrom = 8,
                                         .pictureTo = 11,
                                         .labelE = "aa2",
                                         .labelR = "bb2",
                                         .correctKey = kKeyR,
                                         .press = "ingre_wrongDOWNfn2",
                                         .release = "ingre_wrongUPfn2"},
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
                          .hit = "hitnampla",
                          .target = "krok",
                          .starter = "namplamc",
                          .hint = "m7",
                          .test = "dragnampla",
                          .press = "namplaDOWNfn",
                          .release = "namplaUPfn",
                          .key = "AB3",
                          .decoy = Decoy{.decoy = "ingre_wrong3",
                                         .pictureFrom = 1,
                                         .pictureTo = 4,
                                         .labelE = "aa3",
                                         .labelR = "bb3",
                                         .correctKey = kKeyE,
                                         .press = "ingre_wrongDOWNfn3",
                                         .release = "ingre_wrongUPfn3"},
                          .showCur = true}),
                // 7: palm sugar (R).
                dropping({.ingredient = "peep",
                          .hit = "hitpeep",
                          .target = "krok",
                          .starter = "peepmc",
                          .hint = "m8",
                          .test = "dragpeep",
                          .press = "peepDOWNfn",
                          .release = "peepUPfn",
                          .key = "AB4",
                          .decoy = Decoy{.decoy = "ingre_wrong4",
                                         .pictureFrom = 6,
                                         .pictureTo = 9,
                                         .labelE = "aa4",
                                         .labelR = "bb4",
                                         .correctKey = kKeyR,
                                         .press = "ingre_wrongDOWNfn4",
                                         .release = "ingre_wrongUPfn4"}}),
                // 8: tomato (R).
                dropping({.ingredient = "tomato",
                          .hit = "hittomato",
                          .target = "krok",
                          .starter = "tomatomc",
                          .hint = "m9",
                          .test = "dragtomato",
                          .press = "tomatoDOWNfn",
                          .release = "tomatoUPfn",
                          .key = "AB5",
                          .decoy = Decoy{.decoy = "ingre_wrong5",
                                         .pictureFrom = 6,
                                         .pictureTo = 11,
                                         .labelE = "aa5",
                                         .labelR = "bb5",
                                         .correctKey = kKeyR,
                                         .press = "ingre_wrongDOWNfn5",
                                         .release = "ingre_wrongUPfn5"}}),
                // 9: lime (E).
                dropping({.ingredient = "lemon",
                          .hit = "hitlemon",
                          .target = "krok",
                          .starter = "lemonmc",
                          .hint = "m10",
                          .test = "draglemon",
                          .press = "lemonDOWNfn",
                          .release = "lemonUPfn",
                          .key = "AB6",
                          .decoy = Decoy{.decoy = "ingre_wrong61",
                                         .pictureFrom = 1,
                                         .pictureTo = 5,
                                         .labelE = "aa6",
                                         .labelR = "bb6",
                                         .correctKey = kKeyE,
                                         .press = "ingre_wrongDOWNfn6",
                                         .release = "ingre_wrongUPfn6"}}),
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
