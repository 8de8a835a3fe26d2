#include "app/register.hpp"

#include "controls/controls.hpp"
#include "dishes/dishes.hpp"
#include "funstuff/funstuff.hpp"
#include "shell/cook_choice.hpp"
#include "shell/front_screens.hpp"
#include "shell/game_root.hpp"
#include "versus/versus.hpp"

namespace gk {

void registerGame(ClassRegistry& reg) {
    reg.add<GameRoot>("GameRoot", {}, {"menu_first", "cursor"});
    registerFrontScreens(reg);
    registerCookChoice(reg);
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
    return h;
}

}  // namespace gk
