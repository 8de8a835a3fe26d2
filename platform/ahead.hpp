#pragma once
// Making ahead: the pictures and labels of what a player can reach next,
// made in the waits between frames so the frame that first shows them finds
// them ready. What comes next is read from the timelines: the screen's next
// frames (a dish's next steps), the other frames of the clips it shows (a
// step's animation, a progress picture), and the first frame of each screen
// its class says it opens (ClassInfo::leadsTo).
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render.hpp"
#include "stage.hpp"

namespace gk {

// What is to be drawn, most wanted first.
struct AheadList {
    std::vector<RasterJob> pictures;
    std::vector<LabelJob> labels;
};

// The pictures and labels a symbol shows on one of its frames, drawn through
// `at` at an output scale (the symbols it places at their first frames);
// added to `out` where not there yet.
void addTimeline(const AssetLibrary& lib, const Symbol& sym, int frame, const Matrix& at, double outputScale,
                 bool keyHints, AheadList& out);

// What comes next from a screen shown through the renderer: the next
// frames of every clip shown (a second of a playing clip, the next few of a
// stopped one: a dish's next steps, a progress picture), then the first
// frame of each screen named in `next`, in the screen holder's place.
AheadList comingFrom(const AssetLibrary& lib, Clip& screen, const std::vector<std::string>& next,
                     const Renderer& renderer);

class MakingAhead {
public:
    MakingAhead(const AssetLibrary& lib, const ClassRegistry& reg) : lib_(lib), reg_(reg) {}

    // Work between frames until `deadline`: a new list when the screen or
    // its frame changed (or a second went by), then its labels, one at a
    // time, and its pictures (picture_ahead.cpp). `gesture`: the player is
    // mid-gesture, so each step must fit with a wider margin.
    void idle(Renderer& renderer, Clip* screen, std::chrono::steady_clock::time_point deadline, bool gesture);

    // Lists made so far, and labels made ahead (for tests and the frame log).
    int lists() const { return lists_; }

private:
    const AssetLibrary& lib_;
    const ClassRegistry& reg_;
    std::weak_ptr<DisplayObject> screen_;
    int screenFrame_ = 0;
    int idles_ = 0;  // waits since the last list
    double scale_ = 0;
    int lists_ = 0;
    std::vector<LabelJob> labels_;
    std::map<std::string, std::chrono::steady_clock::time_point> labelsMade_;  // when each was made ahead
    size_t nextLabel_ = 0;
    // Measured costs, leaning to the slower: a list, a label.
    double listNs_ = 2e6, labelNs_ = 1e6;
};

}  // namespace gk
