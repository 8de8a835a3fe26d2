#pragma once
// Where the 1280×720 stage lies in a window of any shape, and how a pointer's
// position becomes a stage point: one mapping for mouse and touch alike.
#include <SDL_events.h>
#include <SDL_render.h>

#include "geom.hpp"

namespace gk {

// The window's drawing area in stage pixels, and where the stage lies in it.
// The area has the window's shape: the stage fits in it whole and centred, and
// what lies around the stage (the edge, on any screen not 16:9) is drawn too, so
// no bars show. SDL scales the area to the window (its logical size) and already
// reports the mouse in the area's pixels and a finger as fractions of the area.
struct StageView {
    int areaW = 1280, areaH = 720;  // the drawing area, in stage px
    double left = 0, top = 0;       // the stage's top-left corner in the area

    // A point of the area as a stage point, held inside the stage.
    Vec2 toStage(double ax, double ay) const;
};

// The drawing area for an output of this many pixels.
StageView stageViewFor(int outputW, int outputH);

// Sets the renderer's drawing area for its window's present size and says
// where the stage lies in it (call again when the window changes size).
StageView fitStage(SDL_Renderer* r);

// The stage point of a mouse or finger event that came through SDL's event
// queue while `v` was the renderer's view.
Vec2 pointerOnStage(const SDL_Event& e, const StageView& v);

}  // namespace gk
