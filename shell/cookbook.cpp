#include "shell/cookbook.hpp"

#include <string>

#include "dishes/dish_frame.hpp"
#include "platform/registrations.hpp"
#include "shell/game_root.hpp"

namespace gk {

namespace {

GameRoot& game() { return *GameRoot::get(); }

// What a locked page asks for, in both languages: the dish's names as its card gives them.
struct Need {
    const char* en;
    const char* th;
};
const Need kNeeds[] = {
    {"the bael fruit drink", "น้ำมะตูม"}, {"the lemongrass drink", "น้ำตะไคร้"},
    {"the pandan drink", "น้ำใบเตย"},    {"mango with sticky rice", "ข้าวเหนียวมะม่วง"},
    {"the sarim dessert", "ซ่าหริ่ม"},     {"the coconut dumplings", "ขนมต้ม"},
    {"the papaya salad", "ส้มตำ"},       {"the massaman curry", "แกงมัสมั่น"},
    {"the tom yum soup", "ต้มยำกุ้ง"},
};

class Cookbook : public Clip {
public:
    Cookbook() {
        field("pageOpen", &pageOpen);
        field("showSteps", &showSteps);
        method("backdo", [this] { backdo(); });
        script(1, [this] {
            regs_.on(child("prevv"), Ev::Release, "prevvfn", [this](const Event&) { turn(-1); });
            regs_.on(child("nextt"), Ev::Release, "nexttfn", [this](const Event&) { turn(+1); });
            regs_.on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
            regs_.on(child("tabing"), Ev::Release, "tabingfn", [this](const Event&) { view(0); });
            regs_.on(child("tabsteps"), Ev::Release, "tabstepsfn", [this](const Event&) { view(1); });
            game().buttons(*this, {"tabing", "tabsteps", "prevv", "nextt", "btback"});
            show(1);
        });
    }

    int pageOpen = 0;   // 1 while the page shown is open, 0 while it is locked
    int showSteps = 0;  // an open page shows its ingredients (0) or its steps (1)

private:
    void view(int steps) {
        showSteps = steps;
        show(current());
    }
    int pages() const { return static_cast<int>(std::size(kNeeds)); }
    int current() const {
        const Clip* p = childClip("page");
        return p ? p->currentFrame() : 1;
    }
    void turn(int by) {
        const int to = current() + by;
        if (to >= 1 && to <= pages()) show(to);
    }
    void show(int n) {
        Clip* page = childClip("page");
        if (!page) return;
        page->gotoAndStop(n);
        const auto& dishes = dish::dishChoiceOrder();
        const std::string dish = static_cast<size_t>(n - 1) < dishes.size() ? dishes[static_cast<size_t>(n - 1)] : "";
        const DishRecord r = game().records().dish(dish);
        pageOpen = r.stars >= kMaxStars ? 1 : 0;
        // A locked page shows the dish and what opens it; an open one its recipe.
        for (auto& c : page->children()) {
            if (c->name.rfind("r_", 0) != 0) continue;
            const bool stepsText = c->name.rfind("r_steps", 0) == 0;
            c->visible = pageOpen && stepsText == (showSteps != 0);
        }
        for (const char* t : {"tabing", "tabsteps"})
            if (DisplayObject* tab = child(t)) {
                tab->visible = pageOpen;
                const bool on = (std::string(t) == "tabsteps") == (showSteps != 0);
                if (DisplayObject* o = tab->child("on")) o->visible = on;
                if (DisplayObject* o = tab->child("off")) o->visible = !on;
            }
        if (DisplayObject* lock = child("lock")) {
            lock->visible = !pageOpen;
            const Need& need = kNeeds[n - 1];
            if (auto* t = as<TextField>(lock->child("needen")))
                t->text = std::string("Cook ") + need.en + " to three stars to open this page";
            if (auto* t = as<TextField>(lock->child("needth")))
                t->text = std::string("ทำ") + need.th + "ให้ได้สามดาว เพื่อเปิดหน้านี้";
            if (auto* t = as<TextField>(lock->child("starsnow")))
                t->text = r.plays == 0 ? "Not cooked yet  ·  ยังไม่เคยทำ"
                                       : "Your best: " + std::to_string(r.stars) + " of 3 stars  ·  ได้ " +
                                             std::to_string(r.stars) + " ดาว";
        }
        if (auto* t = as<TextField>(child("pagenum"))) t->text = std::to_string(n) + " / " + std::to_string(pages());
        if (DisplayObject* b = child("prevv")) b->visible = n > 1;
        if (DisplayObject* b = child("nextt")) b->visible = n < pages();
    }
    void backdo() {
        regs_.clear();
        game().callMC("menu");
    }
    Registrations regs_{*this};
};

}  // namespace

void registerCookbook(ClassRegistry& reg) {
    reg.add<Cookbook>("cookbook");
    reg.leadsTo("cookbook", {"menu"});
}

}  // namespace gk
