// Choosing your cook: the name-entry screen with its dwell controls, and the
// character choice screen that pages through the three cooks.
#include "shell/cook_choice.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/registrations.hpp"
#include "shell/buttons.hpp"
#include "shell/game_root.hpp"

namespace gk {

namespace {

GameRoot& game() { return *GameRoot::get(); }

// Back on its idle ring: a cursor left filling would press nothing, but it
// would go on filling over the next screen.
void restCursor() {
    if (Clip* c = game().cur()) c->gotoAndStop(1);
}

// ---------------------------------------------------------------- name entry

class Login : public Clip {
public:
    static constexpr int kKeys = 36;
    static constexpr int kMaxBeforeKey = 7;  // keys type while the name has at most this many characters
    // The dwell controls, in the order the cursor is tested against them.
    static constexpr std::array<const char*, 4> kDwell = {"btspacebar", "btdel", "btback", "btdone"};

    Login() {
        field("name", &name);
        method("backdo", [this] { backdo(); });
        script(1, [this] {
            setName("");
            alphabic = characterTable();
            regs_.onFrame("keybroad", [this] { keybroad(); });
            for (int n = 1; n <= kKeys; ++n) {
                const std::string key = "k" + std::to_string(n);
                regs_.on(child(key), Ev::Press, "keybroadfn", [this, n](const Event&) { keybroadfn(n); });
                // Each key shows the character it types.
                if (auto* label = as<TextField>(find(key + ".label"))) label->text = alphabic[n - 1];
                game().button(child(key));
                // A keyboard types too: its key of the same character works the on-screen key.
                game().feel().hotkey(static_cast<unsigned char>(alphabic[n - 1][0]), child(key));
            }
            for (size_t i = 0; i < kDwell.size(); ++i) game().dwellButton(child(kDwell[i]), [this, i] { dwelt(i); });
            // Space, Backspace and Enter work the space bar, delete and done
            // (Escape goes back, as on every screen).
            game().feel().hotkey(kKeySpace, child("btspacebar"));
            game().feel().hotkey(kKeyBackspace, child("btdel"));
            game().feel().hotkey(kKeyEnter, child("btdone"));
            // The name is shown with its spaces marked, so that a space typed shows.
            if (DisplayObject* t = child("txtLogin")) t->visible = false;
            game().playBG("meadowtune.mp3");
        });
    }

    // Entries 1 to 9 are "1" to "9", 10 is "0", 11 to 36 "A" to "Z", 37 the space.
    static std::vector<std::string> characterTable() {
        std::vector<std::string> t;
        for (char c = '1'; c <= '9'; ++c) t.emplace_back(1, c);
        t.emplace_back("0");
        for (char c = 'A'; c <= 'Z'; ++c) t.emplace_back(1, c);
        t.emplace_back(" ");
        return t;
    }

    // The empty name and names of one to five spaces are not names.
    static bool refused(const std::string& s) {
        return s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
    }

    std::string name;
    std::vector<std::string> alphabic;

private:
    void setName(std::string s) {
        name = std::move(s);
        if (auto* t = as<TextField>(child("txtLogin"))) t->text = name;
        if (auto* t = as<TextField>(child("txtShown"))) t->text = shown(name);
    }
    // The name as it is shown: each space as a raised dot.
    static std::string shown(const std::string& s) {
        std::string out;
        for (char c : s) out += c == ' ' ? std::string(kSpaceMark) : std::string(1, c);
        return out;
    }
    static constexpr const char* kSpaceMark = "\u00B7";
    void showPrompt(bool shown) {
        if (DisplayObject* p = child("type")) p->visible = shown;
    }
    void append(const std::string& s) {
        showPrompt(false);
        setName(name + s);
    }

    void keybroadfn(int n) {
        if (static_cast<int>(name.size()) > kMaxBeforeKey) return;
        append(alphabic[static_cast<size_t>(n - 1)]);
    }

    void keybroad() {
        if (name.empty()) showPrompt(true);
        Clip* cur = game().cur();
        DisplayObject* hit = cur ? cur->child("cur_hit") : nullptr;
        if (!hit) return;
        size_t over = kDwell.size();
        for (size_t i = 0; i < kDwell.size(); ++i)
            if (DisplayObject* c = child(kDwell[i]); c && hit->hitTestObject(*c)) {
                over = i;
                break;
            }
        if (over == kDwell.size()) {
            cur->gotoAndStop(1);  // a dwell starts again from the beginning
            return;
        }
        cur->play();
        if (cur->currentFrame() != cur->frameOfLabel(GameRoot::kCursorPress)) return;
        // The control sinks in and clicks as a tapped key does.
        game().feel().showPress(child(kDwell[over]));
        dwelt(over);
    }

