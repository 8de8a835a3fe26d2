#pragma once
// What lies under the pointer along a path: the samples a pointer's move is
// played at, and the objects a hit test would find there, flattened so a
// long move can skip the samples where nothing under it changes.
#include <vector>

#include "display.hpp"

namespace gk {

// The samples along a pointer's path, every 2 stage pixels, at most 4096
// (so a fast stroke cannot jump over a thin guide line).
int pathSteps(Vec2 from, Vec2 to);

// The samples of a pointer path, as Stage::samplePointerPath makes them.
struct PathSamples {
    Vec2 from, to;
    int steps;
    Vec2 at(int i) const {
        double t = double(i) / steps;
        return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
    }
};

// What Stage::hitTest tests, flattened in its order: the first candidate
// holding a point is the object hitTest finds there.
struct HitCandidate {
    DisplayObject* obj;
    Matrix inv;
    Rect bounds;
    int first = 1, last = 0;  // the path samples inside it
};
void collectHits(DisplayObject* o, const Matrix& parentWorld, bool listening, std::vector<HitCandidate>& out);

// The samples i (1..steps) inside a candidate: one run along a straight path,
// found by clipping the path to the candidate's box, then settled by the
// exact test hitTest makes at each end of the run.
void sampleRange(HitCandidate& c, const PathSamples& path);

}  // namespace gk
