// Fun stuff, `funstuff_random`: free cooking against a dealt model dish.
// Three slots hold the parts, the second raw; the player prepares it, takes
// each part into the hand and drops it on the plate. Done scores looks,
// quality and speed, and the result frame draws them on the graph.
#include "funstuff/funstuff.hpp"

#include <array>

#include "funstuff/graph.hpp"
#include "funstuff/rules.hpp"
#include "game/game_state.hpp"
#include "platform/registrations.hpp"

namespace gk {

namespace fun {

namespace {

GameState& game() { return *GameState::get(); }

// The slot's timeline: it rests closed, runs open, rests open, and its
// closing run leads on round to the closed rest.
constexpr const char* kClosed = "closed";
constexpr const char* kOpening = "opening";
constexpr const char* kOpen = "open";
constexpr const char* kClosing = "closing";
constexpr const char* kSlotLabels[] = {kClosed, kOpening, kOpen, kClosing};

// The screen's timeline: the cooking on frame 1; done, it plays on through
// its label `over` to the result.
constexpr const char* kOver = "over";
constexpr const char* kResult = "result";

// The option buttons that take presses, with their handlers.
struct OptionHandler {
    int slot, button;
    const char* name;
};
constexpr OptionHandler kOptionHandlers[] = {{1, 2, "funblock1ingrefn2"},
                                             {2, 1, "funblock2ingrefn"},
                                             {2, 2, "funblock2ingrefn2"},
                                             {2, 3, "funblock2ingrefn3"},
                                             {3, 2, "funblock3ingrefn2"}};
constexpr const char* kSlotHandlers[] = {"funblockfn", "funblockfn2", "funblockfn3"};

std::string slotName(int slot) { return "funblock" + std::to_string(slot); }
std::string buttonName(int button) { return "op" + std::to_string(button); }

}  // namespace

// An ingredient slot: its timeline runs open and shut; its option buttons
// take presses only while it stands open.
class Slot : public Clip {
public:
    Slot() {
        script(kClosed, [this] { rest(false); });
        script(kOpening, [this] { pressable(false); });
        script(kOpen, [this] { rest(true); });
        script(kClosing, [this] { pressable(false); });
    }
    bool at(const char* label) const { return currentFrame() == frameOfLabel(label); }
    bool open() const { return at(kOpen); }

private:
    void rest(bool isOpen) {
        stop();
        // The pictures show the frame the screen sends them to and never play.
        if (Clip* ingre = childClip("ingre")) ingre->stop();
        for (int b = 1; b <= 3; ++b)
            if (DisplayObject* op = child(buttonName(b)))
                if (Clip* pic = op->childClip("optionitem_mc")) pic->stop();
        pressable(isOpen);
    }
    void pressable(bool on) {
        for (int b = 1; b <= 3; ++b)
            if (DisplayObject* op = child(buttonName(b))) op->mouseEnabled = on;
    }
};

class FunStuff : public Clip {
public:
    FunStuff() {
        field("timefun", &timefun);
        field("myTimer", &myTimer);
        field("tmp1", &tmp[0]);
        field("tmp2", &tmp[1]);
        field("tmp3", &tmp[2]);
        field("ondrag", &ondrag);
        field("nowobj", &nowobj);
        field("curobj", &curobj);
        field("qualscore", &qualscore);
        field("sc1", &sc[0]);
        field("sc2", &sc[1]);
        field("sc3", &sc[2]);
        for (size_t i = 0; i < area.size(); ++i) field("AArea" + std::to_string(i + 1), &area[i]);
        field("timescore", &timescore);
        field("beautscore", &beautscore);
        method("backdo", [this] { backdo(); });
        method("donedo", [this] { donedo(); });
        script(1, [this] { begin(); });
        script(kResult, [this] { result(); });
    }

    int timefun = kClockStart;
    int myTimer = 0;
    std::array<int, 3> tmp{};  // tmp1 to tmp3: the dealt parts, in slot order
    int ondrag = 0;
    int nowobj = 0;
    int curobj = 0;
    double qualscore = kFullQuality;
    std::array<int, 3> sc{};  // sc1 to sc3
    std::array<int, 5> area{};
    int timescore = 0;
    int beautscore = 0;

private:
    Slot* slot(int k) const { return dynamic_cast<Slot*>(child(slotName(k))); }
    Clip* ingre(int k) const {
        Slot* s = slot(k);
        return s ? s->childClip("ingre") : nullptr;
    }
    DisplayObject* button(int k, int b) const {
        Slot* s = slot(k);
        return s ? s->child(buttonName(b)) : nullptr;
    }
    DisplayObject* plate() const { return child("loadfun"); }

    // ------------------------------------------------------------ start

