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
                slicing({.control = "slide",
                         .cls = "slide_20",
                         .base = 6,
                         .tool = {.tool = "knife", .handler = "gBaitoey", .mode = PointerTool::FixedX, .fixed = 616.3},
                         .keys = KeyPair{.first = kKeyW, .second = kKeyX, .increment = 0.05, .handler = "slide_keybroad"},
                         .progress = {.picture = "hed", .hint = "m1"}}),
                // 2: galangal (R) beside a decoy (E).
                dropping({.ingredient = "kha", .hit = "hitkha", .target = "krati", .starter = "khamc", .hint = "m2",
                          .test = "dragkha", .press = "khaDOWNfn", .release = "khaUPfn", .key = "AB",
                          .decoy = Decoy{.decoy = "ingre_wrong", .pictureFrom = 6, .pictureTo = 9, .labelE = "aa", .labelR = "bb",
                                         .correctKey = kKeyR, .press = "ingre_wrongDOWNfn", .release = "ingre_wrongUPfn"},
                          .showCur = true}),
                // 3: lemongrass (R).
                dropping({.ingredient = "takrai", .hit = "hittakrai", .target = "krati", .starter = "takraimc", .hint = "m3",
                          .test = "dragtakrai", .press = "takraiDOWNfn", .release = "takraiUPfn", .key = "AB2",
                          .decoy = Decoy{.decoy = "ingre_wrong2", .pictureFrom = 9, .pictureTo = 11, .labelE = "aa2", .labelR = "bb2",
                                         .correctKey = kKeyR, .press = "ingre_wrongDOWNfn2", .release = "ingre_wrongUPfn2"}}),
                // 4: shrimp (R) beside a sea-food decoy; the shrimp counts only while
                // its animation rests, which then plays on from its frame 2.
                dropping({.ingredient = "shrimp", .hit = "hitshrimp", .target = "krati", .starter = "shrimpmc", .hint = "m4",
                          .test = "dragshrimp", .press = "shrimpDOWNfn", .release = "shrimpUPfn", .key = "AB3",
                          .decoy = Decoy{.decoy = "ingre_wrongm", .hit = "hitingre_ranm", .pictureFrom = 1, .pictureTo = 4,
                                         .labelE = "aa3", .labelR = "bb3", .correctKey = kKeyR,
                                         .press = "ingre_wrongDOWNfnm", .release = "ingre_wrongUPfnm"},
                          .starterFrom = 2,
                          .whileStarterRests = true}),
                // 5: mushrooms (E).
                dropping({.ingredient = "hedd", .hit = "hithedd", .target = "krati", .starter = "heddmc", .hint = "m5",
                          .test = "draghedd", .press = "heddDOWNfn", .release = "heddUPfn", .key = "AB4",
                          .decoy = Decoy{.decoy = "ingre_wrong3", .pictureFrom = 6, .pictureTo = 9, .labelE = "aa4", .labelR = "bb4",
                                         .correctKey = kKeyE, .press = "ingre_wrongDOWNfn3", .release = "ingre_wrongUPfn3"}}),
                // 6: chilli paste (R).
                dropping({.ingredient = "prikpow", .hit = "hitprikpow", .target = "krati", .starter = "prikpowmc", .hint = "m6",
                          .test = "dragprikpow", .press = "prikpowDOWNfn", .release = "prikpowUPfn", .key = "AB5",
                          .decoy = Decoy{.decoy = "ingre_wrong4", .pictureFrom = 1, .pictureTo = 5, .labelE = "aa5", .labelR = "bb5",
                                         .correctKey = kKeyR, .press = "ingre_wrongDOWNfn4", .release = "ingre_wrongUPfn4"}}),
                // 7: lime (R), into the reddened soup.
                dropping({.ingredient = "lemon", .hit = "hitlemon", .target = "krati2", .starter = "lemonmc", .hint = "m7",
                          .test = "draglemon", .press = "lemonDOWNfn", .release = "lemonUPfn", .key = "AB6",
                          .decoy = Decoy{.decoy = "ingre_wrong5", .pictureFrom = 1, .pictureTo = 5, .labelE = "aa6", .labelR = "bb6",
                                         .correctKey = kKeyR, .press = "ingre_wrongDOWNfn5", .release = "ingre_wrongUPfn5"}}),
                // 8: fish sauce (R).
                dropping({.ingredient = "nampla", .hit = "hitnampla", .target = "krati2", .starter = "namplamc", .hint = "m8",
                          .test = "dragnampla", .press = "namplaDOWNfn", .release = "namplaUPfn", .key = "AB7",
                          .decoy = Decoy{.decoy = "ingre_wrong6", .pictureFrom = 2, .pictureTo = 5, .labelE = "aa7", .labelR = "bb7",
                                         .correctKey = kKeyR, .press = "ingre_wrongDOWNfn6", .release = "ingre_wrongUPfn6"}}),
                // 9: chillies (E).
                dropping({.ingredient = "prik", .hit = "hitprik", .target = "krati2", .starter = "prikmc", .hint = "m9",
                          .test = "dragprik", .press = "prikDOWNfn", .release = "prikUPfn", .key = "AB8",
                          .decoy = Decoy{.decoy = "ingre_wrong7", .pictureFrom = 8, .pictureTo = 11, .labelE = "aa8", .labelR = "bb8",
                                         .correctKey = kKeyE, .press = "ingre_wrongDOWNfn7", .release = "ingre_wrongUPfn7"}}),
                // 10: kaffir lime leaves, with no decoy (Q).
                dropping({.ingredient = "magrood", .hit = "hitmagrood", .target = "krati2", .starter = "magroodmc", .hint = "m10",
                          .test = "dragmagrood", .press = "magroodDOWNfn", .release = "magroodUPfn", .key = "Q"}),
            },
        .start = {},
        .extraFields = {},
    };
    return info;
}

}  // namespace gk::dish
