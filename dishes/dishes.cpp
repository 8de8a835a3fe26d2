#include "dishes/dishes.hpp"

#include <cstring>

#include "controls/gesture.hpp"
#include "dishes/dishes_table.hpp"

namespace gk {

namespace {

// Step animations whose drawings the dishes bring: each drawing is a symbol
// of its own, bound to the step clip of the same behaviour.
constexpr std::pair<const char*, const char*> kDrawnStepClips[] = {
    {"takri_311_art", "takri_311"},
    {"waterboil_takrai_52_art", "waterboil_takrai_52"},
    {"pourwater_takrai_57_art", "pourwater_takrai_57"},
    {"pourwater_takrai2_61_art", "pourwater_takrai2_61"},
    {"namtarn_move_55_art", "namtarn_move_55"},
    {"matoom_kua2_260_art", "matoom_kua2_260"},
    {"bowl_matoom_265_art", "bowl_matoom_265"},
    {"waterboil_matoom_266_art", "waterboil_matoom_266"},
    {"pour_matoom_1_268_art", "pour_matoom_1_268"},
    {"glass_269_art", "glass_269"},
};

// Picture clips that show the frame they are sent to: the grade, and the
// cooks (alone, or beside each drink) for a dish won and lost.
constexpr const char* kStills[] = {"dish_grade",         "dish_cook_win",       "dish_cook_lose",
                                   "takrai_result_win",  "takrai_result_lose",  "matoom_result_win",
                                   "matoom_result_lose"};

void addDish(ClassRegistry& reg, const dish::DishInfo& info) {
    reg.add(ClassInfo{info.cls, [&info] { return std::make_shared<dish::DishScreen>(info); }, {}, {}});
}

}  // namespace

void registerDishes(ClassRegistry& reg) {
    addDish(reg, dish::takraiInfo());
    addDish(reg, dish::matoomInfo());
    reg.add<dish::TimeUp>("timeup_24", {"nn"});
    reg.add<dish::PlayOnce>("matoom_keystir");
    for (const char* s : kStills) reg.add<dish::Still>(s);
    for (auto [drawing, cls] : kDrawnStepClips)
        for (const StepClipInfo& c : stepClips())
            if (std::strcmp(c.cls, cls) == 0) {
                std::vector<std::string> callbacks;
                if (c.callback) callbacks.push_back(c.callback);
                reg.add(ClassInfo{drawing, [&c] { return std::make_shared<StepClip>(c); }, callbacks, {}});
            }
}

}  // namespace gk
