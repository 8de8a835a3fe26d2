#pragma once
// A player who cooks a whole dish by touch with human hands, reading what
// the screen shows: what moves (the live controls), the hints' arrows and
// hands, the counters. They react a quarter of a second after a step
// appears, swipe three times a second, stir two circles a second, drag at
// about a thousand pixels a second, and hold the heat by HeatFinger.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dishes/dish_frame.hpp"
#include "human_hands.hpp"

namespace gk::test {

class HumanCook {
public:
    explicit HumanCook(uint32_t seed) : seed_(seed), rnd_(seed) {}

    // Plays until the dish shows its result frame or `maxFrames` pass; the
    // frames it took, or -1.
    int play(Game& g, int maxFrames) {
        auto* dish = dynamic_cast<dish::DishScreen*>(g.screen());
        if (!dish) return -1;
        const int result = dish->info.resultFrame();
        for (int n = 0; n < maxFrames; ++n) {
            if (g.screen() != dish) return -1;
            if (dish->currentFrame() == result) {
                g.run(lift());
                return n;
            }
            if (dish->currentFrame() != frame_) {  // a new step: look, then act
                frame_ = dish->currentFrame();
                g.run(lift());
                plan_.clear();
                heat_.reset();
                wait_ = reactionFrames();
            }
            if (wait_ > 0) {
                --wait_;
                g.run("frames 1\n");
                continue;
            }
            if (plan_.empty() && !heat_) plan(g, *dish);
            std::string lines;
            if (heat_) {
                lines = heat_->play(*dish);
            } else if (!plan_.empty()) {
                lines = plan_.front();
                plan_.erase(plan_.begin());
            }
            g.run(lines + "frames 1\n");
        }
        return -1;
    }

private:
    int reactionFrames() {
        std::normal_distribution<double> r(250, 20);
        return static_cast<int>(std::lround(std::clamp(r(rnd_), 210.0, 290.0) / (1000.0 / kFrameRate)));
    }

