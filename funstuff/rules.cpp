#include "funstuff/rules.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace gk::fun {

int baseForm(int form) { return form / 10 * 10 + 1; }

std::string itemClass(int form) { return "fun" + std::to_string(form); }

std::array<int, 3> optionsFor(int form) {
    switch (form) {
        case 1:
            return {kTake, 2, 3};
        case 2:
            return {kTake, 6, kHidden};
        case 4:
            return {kTake, 4, 5};
        case 6:
            return {kTake, 5, kHidden};
        case 11:
            return {kTake, 2, 5};
        case 21:
            return {2, kTake, 5};  // the take option stands in the middle
        case 31:
            return {kTake, 2, 3};
        case 32:
            return {kTake, 2, kHidden};
        case 41:
            return {kTake, 2, 5};
        default:
            return {kHidden, kTake, kHidden};  // finished forms and the ready parts
    }
}

int prepare(int picture, int form) {
    struct Row {
        int picture, from, to;
    };
    static constexpr Row kRows[] = {
        {2, 1, 2}, {2, 11, 13}, {2, 21, 23}, {2, 31, 34}, {2, 32, 33}, {2, 41, 43},  // slice
        {3, 1, 4}, {3, 31, 32},                                                      // peel
        {4, 4, 6},                                                                   // pound
        {5, 4, 5}, {5, 6, 7},   {5, 11, 12}, {5, 21, 22}, {5, 41, 42},               // grill
        {6, 2, 3},                                                                   // fry
    };
    for (const Row& r : kRows)
        if (r.picture == picture && r.from == form) return r.to;
    return form;
}

Deal deal(const std::function<int(int, int)>& randomm) {
    Deal d;
    d.tmp2 = kCanEat[static_cast<size_t>(std::clamp(randomm(0, 11), 0, 11))];
    d.tmp1 = randomm(201, 204);
    d.tmp3 = randomm(301, 303);
    for (size_t i = 0; i < 3; ++i) {
        d.x[i] = randomm(250, 450);
        d.y[i] = randomm(250, 450);
    }
    return d;
}

int placementScore(double dx, double dy, const std::array<int, 5>& zones) {
    int score = 5;
    for (int half : zones) {
        if (std::abs(dx) < half && std::abs(dy) < half) return score;
        --score;
    }
    return 0;
}

int speedScore(int timefun) {
    if (timefun >= 150) return 5;
    if (timefun >= 120) return 4;
    if (timefun >= 60) return 3;
    if (timefun >= 20) return 2;
    if (timefun >= 1) return 1;
    return 0;
}

// Whole-number arithmetic, so that 36 ticks read 20 and not 19.
int speedPercent(int timefun) { return timefun * 100 / kClockStart; }

int looksScore(int sc1, int sc2, int sc3) { return (2 * (sc1 + sc2 + sc3) + 3) / 6; }

int looksPercent(int sc1, int sc2, int sc3) { return (sc1 + sc2 + sc3) / 3 * 20; }

int vertexIndex(double score) { return std::clamp(static_cast<int>(std::floor(score + 0.5)), 0, 5); }

std::string clockText(int count) {
    const int minutes = count / 60, seconds = count % 60;
    return std::to_string(minutes) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

}  // namespace gk::fun