    // What a dwell control does once the cursor has rested on it (or Enter chose it).
    void dwelt(size_t over) {
        switch (over) {
            case 0:
                append(alphabic.back());
                break;
            case 1:
                if (!name.empty()) setName(name.substr(0, name.size() - 1));
                break;
            case 2:
                backdo();
                break;
            default:
                done();
                break;
        }
    }

    void done() {
        if (refused(name)) return;
        regs_.clear();
        restCursor();
        game().playerName = name;
        // The name is the cook's profile from now on (made the first time).
        game().switchProfile(name);
        game().callMC("choose_style");
    }
    void backdo() {
        regs_.clear();
        restCursor();
        game().callMC("menu");
    }
    Registrations regs_{*this};
};

// ---------------------------------------------------------------- character choice

class ChooseChar : public Clip {
public:
    static constexpr int kCooks = 3;
    static constexpr std::array<const char*, 3> kGauges = {"gateslide", "gatestir", "gateboil"};
    static constexpr std::array<const char*, 3> kHints = {"m1", "m2", "m3"};

    ChooseChar() {
        field("TwX", &TwX);
        method("backdo", [this] { backdo(); });
        script(1, [this] {
            game().playBG("meadowtune.mp3");
            // Every visit starts on the first cook, its gauges with it.
            if (Clip* pic = childClip("char")) pic->gotoAndStop(1);
            gateshow();
            slide();
            regs_.onFrame("changechar", [this] { changechar(); });
            regs_.on(child("char"), Ev::Release, "charfn", [this](const Event&) { charfn(); });
            regs_.on(child("bt_prevchar"), Ev::Release, "bt_prevcharfn", [this](const Event&) { change(-1); });
            regs_.on(child("bt_nextchar"), Ev::Release, "bt_nextcharfn", [this](const Event&) { change(+1); });
            regs_.on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
            game().buttons(*this, {"char", "bt_prevchar", "bt_nextchar", "btback"});
            regs_.on(child("gesTab"), Ev::Swipe, "onSwipe", [this](const Event& e) { onSwipe(e.swipeX); });
            // The cook lies over the swipe area; a swipe across the cook pages as well.
            regs_.on(child("char"), Ev::Swipe, "onSwipeChar", [this](const Event& e) { onSwipe(e.swipeX); });
        });
    }

    int TwX = 0;  // counts the slides started; the newest replaces any running one

private:
    int shown() const {
        Clip* pic = childClip("char");
        return pic ? pic->currentFrame() : 1;
    }
    void slide() {
        if (DisplayObject* pic = child("char")) {
            ++TwX;
            stage().tween(pic, TweenProp::X, 40, 300, 8);
        }
    }
    void changechar() {
        if (DisplayObject* b = child("bt_prevchar")) b->visible = shown() != 1;
        if (DisplayObject* b = child("bt_nextchar")) b->visible = shown() != kCooks;
    }
    void gateshow() {
        for (const char* g : kGauges)
            if (Clip* c = childClip(g)) c->gotoAndStop(shown());
    }
    // dir: the swipe's horizontal direction; leftward (-1) shows the next cook, rightward (+1) the previous.
    void onSwipe(int dir) {
        if (dir != 0) change(dir < 0 ? +1 : -1);
    }
    void change(int step) {
        Clip* pic = childClip("char");
        DisplayObject* button = child(step > 0 ? "bt_nextchar" : "bt_prevchar");
        if (!pic || !button || !button->visible) return;
        const int next = shown() + step;
        if (next < 1 || next > kCooks) return;  // two changes within one frame stop at the ends
        slide();
        pic->gotoAndStop(next);
        for (const char* m : kHints)
            if (Clip* c = childClip(m)) c->gotoAndPlay(1);
        gateshow();
    }
    void charfn() {
        const int cook = shown();
        regs_.clear();
        game().charSelect = cook;
        game().charFinish();
    }
    void backdo() {
        regs_.clear();
        game().callMC("choose_style");
    }
    Registrations regs_{*this};
};

}  // namespace

void registerCookChoice(ClassRegistry& reg) {
    reg.add<Login>("login");
    reg.leadsTo("login", {"choose_style", "menu"});
    reg.add<ChooseChar>("choose_char");
    reg.leadsTo("choose_char", {"choose_menu_forone", "choose_style"});
}

}  // namespace gk
