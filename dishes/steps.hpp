#pragma once
// The shared step mechanics of the dish frame. A dish gives each of them its
// parameters (names of its children and handlers, counts, bounds) and lists
// the resulting steps in its step table, one per step frame.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "controls/gesture.hpp"  // KeyPair: the keyboard path of a gesture step
#include "dishes/dish_frame.hpp"

namespace gk::dish {

// ---------------------------------------------------------------- pieces

// A tool picture (knife, ladle, pestle) placed at the pointer every frame.
struct PointerTool {
    enum Mode {
        Both,            // both coordinates from the pointer
        FixedX,          // x fixed, y from the pointer
        ClampedXFixedY,  // x from the pointer within [lo, hi], y fixed
        BothClampedX,    // both from the pointer, x within [lo, hi]
    };
    const char* tool = nullptr;     // the tool child
    const char* handler = nullptr;  // its per-frame update
    Mode mode = Both;
    double fixed = 0;       // the fixed coordinate
    double lo = 0, hi = 0;  // the x bounds
    bool hideCur = true;
    // A picture clip the tool hides behind: the tool shows only while that
    // clip rests on its frame 1 (the ladle while a stirring picture plays).
    const char* restsWith = nullptr;
    bool showTool = false;  // shown every frame (a tool the frame's art starts hidden)

    // `rest`: where the tool goes when the finger that moved it lifts (a
    // ladle left on a guide line would hold its step open); none: it stays.
    void install(DishScreen& d, std::optional<Vec2> rest = std::nullopt) const;
    void place(DishScreen& d, std::optional<Vec2> rest) const;
};

// A one-shot timer that hides a hint some time after its step starts.
struct HintTimer {
    const char* hint = nullptr;
    double ms = 2000;
    const char* handler = "re";
    const char* field = "ti";  // the dish field holding its handle
    // Stopped by `nn` when time runs out in its step (it still runs its
    // course past the step's own end).
    bool endsAtTimeUp = false;

    void install(DishScreen& d) const;
    void stop(DishScreen& d) const;
};

// The heat hints: the hint's frame and visibility follow the heat marker.
// The heat control is `t`, its marker `tabb`, the hints' update `mm`.
struct HeatHints {
    static constexpr const char* kControl = "t";    // asked where its marker stands
    static constexpr const char* kMarker = "tabb";  // the control's marker, which the asset check looks for
    static constexpr const char* kHandler = "mm";
    static constexpr double kLow = -124.7;          // below: the hint says hold on
    static constexpr double kHigh = -30;            // above: it says let go
    static constexpr const char* kHoldOn = "hold";  // the hint's labels for the two
    static constexpr const char* kLetGo = "letgo";
    const char* hint = "m2";
    const char* companion = "m22";

    void update(DishScreen& d) const;
};

// The progress picture of a gesture step: frame floor(counter / the cook's
// slicing multiplier, or stirring multiplier for a stirring step).
struct SliceProgress {
    const char* picture = nullptr;
    const char* hint = nullptr;  // hidden at the first swipe or alternation
    // The picture's frames for the progress values 1, 2, 3 ... are its labels
    // of this name and the value (`cut1`, `cut2` ...); a value it has no label
    // for leaves it where it is. None: the picture shows the value itself.
    const char* labels = nullptr;
    const char* value = "ss";  // the dish field that holds the value
    bool stirring = false;     // divides by the stirring multiplier

    void show(DishScreen& d, double counter) const;
};

// The counter beside a slicing or stirring control ("2 / 3" over what it
// counts), a child `tally` of the dish that lives as long as its step.
struct Tally {
    static constexpr const char* kTallyName = "tally";
    std::optional<Vec2> at;  // where it stands; none: beside the control

    void show(DishScreen& d, const char* control, double count, double need, const std::string& what) const;

private:
    void place(DishScreen& d, DisplayObject& t, const char* control) const;
};

// How the keys stand in for the swipes of a slicing step.
enum class SliceKeys {
    Alternate,  // each alternation counts and moves the progress picture
    // The first key press hides the tool for good: from then on only the
    // keys count (swipes while the tool is hidden are refused), and the
    // hint goes at the first key of the pair.
    TakeOver,
    TakeOverShowingEveryKey,  // as TakeOver, and every key press shows the progress again
    // Alternations count whole cuts without moving the progress picture
    // (they hide the hint); Z, heard by the same handler, adds a twentieth
    // of a cut and moves it.
    CutAndTap,
};

// Starter animations a step plays when it is done, instead of advancing the
// dish: one of them advances it when it ends. Each plays from its label
// `start`, or from its frame 1 if it has none.
struct ThenPlay {
    std::vector<const char*> clips;