    void begin() {
        stop();
        timefun = kClockStart;
        regs_.timer(
            "fntimer", kClockTickMs, [this] { fntimer(); }, &myTimer);
        qualscore = kFullQuality;
        ondrag = 0;
        for (int k = 1; k <= 3; ++k)
            regs_.on(slot(k), Ev::Release, kSlotHandlers[k - 1], [this, k](const Event&) { openSlot(k); });
        for (const OptionHandler& h : kOptionHandlers)
            if (DisplayObject* op = button(h.slot, h.button)) {
                regs_.on(op, Ev::Release, h.name, [this, h](const Event&) { optionPressed(h.slot, h.button); });
                // The menu keys reach them while they take presses: while their slot stands open.
                game().button(op);
            }
        regs_.on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
        regs_.on(child("btdone"), Ev::Release, "donedo", [this](const Event&) { donedo(); });
        game().buttons(*this, {"funblock1", "funblock2", "funblock3", "hitplate", "btdone", "btback"});
        for (int b : {1, 3})
            if (DisplayObject* op = button(3, b)) op->visible = false;
        showDropHint(false);

        const Deal d = deal([](int a, int b) { return game().randomm(a, b); });
        tmp = {d.tmp1, d.tmp2, d.tmp3};
        layOutModel(d);
        for (int k = 1; k <= 3; ++k)
            if (Clip* pic = ingre(k)) pic->gotoAndStop(k == 2 ? baseForm(tmp[1]) : tmp[static_cast<size_t>(k - 1)]);
        for (size_t i = 0; i < area.size(); ++i) area[i] = kZones[i];
        sc = {0, 0, 0};
        game().playBG("funstuff_sound.mp3");
    }

    // The three dealt parts go on top of the model plate's own picture.
    void layOutModel(const Deal& d) {
        DisplayObject* model = child("addran");
        for (size_t i = 0; i < 3; ++i) {
            model_[i].reset();
            auto item = makeItem(tmp[i]);
            if (!item) continue;
            if (model) model->addChild(item);
            model_[i] = item;
        }
        for (size_t i = 0; i < 3; ++i)
            if (auto item = model_[i].lock()) {
                item->x = d.x[i];
                item->y = d.y[i];
            }
    }

    // An item of a form, named by its class so scripts can find it.
    std::shared_ptr<Clip> makeItem(int form) {
        auto item = stage().create(itemClass(form));
        if (!item) {
            stage().warn("funstuff_random: no item class '" + itemClass(form) + "' for form " + std::to_string(form));
            return nullptr;
        }
        item->name = itemClass(form);
        return item;
    }

    // ------------------------------------------------------------ clock

    void fntimer() {
        if (auto* t = as<TextField>(child("timer"))) t->text = clockText(timefun);
        if (timefun != 0)
            --timefun;
        else
            stopClock();
    }

    void stopClock() {
        regs_.remove("fntimer");  // and myTimer goes back to 0
        myTimer = 0;
    }

    // ------------------------------------------------------------ slots and options

    void openSlot(int k) {
        Slot* s = slot(k);
        if (!s || !s->at(kClosed)) return;
        s->gotoAndPlay(kOpening);
        if (Clip* pic = ingre(k)) {
            const auto options = optionsFor(pic->currentFrame());
            for (int b = 1; b <= 3; ++b) {
                DisplayObject* op = button(k, b);
                if (!op) continue;
                const int shows = options[static_cast<size_t>(b - 1)];
                if (shows == kHidden)
                    op->visible = false;  // never shown again on this screen
                else if (Clip* p = op->childClip("optionitem_mc"))
                    p->gotoAndStop(shows);
            }
        }
        // Opening one slot runs any other open one on into its closing run.
        for (int j = 1; j <= 3; ++j)
            if (Slot* other = slot(j); other && !other->at(kClosed)) other->play();
        // Opened by the keys: the highlight goes on to its first option.
        for (int b = 1; b <= 3; ++b)
            if (DisplayObject* op = button(k, b); op && op->visible) {
                game().moveFocus(s, op);
                break;
            }
    }

    void optionPressed(int k, int b) {
        Slot* s = slot(k);
        DisplayObject* op = button(k, b);
        Clip* pic = op ? op->childClip("optionitem_mc") : nullptr;
        if (!s || !s->open() || !pic) return;
        const int shows = pic->currentFrame();
        Clip* in = ingre(k);
        const bool taken = in && shows == kTake;
        if (taken)
            take(in->currentFrame());
        else if (in)
            in->gotoAndStop(prepare(shows, in->currentFrame()));
        s->gotoAndPlay(kClosing);
        // Chosen by the keys: the highlight goes on to the plate with the item
        // taken, or back to the slot.
        game().moveFocus(op, taken && ondrag == 1 ? child("hitplate") : static_cast<DisplayObject*>(s));
    }

    int asksame(int base) const {
        if (baseForm(tmp[0]) == base) return 1;
        if (baseForm(tmp[1]) == base) return 2;
        return 3;
    }

    // ------------------------------------------------------------ the hand and the drop

