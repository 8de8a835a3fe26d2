#include "monkey.hpp"

#include <sstream>

namespace gk {

namespace {
// The keys the game answers, and a few it never hears of.
// The menu keys (Tab, Shift, the arrows) come as often as the gestures' keys,
// so the highlight is walked over every screen too.
constexpr int kKeys[] = {65, 68, 69, 73, 75, 77, 80, 81, 82, 83, 87, 88, 90, 13, 27, 32, 8, 9, 9, 16, 37, 38, 39, 40};

std::string num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

void listening(const DisplayObject& o, std::vector<const DisplayObject*>& out) {
    if (!o.visible) return;
    if (o.listens()) out.push_back(&o);
    for (auto& c : o.children()) listening(*c, out);
}
}  // namespace

Monkey::Monkey(ScriptRunner& runner, uint64_t seed, std::vector<std::string> screens)
    : runner_(runner), seed_(seed), screens_(std::move(screens)), rng_(seed) {}

std::string Monkey::script() const {
    std::string s = "# a random player's run, seed " + std::to_string(seed_) + "\n";
    for (auto& l : lines_) s += l + "\n";
    return s;
}

// A point on something that listens (a button, a line, a card), or anywhere.
std::string Monkey::targetPoint() {
    std::vector<const DisplayObject*> targets;
    listening(runner_.stage().root(), targets);
    if (targets.empty() || whole(0, 9) == 0) return num(real(-40, 1320)) + " " + num(real(-40, 760));
    const DisplayObject* t = targets[static_cast<size_t>(whole(0, static_cast<int>(targets.size()) - 1))];
    Rect r = t->boundsIn(nullptr);
    return num(r.x + r.w * real(0.1, 0.9)) + " " + num(r.y + r.h * real(0.1, 0.9));
}

std::string Monkey::event() {
    const int r = whole(0, 999);
    auto key = [&] { return std::to_string(whole(0, 3) == 0 ? whole(0, 400) : kKeys[whole(0, std::size(kKeys) - 1)]); };
    if (r < 200) return "move " + num(real(-60, 1340)) + " " + num(real(-60, 780));
    if (r < 380) return "move " + targetPoint();
    if (r < 460) return "down";
    if (r < 540) return "up";
    if (r < 580) return "click";
    if (r < 620) {  // a drag
        std::string s = "down";
        for (int i = 0; i < 3; ++i) s += "\nmove " + targetPoint() + "\nframes 1";
        return s + "\nup";
    }
    if (r < 650) return "swipe " + std::to_string(whole(-1, 1)) + " " + std::to_string(whole(-1, 1));
    if (r < 750) {  // a finger
        const int id = whole(0, 9);
        const std::string at = targetPoint();
        if (!fingers_.count(id)) {
            fingers_.insert(id);
            return "touch begin " + std::to_string(id) + " " + at;
        }
        if (whole(0, 2) == 0) {
            fingers_.erase(id);
            return "touch end " + std::to_string(id) + " " + at;
        }
        return "touch move " + std::to_string(id) + " " + at;
    }
    if (r < 850) {
        const int k = whole(0, 2);
        return std::string(k == 0 ? "key " : k == 1 ? "keydown " : "keyup ") + key();
    }
    if (r < 880) return "tilt " + num(real(-2, 2)) + " " + num(real(-2, 2));
    if (r < 965) return "frames " + std::to_string(whole(1, 15));
    if (r < 980) return "wait " + std::to_string(whole(100, 3000));
    if (r < 990) {         // a trip away, where the player's input must reach nothing
        fingers_.clear();  // the fingers down are lifted as the game goes
        std::string s = "background\nframes " + std::to_string(whole(1, 60));
        for (int i = whole(0, 3); i > 0; --i) {
            const int k = whole(0, 3);
            if (k == 0)
                s += "\nmove " + targetPoint() + "\nclick";
            else if (k == 1)
                s += "\nkey " + key();
            else if (k == 2)
                s += "\nswipe " + std::to_string(whole(-1, 1)) + " " + std::to_string(whole(-1, 1));
            else
                s += "\ntouch begin 1 " + targetPoint() + "\ntouch end 1 " + targetPoint();
        }
        return s + "\nforeground";
    }
    if (!screens_.empty()) {
        fingers_.clear();
        return "start " + screens_[static_cast<size_t>(whole(0, static_cast<int>(screens_.size()) - 1))];
    }
    return "frames 1";
}

bool Monkey::run(long long events, const std::function<std::string()>& check, std::string& fault) {
    auto play = [&](const std::string& lines) {
        std::istringstream in(lines);
        for (std::string l; std::getline(in, l);) {
            lines_.push_back(l);
            std::string err;
            if (!runner_.line(l, err)) {
                fault = "the runner refused '" + l + "': " + err;
                return false;
            }
        }
        return true;
    };
    if (lines_.empty() && !play("seed " + std::to_string(seed_) + "\nstart")) return false;
    for (long long i = 0; i < events; ++i) {
        if (!play(event())) return false;
        ++events_;
        fault = check();
        if (!fault.empty()) return false;
    }
    return true;
}

}  // namespace gk
