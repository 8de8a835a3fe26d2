#pragma once
// A player with human hands: they act on what they saw a reaction time ago
// (250 ms, a little more or less each time, seeded), misjudge positions by
// a few pixels, and never act twice in the same frame.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>

#include "controls/gesture.hpp"
#include "harness.hpp"

namespace gk::test {

class HumanHands {
public:
    explicit HumanHands(uint32_t seed, double reactionMs = 250, double jitterMs = 40, double misjudgePx = 6)
        : rnd_(seed), reaction_(reactionMs), jitter_(jitterMs), misjudge_(misjudgePx) {
        next();
    }

    // What the screen shows this frame: a position, and whether a hint is up.
    struct Sight {
        double at = 0;
        bool hint = false;
    };
    void see(Sight s) {
        seen_.push_back(s);
        if (seen_.size() > 64) seen_.pop_front();
    }
    // What they saw a reaction time ago (the oldest they remember if the
    // step is younger than that).
    Sight saw() const {
        const size_t back = static_cast<size_t>(std::lround(delay_ / (1000.0 / kFrameRate)));
        return seen_[seen_.size() - 1 - std::min(back, seen_.size() - 1)];
    }
    // Where they think a mark is: off by a little, fixed for one decision.
    double judged(double value) const { return value + offset_; }
    // They acted: the next decision comes with its own reaction time and misjudgement.
    void next() {
        std::normal_distribution<double> r(reaction_, jitter_ / 2), o(0, misjudge_ / 2);
        delay_ = std::clamp(r(rnd_), reaction_ - jitter_, reaction_ + jitter_);
        offset_ = std::clamp(o(rnd_), -misjudge_, misjudge_);
    }

private:
    std::mt19937 rnd_;
    double reaction_, jitter_, misjudge_;
    double delay_ = 0, offset_ = 0;
    std::deque<Sight> seen_;
};

// A heat control's marker and band, found on the screen by the control's
// path (a dish's `t`, the versus screen's `oven` and `oven2`).
struct HeatGauge {
    HeatControl* control = nullptr;
    DisplayObject* marker = nullptr;
    DisplayObject* band = nullptr;
    DisplayObject* area = nullptr;

    static HeatGauge on(Clip& screen, const std::string& path) {
        HeatGauge g;
        g.control = dynamic_cast<HeatControl*>(screen.find(path));
        if (!g.control) return g;
        g.marker = g.control->child(g.control->member.marker);
        g.band = g.control->child(g.control->member.band);
        g.area = g.control->child(g.control->member.area);
        return g;
    }
    bool ok() const { return control && marker && band && area; }
    static double middle(const DisplayObject& o) {
        const Rect r = o.boundsIn(nullptr);
        return r.x + r.w / 2;
    }
};

// One finger on a heat gauge, played by human hands: it holds while the
// marker it saw lay below the band's middle and lets go while it lay above;
// a held finger that saw the versus hint to lift lifts (and presses again).
class HeatFinger {
public:
    HeatFinger(uint32_t seed, std::string path, int touchId, double reactionMs = 250)
        : hands_(seed, reactionMs), path_(std::move(path)), id_(touchId) {}

    // Looks and acts for this frame; the script lines of its action (none if
    // it does nothing). With id 0 it uses the pointer, else a touch point.
    std::string play(Clip& screen) {
        HeatGauge g = HeatGauge::on(screen, path_);
        if (!g.ok()) return "";
        DisplayObject* again = g.control->member.again ? g.control->child(g.control->member.again) : nullptr;
        hands_.see({HeatGauge::middle(*g.marker), again && again->visible});
        const auto saw = hands_.saw();
        if (++sinceAct_ < kQuickest) return "";
        if (holding_ && saw.hint) return act(g, false);
        const bool want = saw.at < hands_.judged(HeatGauge::middle(*g.band));
        if (want == holding_) return "";
        return act(g, want);
    }
    // The finger lifts (the step is over).
    std::string lift() {
        if (!holding_) return "";
        holding_ = false;
        return id_ ? "touch end " + std::to_string(id_) + " " + at_ + "\n" : "up\n";
    }

private:
    std::string act(const HeatGauge& g, bool hold) {
        holding_ = hold;
        sinceAct_ = 0;
        hands_.next();
        const Rect r = g.area->boundsIn(nullptr);
        at_ = formatNumber(r.x + r.w / 2) + " " + formatNumber(r.y + r.h / 2);
        if (!id_) return (hold ? "move " + at_ + "\ndown\n" : "up\n");
        return std::string("touch ") + (hold ? "begin " : "end ") + std::to_string(id_) + " " + at_ + "\n";
    }

    HumanHands hands_;
    std::string path_;
    int id_;
    static constexpr int kQuickest = 3;  // frames between two actions of one finger (a tap takes 100 ms)
    bool holding_ = false;
    int sinceAct_ = kQuickest;
    std::string at_;
};

}  // namespace gk::test
