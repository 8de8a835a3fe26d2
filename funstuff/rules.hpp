#pragma once
// The rules of fun stuff, apart from the screen: the forms and their
// families, what each slot offers and what each preparation does, the deal,
// and how a finished plate is scored.
#include <array>
#include <functional>
#include <string>

namespace gk::fun {

constexpr int kClockStart = 180;      // clock ticks at the start
constexpr double kClockTickMs = 800;  // one tick
constexpr double kPlateShiftX = 268;  // the player's plate lies this far right of the model's spots
constexpr std::array<int, 5> kZones{25, 50, 75, 100, 125};  // AArea1..AArea5, half-widths
constexpr double kWrongItemCost = 1.5;
constexpr double kFullQuality = 5;

// The finished forms the second part of the dish is dealt from, in deal order.
constexpr std::array<int, 12> kCanEat{2, 3, 5, 7, 12, 13, 22, 23, 33, 34, 42, 43};
// Every form that has a picture (and an item class "fun" + form).
constexpr std::array<int, 27> kForms{1,  2,  3,  4,  5,  6,  7,   11,  12,  13,  21,  22,  23, 31,
                                     32, 33, 34, 41, 42, 43, 201, 202, 203, 204, 301, 302, 303};

// The family's first (raw or base) form.
int baseForm(int form);
std::string itemClass(int form);  // "fun13"

// Option pictures: 1 is take, 2 to 6 the five preparations; 0 a hidden button.
constexpr int kTake = 1;
constexpr int kHidden = 0;
// What op1, op2 and op3 of a slot show for the form in it, set when it opens.
std::array<int, 3> optionsFor(int form);
// The form a preparation picture turns a form into; the same form when it has no row for it.
int prepare(int picture, int form);

// The dealt model dish: the three parts and where each lies on the model plate.
struct Deal {
    int tmp1 = 0, tmp2 = 0, tmp3 = 0;
    std::array<double, 3> x{}, y{};
};
// Draws in the game's order: the second part, the first, the third, then x
// and y of each part in turn. `randomm(a, b)` is a whole number from a to b.
Deal deal(const std::function<int(int, int)>& randomm);

// Placement score 5 (inside the smallest zone) to 0 (outside all five) of a
// drop that lies dx, dy from its model spot; the zone bounds are strict.
// `zones`: the half-widths, smallest first.
int placementScore(double dx, double dy, const std::array<int, 5>& zones = kZones);
int speedScore(int timefun);
int speedPercent(int timefun);                // floor(timefun / 180 x 100)
int looksScore(int sc1, int sc2, int sc3);    // the mean, nearest whole number, halves up
int looksPercent(int sc1, int sc2, int sc3);  // the whole part of the mean, x 20
// A score 0 to 5 as a vertex of the result graph: nearest, halves up.
int vertexIndex(double score);
// The clock: minutes, a colon, two-digit seconds ("3:00", "0:59").
std::string clockText(int count);

}  // namespace gk::fun
