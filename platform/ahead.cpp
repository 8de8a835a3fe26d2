#include "ahead.hpp"

#include <algorithm>

namespace gk {

namespace {
constexpr int kDepth = 16;               // symbols inside symbols, at most
constexpr int kPlayingFramesAhead = 30;  // a second of a playing clip
constexpr int kStoppedFramesAhead = 3;   // a clip code moves on a frame at a time
constexpr int kIdlesPerList = 30;        // a new list about every second, for the clips that play on
constexpr auto kRemakeAfter = std::chrono::seconds(30);

void walk(const AssetLibrary& lib, const Symbol& sym, int frame, const Matrix& at, double scale, bool keyHints,
          AheadList& out, int depth) {
    for (const Item& it : sym.items) {
        if (!it.activeOn(frame)) continue;
        const Props p = it.propsAt(frame);
        if (p.alpha <= 0) continue;
        const Matrix m = at * Matrix::fromProps(p.x, p.y, p.sx, p.sy, p.rot);
        switch (it.kind) {
            case ItemKind::Picture: {
                if (it.w <= 0 || it.h <= 0) break;
                const SvgInfo* svg = lib.svg(it.ref);
                const Picture pic(it.ref, it.w, it.h, svg ? *svg : SvgInfo{});
                // A keyed item whose scale changes from the frame before is drawn from a scale step.
                const Props before = it.propsAt(frame - 1);
                const bool moving = !it.track.empty() && frame > it.from && (before.sx != p.sx || before.sy != p.sy);
                addPictureJobs(pic, m, scale, out.pictures, moving);
                break;
            }
            case ItemKind::Text: {
                if (it.value.empty()) break;
                TextField t;
                t.text = it.value;
                t.font = it.font;
                t.size = it.size;
                t.color = it.color;
                t.align = it.align;
                t.w = it.w;
                t.h = it.h;
                LabelJob j = labelOf(t, m, scale);
                if (std::none_of(out.labels.begin(), out.labels.end(),
                                 [&](const LabelJob& k) { return k.key == j.key; }))
                    out.labels.push_back(std::move(j));
                break;
            }
            case ItemKind::Symbol: {
                const Symbol* child = lib.symbol(it.ref);
                if (child && depth < kDepth && (keyHints || !child->keyHint))
                    walk(lib, *child, 1, m, scale, keyHints, out, depth + 1);
                break;
            }
            default:
                break;
        }
    }
}

// The matrix an object is drawn through (the stage's corner in the drawing
// area first); false when it or a parent is hidden.
bool drawnThrough(const DisplayObject& o, const Matrix& origin, Matrix& out) {
    std::vector<const DisplayObject*> chain;
    for (const DisplayObject* p = &o; p; p = p->parent()) chain.push_back(p);
    out = origin;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!(*it)->visible || (*it)->alpha <= 0) return false;
        out = out * (*it)->drawMatrix();
    }
    return true;
}

// The next frames of the clips under `o` (not `o` itself).
void walkLive(const AssetLibrary& lib, DisplayObject& o, const Matrix& m, double scale, bool keyHints, AheadList& out) {
    for (auto& c : o.children()) {
        if (!c->visible || c->alpha <= 0 || (c->keyHint && !keyHints)) continue;
        const Matrix cm = m * c->drawMatrix();
        if (c->kind() == Kind::Clip) {
            auto& clip = static_cast<Clip&>(*c);
            const int total = clip.totalFrames();
            if (clip.symbol() && total > 1) {
                const int ahead = std::min(total - 1, clip.isPlaying() ? kPlayingFramesAhead : kStoppedFramesAhead);
                for (int i = 1; i <= ahead; ++i) {
                    int f = clip.currentFrame() + i;
                    if (f > total) {
                        if (!clip.isPlaying()) break;
                        f -= total;
                    }
                    walk(lib, *clip.symbol(), f, cm, scale, keyHints, out, 0);
                }
            }
        }
        walkLive(lib, *c, cm, scale, keyHints, out);
    }
}
}  // namespace

