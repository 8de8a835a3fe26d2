#include "script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>

#include "files.hpp"
#include "render.hpp"

namespace gk {

void SessionRecorder::catchUp(const Stage& stage) {
    int64_t now = stage.frameCount();
    if (now > written_) out_ << "frames " << (now - written_) << "\n";
    written_ = now;
}

void SessionRecorder::started(const Stage& stage, uint64_t seed, const std::string& screen) {
    out_ << "# Gesture Kitchen session, replay with: gesture-kitchen --headless --script FILE\n";
    out_ << "seed " << seed << "\n" << (screen.empty() ? "start" : "start " + screen) << "\n";
    written_ = stage.frameCount();
}

void SessionRecorder::line(const Stage& stage, const std::string& text) {
    catchUp(stage);
    out_ << text << "\n";
}

void SessionRecorder::finish(const Stage& stage) {
    catchUp(stage);
    out_ << "print screen\n";
    out_.flush();
}

std::string stateLine(const Stage& stage, Clip* root, Clip* screen) {
    std::string out = "frame " + std::to_string(stage.frameCount()) + " time " + formatNumber(stage.timeMs());
    out += screen ? " screen " + screen->className() + " " + std::to_string(screen->currentFrame()) : " screen none";
    auto fields = [&](const char* who, Clip* o) {
        if (!o) return;
        for (auto& [name, ref] : o->fields()) out += std::string(" ") + who + "." + name + "=" + formatField(ref);
    };
    fields("root", root);
    fields("screen", screen);
    return out;
}

namespace {
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// A number's word without the plus sign it may carry ("+5" is 5, for whole
// numbers too); a sign after it ("+-5") is no number.
std::string_view unsigned_(const std::string& s) {
    std::string_view v(s);
    if (v.size() > 1 && v[0] == '+' && v[1] != '-' && v[1] != '+') v.remove_prefix(1);
    return v;
}

bool num(const std::string& s, double& out) { return parseNumber(unsigned_(s), out) && std::isfinite(out); }

bool integer(const std::string& s, long long& out) {
    const std::string_view v = unsigned_(s);
    auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    return r.ec == std::errc() && r.ptr == v.data() + v.size();
}

// The bounds of the script's numbers (docs/scripts.md): past them a line is
// refused, never silently cut or wrapped.
constexpr double kMaxCoord = 1e6;            // stage pixels, either way
constexpr double kMaxWaitMs = 86'400'000;    // a day of game time
constexpr long long kMaxFrames = 2'592'000;  // a day of frames
constexpr long long kMaxKey = 65'535;
constexpr long long kMaxTouchId = 1'000'000;
constexpr double kMaxTilt = 1000;  // g

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A word of a line as an error message may show it: printable, and short.
std::string shown(const std::string& w) {
    std::string out;
    for (unsigned char ch : w) {
        if (out.size() >= 40) {
            out += "...";
            break;
        }
        if (ch >= 32 && ch < 127) {
            out += static_cast<char>(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        }
    }
    return out;
}

std::string boundsText(const Rect& r) {
    return formatNumber(r.x) + " " + formatNumber(r.y) + " " + formatNumber(r.w) + " " + formatNumber(r.h);
}
}  // namespace

ScriptRunner::ScriptRunner(const AssetLibrary& lib, const ClassRegistry& reg, GameHooks hooks, std::ostream& out,
                           uint64_t seed)
    : lib_(lib), reg_(reg), hooks_(std::move(hooks)), out_(out), seed_(seed) {
    ownStage_ = std::make_unique<Stage>(lib_, reg, sound_, seed);
    stage_ = ownStage_.get();
}

ScriptRunner::ScriptRunner(Stage& stage, std::shared_ptr<Clip> root, GameHooks hooks, std::ostream& out)
    : lib_(stage.assets()),
      reg_(stage.classes()),
      hooks_(std::move(hooks)),
      out_(out),
      stage_(&stage),
      paced_(true),
      root_(std::move(root)) {
    target_ = stage.clock();
}

ScriptRunner::~ScriptRunner() {
    root_.reset();
    ownStage_.reset();
}

void ScriptRunner::traceTo(std::ostream* out) {
    trace_ = out;
    watchTrace();
}

void ScriptRunner::watchTrace() {
    if (!trace_) return;
    stage_->onTicked([this] { *trace_ << stateLine(*stage_, root_.get(), screen()) << "\n"; });
}

bool ScriptRunner::waiting() const { return paced_ && stage_->clock() + kClockPerFrame <= target_; }

Clip* ScriptRunner::screen() { return root_ && hooks_.screen ? hooks_.screen(*root_) : nullptr; }

int ScriptRunner::run(std::istream& in) {
    std::string text;
    int lineNo = 0;
    for (;;) {
        const LineRead got = readLine(*in.rdbuf(), kMaxScriptLine, text);
        if (got == LineRead::End) break;
        ++lineNo;
        if (got == LineRead::TooLong) {
            out_.flush();
            std::cerr << "script line " << lineNo << ": longer than " << kMaxScriptLine << " characters\n";
            return 2;
        }
        // A byte order mark, as some editors save a UTF-8 text, is no part of the first line.
        if (lineNo == 1 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        std::string error;
        if (!line(text, error)) {
            out_.flush();
            std::cerr << "script line " << lineNo << ": " << error << "\n";
            return 2;
        }
        out_.flush();
    }
    return 0;
}

bool ScriptRunner::line(const std::string& text, std::string& error) {
    std::string t = text;
    if (auto hash = t.find('#'); hash != std::string::npos) t = t.substr(0, hash);
    auto w = words(t);
    if (w.empty()) return true;
    static const char* inputs[] = {"move",  "moveto", "down",  "up",   "click", "key",        "keydown",
                                   "keyup", "swipe",  "touch", "tilt", "set",   "background", "foreground"};
    bool input = std::find(std::begin(inputs), std::end(inputs), w[0]) != std::end(inputs);
    if (paced_ && (w[0] == "start" || w[0] == "seed" || w[0] == "shot" || (w[0] == "print" && !answersPrints)))
        return true;
    bool ok = command(w, error);
    if (ok && input && onInput) onInput(t);
    return ok;
}

void ScriptRunner::advanceTo(int64_t clockTarget) {
    if (stage_->away()) return;  // away, no game time passes
    target_ = clockTarget;
    if (paced_) return;  // the window's loop runs the frames
    while (stage_->clock() + kClockPerFrame <= target_) stage_->tick();
}

bool ScriptRunner::command(const std::vector<std::string>& w, std::string& error) {
    const std::string& c = w[0];
    auto need = [&](size_t n, const char* usage) {
        if (w.size() != n) {
            error = std::string("usage: ") + usage;
            return false;
        }
        return true;
    };
    auto started = [&] {
        if (!root_) error = "'" + c + "' before 'start'";
        return root_ != nullptr;
    };
    double a = 0, b = 0;
    long long n = 0;

    if (c == "seed") {
        if (!need(2, "seed N") || !integer(w[1], n))
            return error.empty() ? (error = "seed needs a whole number", false) : false;
        seed_ = static_cast<uint64_t>(n);
        stage_->seed(seed_);
        return true;
    }
    if (c == "start") {
        if (w.size() > 2) return need(2, "start [CLASS]");
        // A misspelt screen stops the script (the game itself, asked for an
        // unknown class at run time, goes on as it always has).
        if (w.size() == 2 && !reg_.find(w[1]) && !lib_.symbol(w[1])) {
            error = "no screen class '" + shown(w[1]) + "'";
            return false;
        }

        if (root_) {
            // Starting again starts a fresh game, as if the program were started anew.
            root_.reset();
            ownStage_.reset();
            ownStage_ = std::make_unique<Stage>(lib_, reg_, sound_, seed_);
            stage_ = ownStage_.get();
            watchTrace();
        }
        root_ = hooks_.start(*stage_);
        if (!root_) {
            error = "the game root could not be made";
            return false;
        }
        // Fields set before the start apply once the root has its defaults.
        for (auto& [field, value] : pendingRoot_) {
            auto f = root_->findField(field);
            if (!f || !setField(*f, value)) {
                error = "'set root " + field + " " + value + "': " + (f ? "value does not fit" : "unknown field");
                return false;
            }
        }
        pendingRoot_.clear();
        if (w.size() == 2) hooks_.open(*root_, w[1]);
        stage_->tick();  // the first frame: the opened screen sets itself up
        target_ = stage_->clock();
        return true;
    }
    if (c == "set") {
        if (w.size() < 4) return need(4, "set root FIELD VALUE | set field FIELD VALUE | set child PATH FIELD VALUE");
        if (!root_ && w[1] == "root") {
            std::string value;
            for (size_t i = 3; i < w.size(); ++i) value += (i > 3 ? " " : "") + w[i];
            pendingRoot_.emplace_back(w[2], value);
            return true;
        }
        if (!started()) return false;
        DisplayObject* obj = nullptr;
        size_t fi = 2;
        if (w[1] == "root")
            obj = root_.get();
        else if (w[1] == "field")
            obj = screen();
        else if (w[1] == "child" && w.size() >= 5) {
            obj = screen() ? screen()->find(w[2]) : nullptr;
            fi = 3;
            if (!obj) {
                error = "no child '" + shown(w[2]) + "'";
                return false;
            }
        } else {
            error = "set what? (root, field, child)";
            return false;
        }
        if (!obj) {
            error = "no screen is shown";
            return false;
        }
        std::string value;
        for (size_t i = fi + 1; i < w.size(); ++i) value += (i > fi + 1 ? " " : "") + w[i];
        auto f = obj->findField(w[fi]);
        if (!f) {
            error = "unknown field '" + shown(w[fi]) + "'";
            return false;
        }
        if (!setField(*f, value)) {
            error = "'" + shown(value) + "' does not fit field '" + w[fi] + "'";
            return false;
        }
        return true;
    }
    if (c == "frames") {
        if (!need(2, "frames N") || !integer(w[1], n) || n < 0 || n > kMaxFrames)
            return error.empty() ? (error = "frames needs a whole number from 0 to 2592000", false) : false;
        if (!started()) return false;
        if (paced_) {
            target_ = stage_->clock() + n * kClockPerFrame;
            return true;
        }
        for (long long i = 0; i < n && !stage_->away(); ++i) stage_->tick();
        target_ = stage_->clock();
        return true;
    }
    if (c == "wait") {
        if (!need(2, "wait MS") || !num(w[1], a) || !within(a, 0, kMaxWaitMs))
            return error.empty() ? (error = "wait needs milliseconds from 0 to 86400000", false) : false;
        if (!started()) return false;
        advanceTo(target_ + std::llround(a * kClockPerMs));
        return true;
    }
    // Two numbers within the stage's bounds, into a and b (move, swipe).
    auto coordinates = [&](const char* usage) {
        if (need(3, usage) && num(w[1], a) && num(w[2], b) && within(a, -kMaxCoord, kMaxCoord) &&
            within(b, -kMaxCoord, kMaxCoord))
            return true;
        if (error.empty()) error = c + " needs two numbers from -1000000 to 1000000";
        return false;
    };
    if (c == "move") {
        if (!coordinates("move X Y") || !started()) return false;
        stage_->pointerMove(a, b);
        return true;
    }
    if (c == "moveto") {
        if (!need(2, "moveto PATH") || !started()) return false;
        DisplayObject* o = screen() ? screen()->find(w[1]) : nullptr;
        if (!o) {
            error = "no child '" + shown(w[1]) + "'";
            return false;
        }
        Rect r = o->boundsIn(nullptr);
        stage_->pointerMove(r.x + r.w / 2, r.y + r.h / 2);
        return true;
    }
    if (c == "down" || c == "up" || c == "click") {
        if (!need(1, c.c_str()) || !started()) return false;
        if (c != "up") stage_->pointerDown();
        if (c != "down") stage_->pointerUp();
        return true;
    }
    if (c == "key" || c == "keydown" || c == "keyup") {
        if (!need(2, (c + " CODE").c_str()) || !integer(w[1], n) || n < 0 || n > kMaxKey)
            return error.empty() ? (error = "a key code is a whole number from 0 to 65535", false) : false;
        if (!started()) return false;
        if (c != "keyup") stage_->keyDown(static_cast<int>(n));
        if (c != "keydown") stage_->keyUp(static_cast<int>(n));
        return true;
    }
    if (c == "swipe") {
        if (!coordinates("swipe DX DY") || !started()) return false;
        stage_->swipe((a > 0) - (a < 0), (b > 0) - (b < 0));
        return true;
    }
    if (c == "touch") {
        if (!need(5, "touch begin|move|end ID X Y") || !integer(w[2], n) || !num(w[3], a) || !num(w[4], b) || n < 0 ||
            n > kMaxTouchId || !within(a, -kMaxCoord, kMaxCoord) || !within(b, -kMaxCoord, kMaxCoord))
            return error.empty()
                       ? (error = "touch needs an id from 0 to 1000000 and two numbers from -1000000 to 1000000", false)
                       : false;
        if (!started()) return false;
        int id = static_cast<int>(n);
        if (w[1] == "begin")
            stage_->touchBegin(id, a, b);
        else if (w[1] == "move")
            stage_->touchMove(id, a, b);
        else if (w[1] == "end")
            stage_->touchEnd(id, a, b);
        else {
            error = "touch begin, move or end, not '" + shown(w[1]) + "'";
            return false;
        }
        return true;
    }
    if (c == "tilt") {
        if (!need(3, "tilt AX AY") || !num(w[1], a) || !num(w[2], b) || !within(a, -kMaxTilt, kMaxTilt) ||
            !within(b, -kMaxTilt, kMaxTilt))
            return error.empty() ? (error = "tilt needs two numbers from -1000 to 1000", false) : false;
        stage_->setTilt(a, b);
        return true;
    }
    if (c == "background" || c == "foreground") {
        if (!need(1, c.c_str()) || !started()) return false;
        stage_->setAway(c == "background");
        return true;
    }
    if (c == "shot") {
        if (!need(2, "shot FILE.png") || !started()) return false;
        std::string err = saveScreenshot(stage_->root(), lib_, w[1]);
        if (!err.empty()) {
            error = err;
            return false;
        }
        return true;
    }
    if (c == "print") return print(w, error);
    error = "unknown command '" + shown(c) + "'";
    return false;
}

bool ScriptRunner::print(const std::vector<std::string>& w, std::string& error) {
    if (w.size() < 2) {
        error = "print what?";
        return false;
    }
    const std::string& what = w[1];
    for (const char* one : {"sounds", "feedback", "tilt", "pointer", "time", "screen", "touches", "accelerometer"})
        if (what == one && w.size() != 2) {
            error = "usage: print " + what;
            return false;
        }
    if (what == "handlers" && (w.size() > 3 || (w.size() == 3 && w[2] != "list"))) {
        error = "usage: print handlers [list]";
        return false;
    }
    if (what == "sounds") {
        for (; soundsPrinted_ < sound_.log.size(); ++soundsPrinted_)
            out_ << "sound " << sound_.log[soundsPrinted_].role << " " << sound_.log[soundsPrinted_].name << "\n";
        return true;
    }
    if (what == "feedback") {
        for (; feedbackPrinted_ < sound_.feedback.size(); ++feedbackPrinted_)
            out_ << "feedback " << sound_.feedback[feedbackPrinted_].name << "\n";
        return true;
    }
    if (what == "handlers") {
        if (w.size() == 3 && w[2] == "list") {
            for (auto& l : stage_->describeHandlers()) out_ << "handler " << l << "\n";
            return true;
        }
        out_ << "handlers frame=" << stage_->frameHandlerCount() << " timers=" << stage_->timerCount()
             << " keys=" << stage_->keyHandlerCount() << "\n";
        return true;
    }
    if (what == "tilt") {
        out_ << "tilt listeners=" << stage_->tiltCount() << "\n";
        return true;
    }
    if (what == "pointer") {
        out_ << "pointer " << formatNumber(stage_->pointer().x) << " " << formatNumber(stage_->pointer().y) << "\n";
        return true;
    }
    if (what == "accelerometer") {
        out_ << "accelerometer " << formatNumber(stage_->tilt().x) << " " << formatNumber(stage_->tilt().y) << "\n";
        return true;
    }
    if (what == "touches") {
        auto points = stage_->touchPoints();
        out_ << "touches " << points.size() << "\n";
        for (auto& [id, at] : points)
            out_ << "touch " << id << " " << formatNumber(at.x) << " " << formatNumber(at.y) << "\n";
        return true;
    }
    if (what == "time") {
        out_ << "time " << formatNumber(stage_->timeMs()) << " frame " << stage_->frameCount() << "\n";
        return true;
    }
    if (what == "screen") {
        Clip* s = screen();
        if (!s)
            out_ << "screen none\n";
        else
            out_ << "screen " << s->className() << " " << s->currentFrame() << "\n";
        return true;
    }
    if (what == "root" || what == "field") {
        if (w.size() != 3) {
            error = "usage: print " + what + " FIELD";
            return false;
        }
        if (!root_) {
            error = "'print' before 'start'";
            return false;
        }
        DisplayObject* obj = what == "root" ? static_cast<DisplayObject*>(root_.get()) : screen();
        if (!obj) {
            error = "no screen is shown";
            return false;
        }
        auto f = obj->findField(w[2]);
        if (!f) {
            error = "unknown field '" + shown(w[2]) + "'";
            return false;
        }
        out_ << what << "." << w[2] << " " << formatField(*f) << "\n";
        return true;
    }
    if (what == "child") {
        if (w.size() != 4) {
            error = "usage: print child PATH PROP";
            return false;
        }
        if (!root_) {
            error = "'print' before 'start'";
            return false;
        }
        DisplayObject* o = screen() ? screen()->find(w[2]) : nullptr;
        if (!o) {
            error = "no child '" + shown(w[2]) + "'";
            return false;
        }
        const std::string& p = w[3];
        std::string v;
        if (auto f = o->findField(p))
            v = formatField(*f);
        else if (p == "frame" || p == "totalFrames") {
            auto* clip = as<Clip>(o);
            if (!clip) {
                error = "'" + w[2] + "' is not a clip";
                return false;
            }
            v = std::to_string(p == "frame" ? clip->currentFrame() : clip->totalFrames());
        } else if (p == "visible")
            v = o->visible ? "true" : "false";
        else if (p == "x")
            v = formatNumber(o->x);
        else if (p == "y")
            v = formatNumber(o->y);
        else if (p == "scaleX")
            v = formatNumber(o->scaleX);
        else if (p == "scaleY")
            v = formatNumber(o->scaleY);
        else if (p == "rotation")
            v = formatNumber(o->rotation);
        else if (p == "alpha")
            v = formatNumber(o->alpha);
        else if (p == "width")
            v = formatNumber(o->width());
        else if (p == "height")
            v = formatNumber(o->height());
        else if (p == "bounds")
            v = boundsText(o->boundsIn(nullptr));
        else if (p == "playing") {
            auto* clip = as<Clip>(o);
            v = clip && clip->isPlaying() ? "true" : "false";
        } else if (p == "text") {
            auto* t = as<TextField>(o);
            if (!t) {
                error = "'" + w[2] + "' is not a text field";
                return false;
            }
            v = t->text;
        } else {
            error = "unknown property or field '" + shown(p) + "' of '" + w[2] + "'";
            return false;
        }
        out_ << w[2] << "." << p << " " << v << "\n";
        return true;
    }
    if (hooks_.print && root_) {
        error.clear();
        if (hooks_.print(*root_, w, out_, error)) return error.empty();
    }
    error = "print what? '" + shown(what) + "'";
    return false;
}

}  // namespace gk
