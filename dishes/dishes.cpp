#include "dishes/dishes.hpp"

#include "dishes/dishes_table.hpp"

namespace gk {

namespace {

// Picture clips that show the frame they are sent to: the grade, and the
// cooks (alone, or beside each drink) for a dish won and lost.
constexpr const char* kStills[] = {
    "dish_grade", "dish_cook_win", "dish_cook_lose", "takrai_result_win", "takrai_result_lose", "matoom_result_win",
    "matoom_result_lose", "baitoey_result_win", "baitoey_result_lose", "somtum_result_win", "somtum_result_lose",
    "tomyum_result_win", "tomyum_result_lose", "masman_result_win", "masman_result_lose", "mamuang_result_win",
    "mamuang_result_lose", "sarim_result_win", "sarim_result_lose", "kanomtom_result_win", "kanomtom_result_lose",
    // decoys: one wrong ingredient per frame
    "ingre_ran", "ingre_wrongm",
    // progress pictures: one stage per frame
    "baitoey_cut", "somtum_tua", "tomyum_hed", "mamuang_cut", "mamuang_slices", "kanomtom_beeb"};
// Clips that rest on frame 1 and, once played, run once back to it: the
// keyboard stirring pictures, the wrong-drop feedback, the sarim's stirring
// pictures and its mould press.
constexpr const char* kPlayOnce[] = {"matoom_keystir", "masman_stir", "dish_wrong",
                                     "sarim_cir",      "sarim_sr",    "sarim_god"};

// The dishes' own step animations that move them on: running ones, and
// starters that their dish plays.
constexpr const char* kRunning[] = {"sarim_settle", "sarim_light", "sarim_thicken", "kanomtom_klug"};
constexpr const char* kStarters[] = {"sarim_milk_in", "kanomtom_peep_in"};

// A dish screen; the asset check looks for the children each step names on its frame.
void addDish(ClassRegistry& reg, const dish::DishInfo& info) {
    ClassInfo c{info.cls, [&info] { return std::make_shared<dish::DishScreen>(info); }, {}, {}};
    for (size_t i = 0; i < info.steps.size(); ++i) {
        const int frame = static_cast<int>(i) + 1;
        const dish::Step& step = *info.steps[i];
        for (std::string& path : step.children()) c.children.push_back({frame, std::move(path), "", "", ""});
        for (auto& [path, label] : step.labels()) c.children.push_back({frame, path, label, "", ""});
        for (auto& [path, cls] : step.controls()) c.children.push_back({frame, path, "", cls, ""});
    }
    // Out of the result: the dish choice, the next dish (the last has none), the same one again.
    c.leadsTo = {"choose_menu_forone"};
    if (std::string next = dish::nextDishAfter(info.cls, [](const std::string& d) { return !d.empty(); });
        !next.empty())
        c.leadsTo.push_back(next);
    c.leadsTo.push_back(info.cls);
    reg.add(std::move(c));
}

}  // namespace

void registerDishes(ClassRegistry& reg) {
    addDish(reg, dish::takraiInfo());
    addDish(reg, dish::matoomInfo());
    addDish(reg, dish::baitoeyInfo());
    addDish(reg, dish::somtumInfo());
    addDish(reg, dish::tomyumInfo());
    addDish(reg, dish::masmanInfo());
    addDish(reg, dish::mamuangInfo());
    addDish(reg, dish::sarimInfo());
    addDish(reg, dish::kanomtomInfo());
    ClassInfo timeUp{"timeup_24", [] { return std::make_shared<dish::TimeUp>(); }, {"nn"}, {}};
    timeUp.labels = {dish::TimeUp::kStart, dish::TimeUp::kOver};
    reg.add(std::move(timeUp));
    for (const char* s : kPlayOnce) reg.add<dish::PlayOnce>(s);
    for (const char* r : kRunning)
        reg.add(ClassInfo{r, [] { return std::make_shared<dish::OwnAnimation>(false); }, {}, {}});
    for (const char* r : kStarters)
        reg.add(ClassInfo{r, [] { return std::make_shared<dish::OwnAnimation>(true); }, {}, {}});
    for (const char* s : kStills) reg.add<dish::Still>(s);
}

}  // namespace gk