void addTimeline(const AssetLibrary& lib, const Symbol& sym, int frame, const Matrix& at, double outputScale,
                 bool keyHints, AheadList& out) {
    walk(lib, sym, frame, at, outputScale, keyHints, out, 0);
}

AheadList comingFrom(const AssetLibrary& lib, Clip& screen, const std::vector<std::string>& next,
                     const Renderer& renderer) {
    AheadList out;
    const double scale = renderer.outputScale();
    const bool keyHints = renderer.keyHintsShown();
    // Everything shown, the screen and what stands over it (the pointer's
    // ring): the clips' next frames, the screen's (a dish's next steps) among them.
    DisplayObject* root = &screen;
    while (root->parent()) root = root->parent();
    walkLive(lib, *root, renderer.stageOrigin(), scale, keyHints, out);
    Matrix holder = renderer.stageOrigin();
    if (screen.parent() && !drawnThrough(*screen.parent(), renderer.stageOrigin(), holder)) return out;
    for (const std::string& name : next)
        if (const Symbol* sym = lib.symbol(name)) walk(lib, *sym, 1, holder, scale, keyHints, out, 0);
    return out;
}

void MakingAhead::idle(Renderer& renderer, Clip* screen, std::chrono::steady_clock::time_point deadline, bool gesture) {
    using namespace std::chrono;
    const double margin = gesture ? 3.0 : 1.5;
    auto left = [&] { return static_cast<double>(duration_cast<nanoseconds>(deadline - steady_clock::now()).count()); };
    // Lean to the slower: a cost seen higher counts at once, a lower one a fifth.
    auto follow = [](double& cost, double seen) { cost = seen > cost ? seen : cost * 0.8 + seen * 0.2; };
    ++idles_;
    const bool changed = !screen || screen_.lock().get() != screen || screen->currentFrame() != screenFrame_ ||
                         renderer.outputScale() != scale_;
    if (!screen) {
        screen_.reset();
        return;
    }
    if (changed || idles_ >= kIdlesPerList) {
        if (listNs_ * margin > left()) return;
        const auto t0 = steady_clock::now();
        const ClassInfo* info = reg_.find(screen->className());
        AheadList list = comingFrom(lib_, *screen, info ? info->leadsTo : std::vector<std::string>{}, renderer);
        std::vector<RasterJob> pictures;
        for (auto& j : list.pictures)
            if (!renderer.pictures().made(j.path, j.pw, j.ph)) pictures.push_back(std::move(j));
        renderer.pictures().makeAhead(std::move(pictures));
        labels_.clear();
        // A label made ahead and let go of since is not made again soon: nothing is made over and over.
        const auto now = steady_clock::now();
        for (auto it = labelsMade_.begin(); it != labelsMade_.end();)
            it = now - it->second > kRemakeAfter ? labelsMade_.erase(it) : std::next(it);
        for (auto& j : list.labels)
            if (!renderer.hasLabel(j.key) && !labelsMade_.count(j.key)) labels_.push_back(std::move(j));
        nextLabel_ = 0;
        screen_ = screen->shared_from_this();
        screenFrame_ = screen->currentFrame();
        scale_ = renderer.outputScale();
        idles_ = 0;
        ++lists_;
        follow(listNs_, static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - t0).count()));
    }
    // The labels first: each is small, and a screen can show dozens.
    while (nextLabel_ < labels_.size()) {
        if (labelNs_ * margin > left()) return;
        const auto t0 = steady_clock::now();
        LabelJob& j = labels_[nextLabel_++];
        const bool kept = renderer.hasLabel(j.key) || renderer.makeLabelAhead(j);
        labelsMade_[j.key] = steady_clock::now();
        j.surface.reset();
        follow(labelNs_, static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - t0).count()));
        if (!kept) nextLabel_ = labels_.size();  // no room: the rest waits for the next list
    }
    renderer.pictures().aheadIdle(deadline, margin);
}

}  // namespace gk