    bool any() const { return !clips.empty(); }
    void play(DishScreen& d) const;
};

// Pieces in a pan that follow the ladle: every frame the first of them (in
// this order) that the ladle touches while it lies in the pan moves to the
// ladle, one piece a frame.
struct LadlePieces {
    std::vector<const char*> pieces;
    const char* pan = "stage_pan";
    const char* handler = nullptr;  // its per-frame update

    void follow(DishScreen& d, const char* ladle) const;
};

// ---------------------------------------------------------------- steps

// A slicing step with a slicing control (`slide_20` and its family).
struct SliceParams {
    const char* control = "slide";
    const char* cls = "slide_20";  // the control's class: its callbacks, check and lines
    double base = 12;              // `def` of the game root for the step
    int rounds = 1;                // full counts the step needs (`num` counts them)
    PointerTool tool;
    std::optional<KeyPair> keys;
    SliceProgress progress;
    SliceKeys keyStyle = SliceKeys::Alternate;
    const char* sound = nullptr;  // effect played on every counted swipe
    Tally tally;
    const char* counts = "slices";  // what the counter calls what it counts
    ThenPlay then;                  // played when done; the dish then waits for them
};
StepPtr slicing(SliceParams p);

// Kneading dough by stirring round it: a round counts twice, and the
// dough's picture follows the count (frame floor(count / the cook's
// stirring multiplier)).
struct Kneading {
    const char* picture = nullptr;
    const char* value = "ss";  // the dish field that holds the picture's frame
};

// A stirring step with a stirring control (`stir` and its family).
struct StirParams {
    const char* control = "stirr";
    const char* cls = "stir";
    double base = 6;   // the control's base count
    PointerTool tool;  // the ladle
    std::optional<KeyPair> keys;
    const char* keyPicture = nullptr;     // played once per alternation
    const char* circlePicture = nullptr;  // played by the per-circle callback
    const char* keyHint = nullptr;        // hidden at each alternation
    bool keysHideTool = false;            // a key press hides the ladle for the rest of the step
    const char* circleHint = nullptr;     // hidden at each circle
    std::optional<Kneading> kneading;
    LadlePieces pieces;
    std::optional<HintTimer> hintTimer;
};
StepPtr stirring(StirParams p);

// Stirring with the big ladle, as the massaman, the sarim and the dumplings
// do: the control `stirr2` (`stir2_194`) and the ladle `talil2`, which follows
// the pointer and hides while the stirring picture plays; A and D stand in,
// each alternation a tenth of a circle that plays the picture.
struct BigLadle {
    double base = 8;                // the control's base count
    const char* handler = nullptr;  // the ladle's per-frame update
    const char* picture = nullptr;  // the stirring picture
    bool circlesPlayIt = false;     // each circle plays the picture too
    const char* keyHint = nullptr;  // hidden at each alternation
    LadlePieces pieces;
    std::optional<HintTimer> hintTimer;
};
StepPtr stirring(BigLadle p);
// Stirring with the small ladle, as the bael drink and the dumplings' sugar
// do: the control `stirr` (`stir`) and the ladle `talil`, which follows the
// pointer and hides while the keyboard stirring picture `tl_keybroad` plays;
// A and D stand in, each alternation playing the picture.
struct SmallLadle {
    double base = 6;                // the control's base count
    const char* handler = nullptr;  // the ladle's per-frame update
    double increment = 0.1;         // a circle's share an alternation counts
    LadlePieces pieces;
    std::optional<HintTimer> hintTimer;
};
StepPtr stirring(SmallLadle p);
// The massaman's stirring, which the sarim's first stirring repeats with a
// base count of its own (and the massaman's ladle update `gmasman`): the
// stirring picture `cir` plays at each alternation and each circle, and the
// hint `m8` goes at the first alternation or 2000 ms into the step (or when
// time runs out).
BigLadle stirringWithCir(double base);

// A heat step with the heat control `tab_oven_38`.
struct HeatParams {
    HeatHints hints;
    bool showCur = false;
};
StepPtr heating(HeatParams p);

// The decoy of an ingredient drop: a wrong ingredient beside the right one.
// Its names follow from its suffix: `ingre_wrong2`, dragged by
// `ingre_wrongDOWNfn2` / `ingre_wrongUPfn2`; its key labels `aa`, `bb` and
// the step's key handler `AB` carry the key labels' suffix (`aa3`, `bb3`, `AB3`).
struct Decoy {
    const char* suffix = "";
    const char* keyLabels = nullptr;   // the key labels' suffix; none: the decoy's
    const char* decoy = nullptr;       // a decoy child named otherwise than `ingre_wrong` + suffix
    const char* hit = "hitingre_ran";  // its hit child
    struct {
        int from = 1, to = 1;
    } pictures;              // randomm range of its picture frame
    int correctKey = kKeyE;  // the other of E and R is the wrong drop
    // A decoy dragged onto the target is also put back at the dish's origin
    // (so its hidden hit area leaves the target), and the wrong-drop clip
    // starts again from its label `start` (else it plays on from where it is).
    bool parkOnWrong = false;
};

// An ingredient dragged onto a target (optionally beside a decoy); Q (or E
// and R beside a decoy) stands in for the drag. Its names follow from the
// ingredient: the hit child `hitsugar`, the starter `sugarmc`, the test
// `dragsugar`, the drag handlers `sugarDOWNfn` / `sugarUPfn` (the drinks':
// `dragDownsugar` / `dragUpsugar`) and the key handler `Q` (beside a decoy
// `AB` and the decoy's key labels' suffix).
struct DropParams {
    enum DragNames {
        ItemFirst,  // sugarDOWNfn, sugarUPfn
        DragFirst,  // dragDownsugar, dragUpsugar
    };
    const char* ingredient = nullptr;
    const char* target = nullptr;
    const char* hint = nullptr;
    std::optional<Decoy> decoy;
    bool showCur = false;
    DragNames dragNames = ItemFirst;
    bool wholeIngredient = false;  // the ingredient itself is tested, not a hit child
    bool hidesTarget = false;      // the drop hides the target too
    // The starter plays from its label `start`, else on from its frame 1.
    bool whileStarterRests = false;  // a dragged drop counts only while the starter shows its frame 1
    // Names the ingredient's pattern does not give.
    const char* hit = nullptr;
    const char* key = nullptr;
    const char* press = nullptr;
    const char* release = nullptr;
};
StepPtr dropping(DropParams p);

// The pointer's x tips a pour clip through its five stages, the clip's
// labels `tip1` to `tip5`.
struct PourParams {
    const char* clip = "pour_takrai";
    std::array<double, 5> bounds{910, 800, 700, 600, 500};  // Z1 > Z2 > Z3 > Z4 > Z5
    const char* hint = nullptr;
    const char* handler = "pour2";
    const char* callback = "fnnext2";  // the pour clip's pour-end callback
};
StepPtr pouring(PourParams p);
// The pour stage (1 to 5) for a pointer x, or none (on a bound, or left of the last zone).
std::optional<int> pourStage(const PourParams& p, double x);

// A frame in which a step animation runs and advances the dish.
StepPtr animation(bool showCur = false);
// A frame that plays a starter animation of its own (from its label `start`,
// else its frame 1) and moves the dish on when the starter calls `callback`
// at its end (the mango's cream).
StepPtr playing(const char* starter, const char* callback);

// A pause: the dish waits, the clock running, and a one-shot timer advances it.
struct PauseParams {
    double ms = 2500;
    const char* handler = "gnn";
    const char* field = "timerrr";  // the dish field holding its handle
};
StepPtr pausing(PauseParams p);

// A step whose frame also starts a sound effect (through `playEF`).
StepPtr withSound(const char* sound, StepPtr step);
// The step, with the dwell cursor shown when it starts.
StepPtr showingCur(StepPtr step);

}  // namespace gk::dish
