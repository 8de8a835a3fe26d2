// controls_lab: a hidden developer screen with one control of each family
// (slicing `slide`, stirring `stirr2`, heat `t`), answering all their
// callbacks like a dish would and showing the live counts. Reached with
// `--lab` or the script line `start controls_lab`; its back button leads to
// the main menu.
#include "controls/lab.hpp"

#include <cmath>

#include "game/game_state.hpp"

namespace gk {

namespace {
std::string num(double v) {
    // Two decimals at most, so fractional counters stay readable.
    double r = std::round(v * 100) / 100;
    return formatNumber(r);
}
}  // namespace

ControlsLab::ControlsLab() {
    field("slices", &slices);
    field("slideSteps", &slideSteps);
    field("circles", &circles);
    field("stirSteps", &stirSteps);
    field("heatSteps", &heatSteps);
    method("slidee", [this] {
        ++slices;
        if (auto* s = dynamic_cast<SlideControl*>(child("slide"))) s->counter += 1;
    });
    method("goNext", [this] { ++slideSteps; });
    method("cc", [this] { ++circles; });
    method("goNext2", [this] {
        ++stirSteps;
        startStirring();  // the lab keeps its pot going
    });
    method("rm", [this] { ++heatSteps; });
    method("backdo", [this] { backdo(); });
    script(1, [this] { setup(); });
    script(2, [this] { heatDone(); });
}

void ControlsLab::startStirring() {
    if (auto* s = dynamic_cast<StirControl*>(child("stirr2"))) s->startCounting(kStirBase);
}

void ControlsLab::setup() {
    stop();
    if (GameState* root = GameState::get()) {
        root->def = kSlideBase;
        if (Clip* cur = root->cur()) cur->visible = false;  // the ladle and the guide lines show the way
    }
    // The ladle follows the pointer; it is moved before the stirring check runs.
    regs_.onFrame("lab_ladle", [this] {
        if (DisplayObject* ladle = child("talil2")) {
            ladle->mouseEnabled = false;
            ladle->x = mouseX();
            ladle->y = mouseY();
        }
    });
    regs_.on(child("btchar"), Ev::Click, "btcharfn", [](const Event&) {
        if (GameState* root = GameState::get()) root->charSelect = root->charSelect % 3 + 1;
    });
    regs_.on(child("btback"), Ev::Release, "btbackfn", [this](const Event&) { backdo(); });
    if (GameState* root = GameState::get()) root->buttons(*this, {"btback", "btchar"});
    startStirring();
    regs_.onFrame("lab_show", [this] { show(); });
}

void ControlsLab::heatDone() {
    stop();
    // A fresh heat control comes back with frame 1.
    regs_.timer(
        "again", kHeatAgainMs,
        [this] {
            regs_.remove("again");
            gotoAndStop(1);
        },
        &again);
}

// Where the heat marker stands, in a player's words: below the band, in it
// (and how far the dwell has come), or above it.
std::string ControlsLab::heatWords(HeatControl& h) const {
    const auto place = h.markerPlace();
    if (!place) return "-";
    if (*place == HeatControl::Place::InBand) {
        const int segments = h.ringSegments();
        return segments ? "in band " + std::to_string((segments - 1) * 100 / kHeatRingSegments) + "%" : "in band";
    }
    return *place == HeatControl::Place::Below ? "too cool" : "too hot";
}

void ControlsLab::show() {
    auto text = [this](const char* id, const std::string& s) {
        if (auto* t = as<TextField>(child(id))) t->text = s;
    };
    GameState* root = GameState::get();
    const int cook = root ? root->charSelect : 1;
    text("txtchar", "Cook " + std::to_string(cook));
    if (auto* s = dynamic_cast<SlideControl*>(child("slide"))) {
        auto need = requiredSlices();
        text("txtslide",
             "Slices " + num(s->counter) + " / " + (need ? num(*need) : "-") + "   Done " + std::to_string(slideSteps));
    }
    if (auto* s = dynamic_cast<StirControl*>(child("stirr2")))
        text("txtstir", "Circles " + num(s->counter) + " / " + num(requiredCircles(s->base)) + "   Next line " +
                            std::to_string(s->state % 4 + 1) + "   Done " + std::to_string(stirSteps));
    if (auto* h = dynamic_cast<HeatControl*>(child("t")))
        text("txtheat", "Heat: " + heatWords(*h) + "   Band " + std::to_string(root ? root->heatBand() : 0) +
                            "   Done " + std::to_string(heatSteps));
    else
        text("txtheat", "Heat done " + std::to_string(heatSteps));
}

// Back to the main menu: everything the lab and its controls registered ends first.
void ControlsLab::backdo() {
    regs_.clear();
    for (const char* control : {"slide", "stirr2", "t"})
        if (auto* c = dynamic_cast<GestureControl*>(child(control))) c->detach();
    if (GameState* root = GameState::get()) {
        if (Clip* cur = root->cur()) cur->visible = true;
        root->callMC("menu");
    }
}

void registerControlsLab(ClassRegistry& reg) { reg.add<ControlsLab>("controls_lab"); }

}  // namespace gk
