#include "hit_test.hpp"

#include <algorithm>
#include <cmath>

#include "stage.hpp"

namespace gk {

namespace {
// Pointer paths are sampled at least this often (stage pixels).
constexpr double kPathStep = 2;

DisplayObject* hitRec(const Stage& st, DisplayObject* o, const Matrix& parentWorld, Vec2 p, bool listening) {
    if (!o->visible || !o->mouseEnabled) return nullptr;
    Matrix world = parentWorld * o->localMatrix();
    listening = listening || o->listens();
    const auto& kids = o->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto* h = hitRec(st, it->get(), world, p, listening)) return h;
    if (!listening || st.held(o)) return nullptr;
    Rect b = o->contentBounds();
    if (b.w <= 0 || b.h <= 0) return nullptr;
    return b.contains(world.inverted().apply(p)) ? o : nullptr;
}
}  // namespace

DisplayObject* Stage::hitTest(Vec2 p) const { return hitRec(*this, root_.get(), Matrix{}, p, false); }

int pathSteps(Vec2 from, Vec2 to) {
    const double n = std::ceil(std::hypot(to.x - from.x, to.y - from.y) / kPathStep);
    if (!(n >= 1)) return 1;  // NaN too
    return n > 4096 ? 4096 : static_cast<int>(n);
}

void collectHits(DisplayObject* o, const Matrix& parentWorld, bool listening, std::vector<HitCandidate>& out) {
    if (!o->visible || !o->mouseEnabled) return;
    Matrix world = parentWorld * o->localMatrix();
    listening = listening || o->listens();
    const auto& kids = o->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) collectHits(it->get(), world, listening, out);
    if (!listening) return;
    Rect b = o->contentBounds();
    if (b.w <= 0 || b.h <= 0) return;
    out.push_back({o, world.inverted(), b});
}

void sampleRange(HitCandidate& c, const PathSamples& path) {
    Vec2 a = c.inv.apply(path.from), b = c.inv.apply(path.to);
    double t0 = 0, t1 = 1;
    const double ex = 1e-7 * (c.bounds.w + 1), ey = 1e-7 * (c.bounds.h + 1);
    auto clip = [&](double p, double q) {  // Liang-Barsky: keep p*t <= q
        if (p == 0) return q >= 0;
        double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        return t0 <= t1;
    };
    auto inside = [&](int i) { return c.bounds.contains(c.inv.apply(path.at(i))); };
    bool any = clip(-(b.x - a.x), a.x - (c.bounds.x - ex)) && clip(b.x - a.x, c.bounds.x + c.bounds.w + ex - a.x) &&
               clip(-(b.y - a.y), a.y - (c.bounds.y - ey)) && clip(b.y - a.y, c.bounds.y + c.bounds.h + ey - a.y);
    if (!any) {
        c.first = 1, c.last = 0;
        return;
    }
    int i0 = std::max(1, static_cast<int>(std::floor(t0 * path.steps)) - 1);
    int i1 = std::min(path.steps, static_cast<int>(std::ceil(t1 * path.steps)) + 1);
    while (i0 <= i1 && !inside(i0)) ++i0;
    while (i1 >= i0 && !inside(i1)) --i1;
    c.first = i0, c.last = i1;
}

}  // namespace gk
