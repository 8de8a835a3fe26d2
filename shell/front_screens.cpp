// The screens around play: title, main menu, style choice, intro, dish choice.
#include "shell/front_screens.hpp"

#include "dishes/dish_frame.hpp"
#include "platform/registrations.hpp"
#include "shell/game_root.hpp"
#include "shell/records_screens.hpp"

namespace gk {

namespace {

// Builds the front screens as clips whose first-frame scripts attach named handlers to child
// objects and hand the buttons to the game root. A screen is left through callMC with the next
// screen's name, and handlers or frame hooks come off just before that call. canOpen decides
// whether a way is shown, labelled or refused, and cangovar holds back some of the exits until it
// is 1. The dish choice keeps no page counter: the current frame of its "menu" clip is the page,
// and the dish order is read two entries to a page.
GameRoot& game() { return *GameRoot::get(); }

// ---------------------------------------------------------------- title

class MenuFirst : public Clip {
public:
    MenuFirst() {
        script(1, [this] {
            game().playBG("Class1022");
            regs_.on(child("btplay"), Ev::Release, "btplayfn", [this](const Event&) { btplayfn(); });
            game().startGuard(600);
            game().buttons(*this, {"btplay"});
        });
    }
    void btplayfn() {
        if (game().cangovar != 1) return;
        regs_.clear();
        game().callMC("menu");
    }

private:
    Registrations regs_{*this};
};

// ---------------------------------------------------------------- main menu

class Menu : public Clip {
public:
    // The buttons and where they lead; a button shows only once its screen exists.
    struct Way {
        const char* button;
        const char* handler;
        const char* screen;
    };
    static constexpr Way kWays[] = {{"btmain", "gomain", "choose_menu_forone"},
                                    {"btfun", "gofun", "funstuff_random"},
                                    {"btvs", "govs", "vsMode"},
                                    {"btintro", "gointro", "introoo_12"},
                                    {"btcook", "gocook", "login"},
                                    {"btsettings", "gosettings", "settings"},
                                    {"btbook", "gobook", "cookbook"}};

    Menu() {
        script(1, [this] {
            game().playBG("menu_sound.mp3");
            for (const Way& w : kWays) {
                std::string screen = w.screen;
                regs_.on(child(w.button), Ev::Release, w.handler, [this, screen](const Event&) { go(screen); });
                if (DisplayObject* b = child(w.button)) b->visible = game().canOpen(screen);
            }
            layOutCards();
            for (const Way& w : kWays) game().buttons(*this, {w.button});
            // Versus keeps its tally only until the players come back here.
            game().vsWins1 = game().vsWins2 = 0;
            showGreeting(*this);
        });
    }

private:
    // The three big cards share the row evenly, however many are shown.
    void layOutCards() {
        std::vector<DisplayObject*> shown;
        for (int i = 0; i < 3; ++i)
            if (DisplayObject* b = child(kWays[i].button); b && b->visible) shown.push_back(b);
        if (shown.empty()) return;
        const double w = shown.front()->width(), gap = 64;
        const double total = shown.size() * w + (shown.size() - 1) * gap;
        double left = (kStageWidth - total) / 2;
        for (DisplayObject* b : shown) {
            b->x = left;
            left += w + gap;
        }
    }
    // The first button released removes them all, so one release opens one screen.
    void go(const std::string& screen) {
        regs_.clear();
        game().callMC(screen);
    }
    Registrations regs_{*this};
};

// ---------------------------------------------------------------- style choice

class ChooseStyle : public Clip {
public:
    ChooseStyle() {
        method("backdo", [this] { backdo(); });
        script(1, [this] {
            game().startGuard(500);
            regs_.on(child("hitmain"), Ev::Release, "btmainfn", [this](const Event&) { guarded("choose_char"); });
            regs_.on(child("hitfun"), Ev::Release, "btfunfn", [this](const Event&) { guarded("funstuff_random"); });
            regs_.on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
            game().button(child("hitmain"), child("btmaincourse"));
            game().button(child("hitfun"), child("btfunstuff"));
            game().buttons(*this, {"btback"});
            game().playBG("meadowtune.mp3");
            // A way whose screen is not in the game yet says so.
            if (DisplayObject* b = child("soonmain")) b->visible = !game().canOpen("choose_char");
            if (DisplayObject* b = child("soonfun")) b->visible = !game().canOpen("funstuff_random");
        });
    }

private:
    void guarded(const std::string& screen) {
        if (game().cangovar != 1 || !game().canOpen(screen)) return;
        regs_.clear();
        game().callMC(screen);
    }
    void backdo() {
        regs_.clear();
        game().callMC("menu");
    }
    Registrations regs_{*this};
};

// ---------------------------------------------------------------- intro

class Intro : public Clip {
public:
    static constexpr const char* kEnd = "end";  // its last frame

    Intro() {
        script(1, [this] {
            regs_.onFrame("ll", [this] {
                // Installing again is harmless: the skip button is live on every frame it is shown.
                regs_.on(child("btskip"), Ev::Press, "btskipfn", [this](const Event&) { btskipfn(); });
            });
            game().buttons(*this, {"btskip"});
        });
        script(kEnd, [this] {
            regs_.clear();
            // The intro's own end leads to the main menu, as its skip does.
            game().callMC("menu");
        });
    }

private:
    void btskipfn() {
        regs_.clear();
        game().callMC("menu");
    }
    Registrations regs_{*this};
};

// ---------------------------------------------------------------- dish choice

class ChooseMenuForOne : public Clip {
public:
    // What a page's dish area opens ("" for none): the dishes two to a page.
    static std::string dishAt(int page, int area) {
        const auto& order = dish::dishChoiceOrder();
        // Pages count from 1 and areas from 0: page 3, area 1 gives (3 - 1) * 2 + 1 = 5, the sixth
        // entry. An index past the end gives the empty string.
        const size_t i = static_cast<size_t>((page - 1) * 2 + area);
        return i < order.size() ? order[i] : "";
    }

