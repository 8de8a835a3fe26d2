#include "app/register.hpp"

#include <algorithm>
#include <ostream>

#include "controls/controls.hpp"
#include "dishes/dish_frame.hpp"
#include "dishes/dishes.hpp"
#include "funstuff/funstuff.hpp"
#include "shell/cook_choice.hpp"
#include "shell/cookbook.hpp"
#include "shell/front_screens.hpp"
#include "shell/game_root.hpp"
#include "shell/settings.hpp"
#include "versus/versus.hpp"

namespace gk {

void registerGame(ClassRegistry& reg) {
    ClassInfo root{"GameRoot", [] { return std::make_shared<GameRoot>(); }, {}, {"menu_first", "cursor"}};
    root.children.push_back({.path = "cur", .label = GameRoot::kCursorPress});
    reg.add(std::move(root));
    registerFrontScreens(reg);
    registerCookChoice(reg);
    registerSettings(reg);
    registerCookbook(reg);
    registerControls(reg);
    registerDishes(reg);
    registerVersus(reg);
    registerFunStuff(reg);
}

GameHooks gameHooks() {
    GameHooks h;
    h.start = [](Stage& stage) -> std::shared_ptr<Clip> {
        auto root = std::dynamic_pointer_cast<GameRoot>(stage.create("GameRoot"));
        if (!root) return nullptr;
        stage.root().addChild(root);
        root->entered = true;  // the root starts at once, not a frame later
        root->begin();
        return root;
    };
    h.open = [](Clip& root, const std::string& name) {
        if (auto* r = dynamic_cast<GameRoot*>(&root)) r->callMC(name);
    };
    h.screen = [](Clip& root) -> Clip* {
        auto* r = dynamic_cast<GameRoot*>(&root);
        return r ? r->screen() : nullptr;
    };
    h.drawsPointer = [](Clip& root) {
        auto* r = dynamic_cast<GameRoot*>(&root);
        return r && r->drawsPointer();
    };
    h.print = [](Clip& root, const std::vector<std::string>& w, std::ostream& out, std::string& error) {
        auto* r = dynamic_cast<GameRoot*>(&root);
        if (!r || w.size() < 2) return false;
        if (w[1] == "profile") {
            if (w.size() != 2)
                error = "usage: print profile";
            else
                out << "profile " << r->cookName() << "\n";
            return true;
        }
        if (w[1] != "record") return false;
        if (w.size() != 3) {
            error = "usage: print record DISH";
            return true;
        }
        const auto& dishes = dish::dishChoiceOrder();
        if (w[2] == "funstuff_random") {
            const FunRecord& f = r->records().current().fun;
            out << "record funstuff_random looks " << formatNumber(f.looks) << " quality " << formatNumber(f.quality)
                << " speed " << formatNumber(f.speed) << " plays " << f.plays << "\n";
        } else if (std::find(dishes.begin(), dishes.end(), w[2]) != dishes.end() && !w[2].empty()) {
            const DishRecord d = r->records().dish(w[2]);
            out << "record " << w[2] << " best " << d.best << " grade " << d.stars << " plays " << d.plays << " left "
                << d.left << "\n";
        } else {
            error = "no dish '" + w[2].substr(0, 40) + "'";
        }
        return true;
    };
    return h;
}

}  // namespace gk
