#pragma once
#include "controls/gesture.hpp"

namespace gk {

class ControlsLab : public Clip {
public:
    ControlsLab();

    // Base counts the lab gives its steps.
    static constexpr double kSlideBase = 6;
    static constexpr double kStirBase = 4;
    // After a heating step the lab waits this long, then brings a fresh heat control.
    static constexpr double kHeatAgainMs = 1500;

    int slices = 0;      // slices accepted (slidee)
    int slideSteps = 0;  // step callbacks of the slicing control (goNext)
    int circles = 0;     // circles reported (cc)
    int stirSteps = 0;   // stirring steps ended (goNext2)
    int heatSteps = 0;   // heating steps ended (rm)

private:
    void setup();
    void heatDone();
    void startStirring();
    void show();
    std::string heatWords(HeatControl& h) const;
    void backdo();
    int again = 0;  // the timer that brings a fresh heat control
    Registrations regs_{*this};
};

}  // namespace gk
