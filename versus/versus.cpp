// The versus screen: a setup page (contest and target score), a lead-in,
// the chopping and boiling contests with one control per player, and the
// result page. Both players' touches arrive as separate touch points; on a
// desktop each player also has keys that feed the same control callbacks.
#include "versus/versus.hpp"

#include <cmath>

#include "controls/gesture.hpp"
#include "game/game_state.hpp"

namespace gk {

namespace {

GameState& game() { return *GameState::get(); }

constexpr int kKeyI = 73, kKeyK = 75, kKeyM = 77;

// The contest strip's slide: from the same start to two different ends.
constexpr double kStripFrom = -850.95;
constexpr double kStripAfterNext = -788.95;
constexpr double kStripAfterPrev = -718.95;
constexpr int kSlideFrames = 8;
// The two players' running tally on the result, at the right of each banner.
constexpr double kTallyY = 36;
constexpr double kTallyRightX[2] = {590, 1230};
constexpr int kTargetLow = 1, kTargetHigh = 5, kTargetStart = 3;
constexpr double kSliceBase = 10;  // slices a point takes (def of the game root, character 1)
// The knife's little drop at each slice, in stage pixels.
constexpr double kKnifeDip = 18;

// The screen's timeline: the setup page on frame 1, then these labels.
constexpr const char* kLeadIn = "leadin";        // the lead-in starts
constexpr const char* kLeadInEnd = "leadinEnd";  // after it: on to the contest
constexpr const char* kChopping = "chopchop";
constexpr const char* kBoiling = "boilboil";
constexpr const char* kResult = "winlose";

// The contest's picture on the setup page's strip and the lead-in's banner.
const char* contestLabel(int contest) { return contest == 2 ? "boiling" : "chopping"; }
// Each player's banner on the result.
constexpr const char* kWin = "win";
constexpr const char* kLose = "lose";

// Everything that differs between the two players.
struct Player {
    int number;
    // chopping
    const char* slide;  // a slide_touch_404 / slide_touch2_403
    const char* bait;
    const char* knife;
    const char* countt;
    const char* movee;
    const char* slidee;  // slice callback the screen answers
    const char* goNext;  // point callback the screen answers
    bool knifeAbove;     // the knife follows x above (player 1) or below (player 2) the edge
    double knifeEdge;
    double knifeShift;
    KeyPair sliceKeys;  // the alternating slicing keys: a turn is a whole stroke
    // boiling
    const char* oven;  // a tab_oven2player_391 / tab_oven2player2_392
    const char* count;
    const char* plus;
    int heatKey;  // held to heat
};

// Each player's slicing keys: every turn of the pair is a whole stroke.
constexpr KeyPair kSliceKeys1{kKeyW, kKeyX, 1, "slicekeys"};
constexpr KeyPair kSliceKeys2{kKeyI, kKeyM, 1, "slicekeys2"};

constexpr Player kPlayers[2] = {
    {1, "slide", "bait", "knife", "countt", "movee", "slidee", "goNext1", true, 1085, 0, kSliceKeys1, "oven", "count1",
     "plus", kKeyS},
    {2, "slide2", "bait2", "knife2", "countt2", "movee2", "slidee2", "goNext12", false, 1075, -900, kSliceKeys2,
     "oven2", "count2", "plus2", kKeyK},
};

// The setup page's buttons and their handlers (all on release).
struct SetupButton {
    const char* button;
    const char* handler;
};
constexpr SetupButton kSetupButtons[] = {{"btstart", "startgame"}, {"btnext1", "nextt1"}, {"btprev1", "prevv1"},
                                         {"btnext2", "nextt2"},    {"btprev2", "prevv2"}, {"btback", "bck"}};
constexpr SetupButton kResultButtons[] = {{"btback1", "bck1"}, {"btback2", "bck2"}};

class VsMode : public Clip {
public:
    VsMode() {
        field("iconvar", &iconvar);
        field("numvar", &numvar);
        field("num", &num);
        field("num2", &num2);
        field("winner", &winner);
        field("TwX", &TwX);
        field("tmpkey", &latches[0][0]);
        field("tmpkey2", &latches[0][1]);
        field("tmpkeyp2", &latches[1][0]);
        field("tmpkey2p2", &latches[1][1]);
        for (int i = 0; i < 2; ++i) {
            const Player& p = kPlayers[i];
            method(p.slidee, [this, &p] { slidee(p); });
            method(p.goNext, [this, &p] { scoreSlices(p); });
            method(p.plus, [this, &p] { scoreDwell(p); });
        }
        script(1, [this] { setup(); });
        script(kLeadIn, [this] { showContest(); });
        script(kLeadInEnd, [this] { dispatch(); });
        script(kChopping, [this] { chop(); });
        script(kBoiling, [this] { boil(); });
        script(kResult, [this] { result(); });
    }

