// What the front screens show of the records: the cook's greeting on the main
// menu (with removing the cook, after asking), and each dish card's stars and best.
#include "shell/records_screens.hpp"

#include "shell/game_root.hpp"

namespace gk {

namespace {

GameRoot& game() { return *GameRoot::get(); }

// Under each card of the dish choice, in the page clip's space (it slides with the page).
constexpr double kPillY = 394;
constexpr double kPillX[2] = {-296, 164};

}  // namespace

void showCardRecords(Clip& pages, const std::vector<std::string>& dishes) {
    for (size_t area = 0; area < 2; ++area) {
        const std::string name = "rec" + std::to_string(area + 1);
        DisplayObject* pill = pages.child(name);
        if (!pill) {
            auto made = pages.stage().create("card_record");
            if (!made) continue;
            made->name = name;
            made->x = kPillX[area];
            made->y = kPillY;
            made->mouseEnabled = false;
            pages.addChild(made);
            pill = made.get();
        }
        const std::string dish = area < dishes.size() ? dishes[area] : "";
        pill->visible = !dish.empty() && game().canOpen(dish);
        if (!pill->visible) continue;
        const DishRecord r = game().records().dish(dish);
        for (int s = 1; s <= kMaxStars; ++s)
            if (DisplayObject* on = pill->child("on" + std::to_string(s))) on->visible = s <= r.stars;
        if (auto* t = as<TextField>(pill->child("best")))
            t->text = r.plays > 0 ? "Best " + std::to_string(r.best) : "Not cooked";
    }
}

void showGreeting(Clip& menu) {
    GameRoot& g = game();
    auto made = menu.stage().create("menu_greeting");
    if (!made) return;
    made->name = "greeting";
    made->x = kGreetingX;
    made->y = kGreetingY;
    menu.addChild(made);
    DisplayObject* greeting = made.get();
    // The cook who plays now: the one chosen in this run (the first until the chain runs).
    for (int c = 1; c <= 3; ++c)
        if (DisplayObject* p = greeting->child("p" + std::to_string(c))) p->visible = c == g.charSelect;
    const std::string& name = g.cookName();
    if (auto* t = as<TextField>(greeting->child("hello"))) t->text = "Hello, " + name + "!";
    if (auto* t = as<TextField>(greeting->child("hellothai"))) t->text = "\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35 " + name;
    DisplayObject* remove = greeting->child("btremove");
    if (!remove) return;
    std::weak_ptr<DisplayObject> weakMenu = menu.shared_from_this();
    remove->on(Ev::Release, "btremovefn", [weakMenu](const Event&) {
        if (auto m = std::dynamic_pointer_cast<Clip>(weakMenu.lock())) askToRemove(*m);
    });
    g.button(remove);
}

// A panel over the menu asks first; only its two buttons answer while it stands.
void askToRemove(Clip& menu) {
    GameRoot& g = game();
    auto panel = menu.stage().create("confirm_remove");
    if (!panel) return;
    panel->name = "confirm";
    menu.addChild(panel);
    const std::string name = g.cookName();
    if (auto* t = as<TextField>(panel->child("question")))
        t->text = name == kGuestName ? "Clear the guest's bests?" : "Remove " + name + " and every best of theirs?";
    menu.stage().hold(&menu, panel.get());
    panel->on(Ev::Click, "confirmfn", [](const Event&) {});
    std::weak_ptr<DisplayObject> weakMenu = menu.shared_from_this();
    auto close = [weakMenu](bool removeIt) {
        auto m = std::dynamic_pointer_cast<Clip>(weakMenu.lock());
        if (!m) return;
        GameRoot& root = game();
        if (removeIt) {
            root.records().remove(root.cookName());
            root.saveRecords();
        }
        m->stage().release();
        if (DisplayObject* p = m->child("confirm")) m->removeChild(p);
        if (DisplayObject* old = m->child("greeting")) m->removeChild(old);
        showGreeting(*m);
    };
    if (DisplayObject* b = panel->child("btkeep")) {
        b->on(Ev::Release, "btkeepfn", [close](const Event&) { close(false); });
        g.button(b);
    }
    if (DisplayObject* b = panel->child("btyes")) {
        b->on(Ev::Release, "btyesfn", [close](const Event&) { close(true); });
        g.button(b);
    }
}

}  // namespace gk