    void take(int form) {
        DisplayObject* p = plate();
        if (!p) return;
        if (ondrag == 1) dropHeld(*p);  // the item in hand is discarded
        auto item = makeItem(form);
        if (!item) {
            ondrag = 0;
            regs_.remove("gg");
            return;
        }
        ondrag = 1;
        nowobj = asksame(baseForm(form));
        curobj = form;
        p->addChild(item);
        const Vec2 at = globalToLocal(stage().pointer());
        item->x = at.x;
        item->y = at.y;
        item->startDrag(false);
        regs_.on(p, Ev::Click, "gg", [this](const Event&) { gg(); });
        regs_.on(child("hitplate"), Ev::Click, "gg", [this](const Event&) { setDownByKeys(); });
        showDropHint(true);
    }

    // The plate chosen by the keys (Enter), which cannot aim: the item goes
    // down on the spot where its part lies on the model.
    void setDownByKeys() {
        DisplayObject* p = plate();
        if (!p || p->children().empty() || ondrag != 1) return;
        DisplayObject* item = p->children().back().get();
        item->stopDrag();
        if (nowobj >= 1 && nowobj <= 3)
            if (auto spot = model_[static_cast<size_t>(nowobj - 1)].lock()) {
                item->x = spot->x + kPlateShiftX;
                item->y = spot->y;
            }
        ggdo();
    }

    // While an item is in hand a hint says where to put it: with a finger it
    // waits under the slot until the next tap.
    void showDropHint(bool on) {
        if (DisplayObject* h = child("hintdrop")) {
            h->visible = on;
            h->mouseEnabled = false;
        }
    }

    // Removes the newest item of the plate, the one in hand.
    void dropHeld(DisplayObject& p) {
        if (p.children().empty()) return;
        DisplayObject* held = p.children().back().get();
        held->stopDrag();
        p.removeChild(held);
    }

    void gg() { ggdo(); }

    void ggdo() {
        DisplayObject* p = plate();
        if (!p || p->children().empty()) return;
        DisplayObject* item = p->children().back().get();
        ondrag = 0;
        item->stopDrag();
        regs_.remove("gg");
        showDropHint(false);
        stage().tween(item, TweenProp::Scale, 2, 1, 30);
        acceptArea(item->x, item->y, nowobj);
        const size_t n = p->children().size();
        if (n > 3 || curobj != tmp[n - 1]) qualscore -= kWrongItemCost;
    }

    void acceptArea(double ax, double ay, int k) {
        if (k < 1 || k > 3) return;
        const size_t i = static_cast<size_t>(k - 1);
        auto spot = model_[i].lock();
        if (!spot) return;
        sc[i] = placementScore((ax - kPlateShiftX) - spot->x, ay - spot->y, area);
    }

    // Empties the player's plate, the item in hand included.
    void clearPlate() {
        DisplayObject* p = plate();
        if (!p) return;
        for (auto& item : p->children()) item->stopDrag();
        regs_.remove("gg");
        p->removeChildren();
        showDropHint(false);
    }

    // ------------------------------------------------------------ done, result, back

    void donedo() {
        if (DisplayObject* p = plate(); !p || p->children().size() != 3) qualscore = 0;
        for (const OptionHandler& h : kOptionHandlers) regs_.remove(h.name);
        stopClock();
        clearPlate();
        gotoAndPlay(kOver);
    }

    void result() {
        stop();
        timescore = speedScore(timefun);
        beautscore = looksScore(sc[0], sc[1], sc[2]);
        setText("txtpercent", std::to_string(looksPercent(sc[0], sc[1], sc[2])));
        setText("txtqual", formatNumber(qualscore * 20));
        setText("txtspeed", std::to_string(speedPercent(timefun)));
        if (auto* g = dynamic_cast<Graph*>(child("ggg"))) g->graphh(qualscore, timescore, beautscore);
        // The cook's records keep the biggest triangle.
        game().recordFun(beautscore, qualscore, timescore);
        regs_.on(child("btback2"), Ev::Release, "b", [this](const Event&) {
            regs_.remove("b");
            game().callMC("menu");
        });
        game().buttons(*this, {"btback2"});
    }

    void setText(const char* id, const std::string& text) {
        if (auto* t = as<TextField>(child(id))) t->text = text;
    }

    void backdo() {
        stopClock();
        clearPlate();
        game().callMC("menu");
    }

    std::array<std::weak_ptr<DisplayObject>, 3> model_;  // the model's three pictures on addran
    Registrations regs_{*this};
};

}  // namespace fun

void registerFunStuff(ClassRegistry& reg) {
    std::vector<std::string> items;
    for (int f : fun::kForms) items.push_back(fun::itemClass(f));
    ClassInfo screen{"funstuff_random", [] { return std::make_shared<fun::FunStuff>(); }, {}, items};
    screen.labels = {fun::kOver, fun::kResult};
    reg.add(std::move(screen));
    reg.leadsTo("funstuff_random", {"menu"});
    ClassInfo slot{"funblock", [] { return std::make_shared<fun::Slot>(); }, {}, {}};
    slot.labels.assign(std::begin(fun::kSlotLabels), std::end(fun::kSlotLabels));
    reg.add(std::move(slot));
    reg.add<fun::Graph>("graph_169");
}

}  // namespace gk