    int iconvar = 1;  // 1 chopping, 2 boiling
    int numvar = kTargetStart;
    int num = 0, num2 = 0;
    int winner = 0;
    int TwX = 0;                           // counts the strip's slides; a new one replaces the running one
    int latches[2][2] = {{0, 0}, {0, 0}};  // each player's key alternation

private:
    int& points(const Player& p) { return p.number == 1 ? num : num2; }

    // ------------------------------------------------------------ setup page

    void install(const SetupButton& b, std::function<void()> fn) {
        page_.on(child(b.button), Ev::Release, b.handler, [fn](const Event&) { fn(); });
        game().button(child(b.button));
    }
    void setShown(const char* id, bool shown) {
        if (DisplayObject* c = child(id)) c->visible = shown;
    }
    void showTarget() {
        if (auto* t = as<TextField>(child("txt"))) t->text = std::to_string(numvar);
    }

    void setup() {
        game().playBG("Class1021");
        numvar = kTargetStart;
        iconvar = 1;
        stop();
        install(kSetupButtons[0], [this] { startgame(); });
        install(kSetupButtons[1], [this] { nextt1(); });
        if (Clip* strip = childClip("iconvs")) strip->gotoAndStop(contestLabel(iconvar));
        setShown("btprev1", false);
        setShown("btnext1", true);
        install(kSetupButtons[2], [this] { prevv1(); });
        showTarget();
        install(kSetupButtons[3], [this] { nextt2(); });
        install(kSetupButtons[4], [this] { prevv2(); });
        install(kSetupButtons[5], [this] { bck(); });
    }

    void slideStrip(int contest, double to) {
        iconvar = contest;
        Clip* strip = childClip("iconvs");
        if (!strip) return;
        strip->gotoAndStop(contestLabel(contest));
        ++TwX;
        stage().tween(strip, TweenProp::X, kStripFrom, to, kSlideFrames);
        setShown("btprev1", contest == 2);
        setShown("btnext1", contest == 1);
    }
    void nextt1() { slideStrip(2, kStripAfterNext); }
    void prevv1() { slideStrip(1, kStripAfterPrev); }
    void nextt2() {
        if (numvar < kTargetHigh) ++numvar;
        showTarget();
    }
    void prevv2() {
        if (numvar > kTargetLow) --numvar;
        showTarget();
    }
    void bck() {
        page_.clear();
        game().callMC("menu");
    }
    void startgame() {
        page_.clear();
        gotoAndPlay(kLeadIn);
    }

    // The lead-in names the contest the players are about to race in.
    void showContest() {
        if (Clip* lead = childClip("leadin"))
            if (Clip* banner = lead->childClip("contest")) banner->gotoAndStop(contestLabel(iconvar));
    }

    // The lead-in's last frame sends the screen to the chosen contest.
    void dispatch() {
        stop();
        num = num2 = winner = 0;
        gotoAndStop(iconvar == 2 ? kBoiling : kChopping);
    }

    // ------------------------------------------------------------ chopping

    SlideControl* slideOf(const Player& p) const { return dynamic_cast<SlideControl*>(child(p.slide)); }

    void chop() {
        stop();
        stage().setTouchMode(TouchMode::TouchPoint);
        game().charSelect = 1;
        game().def = kSliceBase;
        for (const Player& p : kPlayers) {
            contest_.on(child(p.slide), Ev::TouchOver, p.movee, [this, &p](const Event& e) { movee(p, e); });
            if (Clip* bait = childClip(p.bait)) bait->gotoAndStop(1);
            if (DisplayObject* knife = child(p.knife)) knifeRest[p.number - 1] = knife->y;
            latches[p.number - 1][0] = latches[p.number - 1][1] = 0;
            contest_.onKeyDown(p.sliceKeys.handler, [this, &p](int code) {
                int* l = latches[p.number - 1];
                if (p.sliceKeys.press(l[0], l[1], code)) sliceByKeys(p);
            });
        }
    }

    // The knife follows a touch point onto its player's control, reading the
    // point's x in the coordinates of the innermost object it moved onto.
    void movee(const Player& p, const Event& e) {
        DisplayObject* knife = child(p.knife);
        if (!knife || !e.target) return;
        const double at = e.target->globalToLocal(e.stage).x;
        if (p.knifeAbove ? at > p.knifeEdge : at < p.knifeEdge) knife->x = at + p.knifeShift;
    }

    // A counted key alternation is a whole stroke over the guide lines, so
    // the control reports the slice exactly as for a finger.
    void sliceByKeys(const Player& p) {
        SlideControl* ctl = slideOf(p);
        if (!ctl) return;
        auto keep = shared_from_this();
        ctl->passGesture();
    }