    ChooseMenuForOne() {
        field("TwX", &TwX);
        method("backdo", [this] { backdo(); });
        script(1, [this] {
            if (Clip* pages = childClip("menu")) pages->gotoAndStop(1);
            game().playBG("meadowtune.mp3");
            stage().setTouchMode(TouchMode::Gesture);
            regs_.on(child("gesTab"), Ev::Swipe, "onSwipe", [this](const Event& e) { page(e.swipeX); });
            regs_.on(child("hit1"), Ev::Swipe, "onSwipeHit1", [this](const Event& e) { swipeArea(0, e); });
            regs_.on(child("hit2"), Ev::Swipe, "onSwipeHit2", [this](const Event& e) { swipeArea(1, e); });
            regs_.on(child("hit1"), Ev::Release, "k", [this](const Event&) { open(0); });
            regs_.on(child("hit2"), Ev::Release, "k2", [this](const Event&) { open(1); });
            game().startGuard(600);
            regs_.onFrame("selectmenu", [this] { selectmenu(); });
            regs_.on(child("nextt"), Ev::Release, "nexttfn", [this](const Event&) { page(-1); });
            regs_.on(child("prevv"), Ev::Release, "prevvfn", [this](const Event&) { page(+1); });
            regs_.on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
            game().buttons(*this, {"hit1", "hit2", "prevv", "nextt", "btback"});
        });
    }

    int TwX = 0;  // counts the page slides started; the newest replaces any running one

private:
    int recordsPage_ = 0;  // the page whose records the cards show
    int currentPage() const {
        Clip* pages = childClip("menu");
        return pages ? pages->currentFrame() : 1;
    }
    void selectmenu() {
        int p = currentPage();
        if (DisplayObject* b = child("prevv")) b->visible = p != 1;
        if (DisplayObject* b = child("nextt")) b->visible = p != 5;
        if (p != recordsPage_)
            if (Clip* pages = childClip("menu")) {
                showCardRecords(*pages, {dishAt(p, 0), dishAt(p, 1)});
                recordsPage_ = p;
            }
        // An area with no dish on its page (page 5's second) takes nothing: a
        // tap or a swipe there falls through to the paging area, and the menu
        // keys pass it by.
        for (int area = 0; area < 2; ++area)
            if (DisplayObject* h = child(area == 0 ? "hit1" : "hit2")) h->mouseEnabled = !dishAt(p, area).empty();
        // A card whose dish is not in the game yet says so and opens nothing.
        for (int area = 0; area < 2; ++area)
            if (DisplayObject* b = find(area == 0 ? "menu.soon1" : "menu.soon2"))
                b->visible = !dishAt(p, area).empty() && !game().canOpen(dishAt(p, area));
    }
    // dir: the swipe's horizontal direction; leftward (-1) pages on, rightward (+1) back.
    void page(int dir) {
        Clip* pages = childClip("menu");
        if (!pages || dir == 0) return;
        DisplayObject* button = child(dir < 0 ? "nextt" : "prevv");
        if (!button || !button->visible) return;
        ++TwX;
        stage().tween(pages, TweenProp::X, 250, 556, 8);
        pages->gotoAndStop(pages->currentFrame() + (dir < 0 ? 1 : -1));
    }
    void swipeArea(int area, const Event& e) {
        page(e.swipeX);
        if (e.swipeY == -1) open(area);
    }
    void open(int area) {
        const std::string dish = dishAt(currentPage(), area);
        if (dish.empty() || !game().canOpen(dish)) return;  // page 5's second area is empty
        regs_.clear();
        game().callMC(dish);
    }
    void backdo() {
        if (game().cangovar != 1) return;
        regs_.clear();
        game().callMC("menu");
    }
    Registrations regs_{*this};
};

}  // namespace

std::vector<DishCard> dishCards() {
    std::vector<DishCard> out;
    const auto& order = dish::dishChoiceOrder();
    // The reverse of dishAt: index 5 becomes page 3, area 1. An empty entry yields no card but
    // still takes its place, so later dishes keep their page and area.
    for (size_t i = 0; i < order.size(); ++i)
        if (!order[i].empty()) out.push_back({static_cast<int>(i / 2) + 1, static_cast<int>(i % 2), order[i]});
    return out;
}

void registerFrontScreens(ClassRegistry& reg) {
    reg.add<MenuFirst>("menu_first");
    reg.leadsTo("menu_first", {"menu"});
    reg.add<Menu>("menu");
    std::vector<std::string> ways;
    for (const Menu::Way& w : Menu::kWays) ways.push_back(w.screen);
    reg.leadsTo("menu", ways);
    reg.add<ChooseStyle>("choose_style");
    reg.leadsTo("choose_style", {"choose_char", "funstuff_random", "menu"});
    reg.add(ClassInfo{.name = "introoo_12", .make = [] { return std::make_shared<Intro>(); }, .labels = {Intro::kEnd}});
    reg.leadsTo("introoo_12", {"menu"});
    reg.add<ChooseMenuForOne>("choose_menu_forone");
    std::vector<std::string> dishes;
    for (const DishCard& c : dishCards()) dishes.push_back(c.dish);
    dishes.push_back("menu");
    reg.leadsTo("choose_menu_forone", dishes);
}

}  // namespace gk