    static std::string at(Vec2 p) { return formatNumber(std::round(p.x)) + " " + formatNumber(std::round(p.y)); }
    static Vec2 middle(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

    std::string down(Vec2 p) {
        fingerDown_ = true;
        last_ = p;
        return "touch begin 1 " + at(p) + "\n";
    }
    std::string moveTo(Vec2 p) {
        last_ = p;
        return "touch move 1 " + at(p) + "\n";
    }
    std::string lift() {
        if (!fingerDown_) return "";
        fingerDown_ = false;
        return "touch end 1 " + at(last_) + "\n";
    }

    // What is live on the screen now: the owners and names of the per-frame updates.
    static std::vector<std::string> liveFrameHandlers(Game& g) {
        std::vector<std::string> out;
        std::istringstream in(g.run("print handlers list\n"));
        for (std::string l; std::getline(in, l);)
            if (l.rfind("handler frame ", 0) == 0) out.push_back(l.substr(14));
        return out;
    }
    static bool live(const std::vector<std::string>& handlers, const std::string& owner, const std::string& name) {
        for (const std::string& h : handlers)
            if (h.find("'" + owner + "'") != std::string::npos && h.size() >= name.size() &&
                h.compare(h.size() - name.size(), name.size(), name) == 0)
                return true;
        return false;
    }

    // A visible hint of the dish (`m1`, `m22` ...).
    static std::vector<Clip*> hints(Clip& dish) {
        std::vector<Clip*> out;
        for (auto& c : dish.children()) {
            auto* clip = dynamic_cast<Clip*>(c.get());
            const std::string& n = c->name;
            if (clip && c->visible && n.size() >= 2 && n[0] == 'm' && std::isdigit(static_cast<unsigned char>(n[1])))
                out.push_back(clip);
        }
        return out;
    }
    // The hint's hand where its stroke ends (its frame a few before the last).
    static std::optional<Vec2> handAtTheEnd(Clip& hint) {
        const int was = hint.currentFrame();
        hint.gotoAndStop(std::max(1, hint.totalFrames() - 6));
        std::optional<Vec2> out;
        for (auto& c : hint.children())
            if (auto* p = dynamic_cast<Picture*>(c.get()); p && p->path.find("hint_hand") != std::string::npos)
                out = middle(p->boundsIn(nullptr));
        hint.gotoAndStop(was);
        return out;
    }

    void plan(Game& g, dish::DishScreen& d) {
        const auto handlers = liveFrameHandlers(g);
        for (auto& c : d.children()) {
            if (!c->visible) continue;
            if (auto* heat = dynamic_cast<HeatControl*>(c.get());
                heat && live(handlers, c->name, heat->member.update)) {
                heat_ = std::make_unique<HeatFinger>(seed_ + static_cast<uint32_t>(frame_), c->name, 1);
                return;
            }
            if (auto* s = dynamic_cast<SlideControl*>(c.get()); s && live(handlers, c->name, s->member.check))
                return slice(*s);
            if (auto* s = dynamic_cast<StirControl*>(c.get()); s && live(handlers, c->name, s->member.check))
                return stir(d, *s);
        }
        for (Clip* h : hints(d)) {
            if (DisplayObject* arrow = h->child("arrow")) return pour(*arrow);
        }
        for (Clip* h : hints(d))
            if (drag(d, *h)) return;
        plan_.push_back("");  // nothing to do: an animation runs
    }

    // One stroke over the three lines, 5 frames; the finger lifts and comes back.
    void slice(SlideControl& s) {
        const Vec2 a = middle(s.child(s.member.lines[0])->boundsIn(nullptr));
        const Vec2 b = middle(s.child(s.member.lines[2])->boundsIn(nullptr));
        const Vec2 from{a.x + (a.x - b.x) * 0.4, a.y + (a.y - b.y) * 0.4},
            to{b.x + (b.x - a.x) * 0.4, b.y + (b.y - a.y) * 0.4};
        plan_.push_back(down(from));
        for (int i = 1; i <= 5; ++i)
            plan_.push_back(moveTo({from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5}));
        plan_.push_back(lift());
        for (int i = 0; i < 3; ++i) plan_.push_back("");
    }

    // A circle through the middles of the four lines, 15 frames; then, once
    // the counter shows the count made, the finger lifts.
    void stir(dish::DishScreen& d, StirControl& s) {
        Vec2 c{0, 0};
        std::vector<Vec2> mids;
        for (int i = 1; i <= 4; ++i) {
            mids.push_back(middle(s.child("line" + std::to_string(i))->boundsIn(nullptr)));
            c.x += mids.back().x / 4;
            c.y += mids.back().y / 4;
        }
        const double r = std::hypot(mids[0].x - c.x, mids[0].y - c.y);
        const double start = std::atan2(mids[0].x - c.x, c.y - mids[0].y);  // clockwise from 12 o'clock
        if (s.counter >= requiredCircles(s.base) || countMade(d)) {
            plan_.push_back(lift());
            for (int i = 0; i < 10; ++i) plan_.push_back("");
            return;
        }
        for (int i = 0; i <= 15; ++i) {
            const double a = start - 0.3 + 2 * 3.14159265358979 * i / 15;
            const Vec2 p{c.x + r * std::sin(a), c.y - r * std::cos(a)};
            plan_.push_back(i == 0 && !fingerDown_ ? down(p) : moveTo(p));
        }
    }
    static bool countMade(dish::DishScreen& d) {
        auto* t = dynamic_cast<TextField*>(d.find("tally.count"));
        if (!t) return false;
        const size_t slash = t->text.find(" / ");
        return slash != std::string::npos && std::stod(t->text) >= std::stod(t->text.substr(slash + 3));
    }

    // Along the pour arrow from its tail to its tip, 12 frames, then held.
    void pour(DisplayObject& arrow) {
        const Rect r = arrow.boundsIn(nullptr);
        const double y = r.y + r.h / 2;
        plan_.push_back(down({r.x + r.w, y}));
        for (int i = 1; i <= 12; ++i) plan_.push_back(moveTo({r.x + r.w - (r.w - 6) * i / 12, y}));
        for (int i = 0; i < 20; ++i) plan_.push_back("");
    }

    // The ingredient the hint stands on, dragged to where its hand ends.
    bool drag(dish::DishScreen& d, Clip& hint) {
        const auto to = handAtTheEnd(hint);
        if (!to) return false;
        DisplayObject* best = nullptr;
        double bestD = 1e9;
        const Vec2 origin = hint.localToGlobal({0, 0});
        for (auto& c : d.children()) {
            if (!c->visible || !c->listensFor(Ev::Press) || c->name.rfind("bt", 0) == 0) continue;
            const Vec2 m = middle(c->boundsIn(nullptr));
            const double dist = std::hypot(m.x - origin.x, m.y - origin.y);
            if (dist < bestD) {
                bestD = dist;
                best = c.get();
            }
        }
        if (!best) return false;
        const Vec2 from = middle(best->boundsIn(nullptr));
        // Where the hint points: the named thing its stroke runs onto (the
        // pot, the bowl), nearest the hand's end; else the hand's end.
        Vec2 aim = *to;
        double nearest = 1e9;
        for (auto& c : d.children()) {
            const std::string& n = c->name;
            if (!c->visible || c.get() == best || n.empty() || n == "tally" || n == "tu" || n.rfind("bt", 0) == 0 ||
                n.rfind("aa", 0) == 0 || n.rfind("bb", 0) == 0 || c->listensFor(Ev::Press) ||
                (n[0] == 'm' && n.size() > 1 && std::isdigit(static_cast<unsigned char>(n[1]))))
                continue;
            const Rect r = c->boundsIn(nullptr);
            if (r.w > 600 || r.h > 400) continue;  // the room, not a pot
            for (double k = 0.5; k <= 2.5; k += 0.05) {
                const Vec2 p{from.x + (to->x - from.x) * k, from.y + (to->y - from.y) * k};
                if (p.x < r.x || p.x > r.x + r.w || p.y < r.y || p.y > r.y + r.h) continue;
                const Vec2 m = middle(r);
                const double dist = std::hypot(m.x - to->x, m.y - to->y);
                if (dist < nearest) {
                    nearest = dist;
                    aim = m;
                }
                break;
            }
        }
        const int steps = std::max(4, static_cast<int>(std::hypot(aim.x - from.x, aim.y - from.y) / 33));
        plan_.push_back(down(from));
        for (int i = 1; i <= steps; ++i)
            plan_.push_back(moveTo({from.x + (aim.x - from.x) * i / steps, from.y + (aim.y - from.y) * i / steps}));
        for (int i = 0; i < 4; ++i) plan_.push_back("");
        plan_.push_back(lift());
        for (int i = 0; i < 8; ++i) plan_.push_back("");
        return true;
    }

    uint32_t seed_;
    std::mt19937 rnd_;
    int frame_ = 0;
    int wait_ = 0;
    bool fingerDown_ = false;
    Vec2 last_{0, 0};
    std::vector<std::string> plan_;
    std::unique_ptr<HeatFinger> heat_;
};

}  // namespace gk::test