    void slidee(const Player& p) {
        SlideControl* ctl = slideOf(p);
        if (!ctl) return;
        ctl->counter += 1;
        const double factor = game().roundSlide.empty() ? 1 : game().roundSlide.front();
        if (Clip* bait = childClip(p.bait)) bait->gotoAndStop(static_cast<int>(std::floor(ctl->counter / factor)));
        if (DisplayObject* knife = child(p.knife)) {
            const double rest = knifeRest[p.number - 1];
            stage().tween(knife, TweenProp::Y, rest + kKnifeDip, rest, kSlideFrames);
        }
    }

    void scoreSlices(const Player& p) {
        int& n = points(p);
        ++n;
        if (Clip* c = childClip(p.countt)) c->gotoAndStop(n + 1);
        if (n != numvar) return;  // slices on: the control counts from 0 again
        endContest();
        win(p);
    }

    // ------------------------------------------------------------ boiling

    HeatControl* ovenOf(const Player& p) const { return dynamic_cast<HeatControl*>(child(p.oven)); }

    void boil() {
        stop();
        num = num2 = 0;
        if (Clip* c = childClip("count1")) c->gotoAndStop(1);
        // The two heat controls start themselves in touch-point mode; a held
        // key stands in for a finger on that player's flame.
        contest_.onKeyDown("heatkeys", [this](int code) { heatKey(code, true); });
        contest_.onKeyUp("heatkeysup", [this](int code) { heatKey(code, false); });
    }

    void heatKey(int code, bool down) {
        for (const Player& p : kPlayers)
            if (code == p.heatKey)
                if (HeatControl* oven = ovenOf(p)) oven->press(down);
    }

    void scoreDwell(const Player& p) {
        HeatControl* oven = ovenOf(p);
        if (!oven || !oven->takePoint()) return;
        int& n = points(p);
        ++n;
        if (Clip* c = childClip(p.count)) c->gotoAndStop(n + 1);
        if (n != numvar) return;
        endContest();
        win(p);
    }

    // ------------------------------------------------------------ the contest's end

    // Both players' controls are detached, with the screen's own handlers
    // of the contest (the knife followers, the keys): the other player's
    // later input, or a dwell still running, scores nothing after the win.
    void endContest() {
        contest_.clear();
        for (const Player& q : kPlayers)
            for (const char* control : {q.slide, q.oven})
                if (auto* c = dynamic_cast<GestureControl*>(child(control))) c->detach();
    }

    // ------------------------------------------------------------ result

    void win(const Player& p) {
        winner = p.number;
        gotoAndStop(kResult);
    }

    void result() {
        stop();
        Clip* one = childClip("winloseMC1");
        Clip* two = childClip("winloseMC2");
        if (one) one->gotoAndStop(winner == 2 ? kLose : kWin);
        if (two) two->gotoAndStop(winner == 2 ? kWin : kLose);
        // The running tally of this sitting, kept until the players leave versus.
        if (winner == 1) ++game().vsWins1;
        if (winner == 2) ++game().vsWins2;
        showTally();
        winner = 0;
        for (const SetupButton& b : kResultButtons) install(b, [this] { newGame(); });
    }

    // Each player's wins in their own banner.
    void showTally() {
        const int wins[2] = {game().vsWins1, game().vsWins2};
        for (int p = 0; p < 2; ++p) {
            auto t = std::make_shared<TextField>();
            t->name = p == 0 ? "tally1" : "tally2";
            t->font = "main";
            t->size = 30;
            t->color = Color{255, 253, 246, 255};
            t->align = Align::Right;
            t->w = 220;
            t->h = 44;
            t->x = kTallyRightX[p] - t->w;
            t->y = kTallyY;
            t->text = "Wins " + std::to_string(wins[p]);
            addChild(t);
        }
    }

    void newGame() {
        page_.clear();
        game().callMC("vsMode");
    }

    double knifeRest[2] = {0, 0};
    Registrations page_{*this};     // the setup page's or the result's buttons
    Registrations contest_{*this};  // the contest's knife followers and keys
};

}  // namespace

void registerVersus(ClassRegistry& reg) {
    ClassInfo info{"vsMode", [] { return std::make_shared<VsMode>(); }, {}, {}};
    info.labels = {kLeadIn, kLeadInEnd, kChopping, kBoiling, kResult};
    // The pictures it sends to a contest's or a player's label.
    for (int contest : {1, 2}) {
        info.children.push_back({.path = "iconvs", .label = contestLabel(contest)});
        info.children.push_back({.path = "leadin.contest", .label = contestLabel(contest), .frameLabel = kLeadIn});
    }
    for (const char* banner : {"winloseMC1", "winloseMC2"})
        for (const char* label : {kWin, kLose})
            info.children.push_back({.path = banner, .label = label, .frameLabel = kResult});
    reg.add(std::move(info));
    reg.leadsTo("vsMode", {"menu", "vsMode"});
}

}  // namespace gk
