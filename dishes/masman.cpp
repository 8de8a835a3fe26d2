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
                animation({.showCur = true, .rewind = "wrongg"}),
                // 2: the chicken (E), beside one of four wrong meats (R).
                dropping({.ingredient = "chick",
                          .hit = "hitchick",
                          .target = "krati",
                          .starter = "chickmc",
                          .hint = "m1",
                          .test = "dragchick",
                          .press = "chickDOWNfn",
                          .release = "chickUPfn",
                          .key = "AB",
                          .decoy = Decoy{.decoy = "ingre_wrongm",
                                         .hit = "hitingre_ranm",
                                         .pictureFrom = 1,
                                         .pictureTo = 4,
                                         .labelE = "aa",
                                         .labelR = "bb",
                                         .correctKey = kKeyE,
                                         .press = "ingre_wrongDOWNfn",
                                         .release = "ingre_wrongUPfn"}}),
                // 3: the curry paste (R), beside a wrong ingredient (E).
                dropping({.ingredient = "namprik",
                          .hit = "hitnamprik",
                          .target = "krati",
                          .starter = "namprikmc",
                          .hint = "m2",
                          .test = "dragnamprik",
                          .press = "namprikDOWNfn",
                          .release = "namprikUPfn",
                          .key = "AB2",
                          .decoy = Decoy{.decoy = "ingre_wrong2",
                                         .pictureFrom = 2,
                                         .pictureTo = 4,
                                         .labelE = "aa2",
                                         .labelR = "bb2",
                                         .correctKey = kKeyR,
                                         .press = "ingre_wrongDOWNfn2",
                                         .release = "ingre_wrongUPfn2"}}),
                // 4: hold the heat in its band.
                heating({.hints = {.hint = "m3", .companion = "m32"}}),
                // 5: the palm sugar (Q).
                dropping({.ingredient = "sugar",
                          .hit = "hitsugar",
                          .target = "krati",
                          .starter = "sugarmc",
                          .hint = "m4",
                          .test = "dragsugar",
                          .press = "sugarDOWNfn",
                          .release = "sugarUPfn"}),
                // 6: the fish sauce (E).
                dropping({.ingredient = "nampla",
                          .hit = "hitnampla",
                          .target = "krati",
                          .starter = "namplamc",
                          .hint = "m5",
                          .test = "dragnampla",
                          .press = "namplaDOWNfn",
                          .release = "namplaUPfn",
                          .key = "AB3",
                          .decoy = Decoy{.decoy = "ingre_wrong3",
                                         .pictureFrom = 1,
                                         .pictureTo = 3,
                                         .labelE = "aa3",
                                         .labelR = "bb3",
                                         .correctKey = kKeyE,
                                         .press = "ingre_wrongDOWNfn3",
                                         .release = "ingre_wrongUPfn3"}}),
                // 7: the tamarind water (E, as its labels show).
                dropping({.ingredient = "makarm",
                          .hit = "hitmakarm",
                          .target = "krati",
                          .starter = "makarmmc",
                          .hint = "m6",
                          .test = "dragmakarm",
                          .press = "makarmDOWNfn",
                          .release = "makarmUPfn",
                          .key = "AB4",
                          .decoy = Decoy{.decoy = "ingre_wrong34",
                                         .pictureFrom = 1,
                                         .pictureTo = 3,
                                         .labelE = "aa4",
                                         .labelR = "bb4",
                                         .correctKey = kKeyE,
                                         .press = "ingre_wrongDOWNfn5",
                                         .release = "ingre_wrongUPfn5"}}),
                // 8: the lime (E, as its labels show).
                dropping({.ingredient = "lemon",
                          .hit = "hitlemon",
                          .target = "krati",
                          .starter = "lemonmc",
                          .hint = "m7",
                          .test = "draglemon",
                          .press = "lemonDOWNfn",
                          .release = "lemonUPfn",
                          .key = "AB5",
                          .decoy = Decoy{.decoy = "ingre_wrong4",
                                         .pictureFrom = 3,
                                         .pictureTo = 5,
                                         .labelE = "aa5",
                                         .labelR = "bb5",
                                         .correctKey = kKeyE,
                                         .press = "ingre_wrongDOWNfn4",
                                         .release = "ingre_wrongUPfn4"}}),
                // 9: potatoes and peanuts go in and the curry is turned over.
                animation(),
                // 10: the curry simmers a while.
                pausing({.ms = 2500, .handler = "gnn", .field = "timerrr"}),
                // 11: stir with the ladle; it hides while the stirring picture plays.
                stirring(
                    {.control = "stirr2",
                     .cls = "stir2_194",
                     .base = 7,
                     .tool = {.tool = "talil2", .handler = "gmasman", .mode = PointerTool::Both, .restsWith = "cir"},
                     .keys = KeyPair{.first = kKeyA, .second = kKeyD, .increment = 0.1, .handler = "stir2_keybroad"},
                     .keyPicture = "cir",
                     .circlePicture = "cir",
                     .keyHint = "m8",
                     .hintTimer =
                         HintTimer{.hint = "m8", .ms = 2000, .handler = "re", .field = "ti", .endsAtTimeUp = true}}),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
