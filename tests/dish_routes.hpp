#pragma once
// The ways into a dish's later steps that more than one test file plays: the
// dish's own tests and the table of time-up on every dish both start from
// them. Each gets there by the quickest input its steps take (keys, or a
// control's counter set past its count) and waits out the animations between.
#include <string>

#include "dish_play.hpp"
#include "harness.hpp"

namespace gk::test {

inline std::string key(int code) { return "key " + std::to_string(code) + "\n"; }

namespace baitoey {

// Frame 1 done at once: three full counts on the control.
inline const char* const kSliced =
    "set child slide chround 99\nframes 1\nset child slide chround 99\nframes 1\nset child slide chround 99\nframes "
    "1\n";
// The heat step held in its band with S alone.
inline std::string heatByKey() {
    return "keydown 83\nframes 60\n" + repeat("keyup 83\nframes 1\nkeydown 83\nframes 1\n", 20) + "keyup 83\n";
}

}  // namespace baitoey

namespace mamuang {

// Salt (111 frames) and sugar (145) by keys, the pour by the pointer, the
// cream (55 frames), the first slicing by its counter: up to a frame.
inline std::string upTo(int cook, int frame) {
    std::string s = startDish("game_mamuang", cook);
    if (frame >= 2) s += key(kKeyE) + "frames 112\n";
    if (frame >= 3) s += key(kKeyQ) + "frames 146\nmove 1000 300\nframes 1\n";
    if (frame >= 5) s += "move 300 300\nframes 1\nframes 56\n";
    if (frame >= 6) s += "set child slide chround 99\nframes 2\n";
    return s;
}

}  // namespace mamuang

namespace masman {

// The heat step played by its hints `m3`, with the S key or the touch area.
inline bool heatByItsHints(Game& g, bool byKey) { return heatByHints(g, byKey, 600, "t", "m3") > 0; }

// The opening animation runs 91 frames.
inline const char* const kOpening = "frames 92\n";
// A starter animation runs to its action frame (the longest, the sugar's, is 145).
inline const char* const kStarter = "frames 146\n";

// The dish up to frame 4 (the heat step) by keys; and on to a later frame.
inline std::string toHeat(int cook) {
    return startDish("game_masman", cook) + kOpening + key(kKeyE) + kStarter + key(kKeyR) + kStarter;
}
inline std::string afterHeat() {
    // ... frame 9's animation runs 127 frames; 90 of them are left here.
    return "frames 1\n" + key(kKeyQ) + kStarter + key(kKeyE) + kStarter + key(kKeyE) + kStarter + key(kKeyE) + kStarter;
}
// From the heat step on to frame 10 (the pause, which waits 2500 ms) or 11
// (the stirring step): frame 9 runs its animation first.
inline void afterHeatTo(Game& g, int cook, int frame) {
    g.run(toHeat(cook));
    ASSERT_EQ(g.ask("print screen"), "screen game_masman 4");
    ASSERT_TRUE(heatByItsHints(g, true));
    g.run(afterHeat());
    ASSERT_TRUE(untilFrame(g, frame));
}
inline void toStirring(Game& g, int cook) { afterHeatTo(g, cook, 11); }

}  // namespace masman

namespace kanomtom {

// The dish opened for a cook, the pointer away from every step.
inline std::string startAs(int cook) { return startDish("game_kanomtom", cook, "move 20 700\n"); }

// Key alternations each stirring step needs, per cook: 0.1 for bases 7 and 10, 0.25 for 15.
constexpr int kFirst[] = {30, 70, 100}, kSecond[] = {50, 100, 150}, kThird[] = {28, 60, 88};

// Keys alone from the start up to frame n, for a cook (frames between
// steps wait out the animations).
inline void keysTo(Game& g, int cook, int n) {
    const size_t c = static_cast<size_t>(cook - 1);
    const std::pair<std::string, int> legs[] = {
        {"", 2},          {"key 87\nkey 88\n", 3},
        {"key 82\n", 4},  {alternate(kKeyA, kKeyD, kFirst[c]), 6},
        {"key 81\n", 7},  {alternate(kKeyA, kKeyD, kSecond[c]), 10},
        {"key 81\n", 11}, {alternate(kKeyA, kKeyD, kThird[c]), 13},
    };
    for (const auto& [keys, frame] : legs) {
        g.run(keys);
        ASSERT_TRUE(untilFrame(g, frame)) << "keys to frame " << frame << " for cook " << cook;
        if (frame == n) return;
    }
}

}  // namespace kanomtom

namespace sarim {

// The dish opened for a cook and its jug poured (the pointer tips it over and
// then goes away from every step).
inline std::string startAs(int cook) {
    return startDish("game_sarim", cook, "move 950 300\n") + "move 550 300\nframes 1\nmove 20 700\nframes 1\n";
}
// From the poured jug to the first stirring step (frame 5), Q for the flour.
inline const char* const kToFirstStir = "frames 10\nframes 70\nkey 81\nframes 100\n";
// Keys alone from frame 5 to the cut (frame 8), for a cook.
inline std::string stirByKeys(int cook) {
    const int first[] = {40, 80, 120}, second[] = {20, 40, 60};
    return alternate(kKeyA, kKeyD, first[cook - 1]) + "frames 50\n" + alternate(kKeyA, kKeyD, second[cook - 1]);
}

}  // namespace sarim

namespace somtum {

// The cutting step of this frame done at once: its control's counter well
// past the count, and a key press, after which the step checks its count.
inline std::string cut(const char* control, const char* counter) {
    return std::string("set child ") + control + " " + counter + " 99\nkey 90\nframes 1\n";
}
// The correct key of each drop frame.
inline const std::pair<int, int> kDropKeys[] = {{3, kKeyR}, {4, kKeyR}, {6, kKeyE}, {7, kKeyR}, {8, kKeyR}, {9, kKeyE}};
// From the start to frame `to` by the quickest way each step allows.
inline std::string upTo(int to) {
    std::string s;
    for (int f = 1; f < to; ++f) {
        if (f == 1)
            s += cut("slide2", "chround2");
        else if (f == 2)
            s += cut("slide", "chround");
        else if (f == 5)
            s += cut("slide3", "chround3");
        else
            for (auto [frame, k] : kDropKeys)
                if (frame == f) s += "key " + std::to_string(k) + "\nframes 110\n";
    }
    return s;
}

}  // namespace somtum

namespace tomyum {

// One stroke down across the mushrooms' lines at the knife.
inline const char* const kSwipe = "move 616 280\nframes 1\nmove 616 500\nframes 1\n";

struct Drop {
    int frame;
    const char* item;
    const char* decoy;
    int key;  // the ingredient's key; the other of E and R is the decoy's
    const char* starter;
};
inline const Drop kDrops[] = {
    {2, "kha", "ingre_wrong", kKeyR, "khamc"},          {3, "takrai", "ingre_wrong2", kKeyR, "takraimc"},
    {4, "shrimp", "ingre_wrongm", kKeyR, "shrimpmc"},   {5, "hedd", "ingre_wrong3", kKeyE, "heddmc"},
    {6, "prikpow", "ingre_wrong4", kKeyR, "prikpowmc"}, {7, "lemon", "ingre_wrong5", kKeyR, "lemonmc"},
    {8, "nampla", "ingre_wrong6", kKeyR, "namplamc"},   {9, "prik", "ingre_wrong7", kKeyE, "prikmc"}};

// From the start to frame `to`: the slicing by its counter, each drop by its key.
inline std::string upTo(int to) {
    std::string s = to > 1 ? "set child slide chround 99\nframes 1\n" : "";
    for (const Drop& d : kDrops)
        if (d.frame < to) s += "key " + std::to_string(d.key) + "\nframes 100\n";
    return s;
}

}  // namespace tomyum

}  // namespace gk::test
