#include "stage_view.hpp"

#include <algorithm>
#include <cmath>

#include "stage.hpp"

namespace gk {

Vec2 StageView::toStage(double ax, double ay) const {
    return {std::clamp(ax - left, 0.0, kStageWidth - 1), std::clamp(ay - top, 0.0, kStageHeight - 1)};
}

StageView stageViewFor(int outputW, int outputH) {
    StageView v;
    if (outputW <= 0 || outputH <= 0) return v;
    const double s = std::min(outputW / kStageWidth, outputH / kStageHeight);
    // Whole stage pixels, never fewer than the stage's own, and an even number
    // more: the stage's corner lies on a whole pixel of the area.
    auto around = [](double want, double stage) {
        return static_cast<int>(stage) + 2 * std::max(0, static_cast<int>(std::lround((want - stage) / 2)));
    };
    v.areaW = around(outputW / s, kStageWidth);
    v.areaH = around(outputH / s, kStageHeight);
    v.left = (v.areaW - kStageWidth) / 2;
    v.top = (v.areaH - kStageHeight) / 2;
    return v;
}

StageView fitStage(SDL_Renderer* r) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(r, &ow, &oh);
    StageView v = stageViewFor(ow, oh);
    SDL_RenderSetLogicalSize(r, v.areaW, v.areaH);
    return v;
}

Vec2 pointerOnStage(const SDL_Event& e, const StageView& v) {
    switch (e.type) {
        case SDL_MOUSEMOTION:
            return v.toStage(e.motion.x, e.motion.y);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return v.toStage(e.button.x, e.button.y);
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            // SDL's renderer has already taken the letterbox off: the fractions
            // are of the drawing area, not of the window. They come as floats, so
            // 650 / 720 comes back as 650.0000095: a hundredth of a pixel is kept,
            // the float's noise is not.
            return v.toStage(std::round(static_cast<double>(e.tfinger.x) * v.areaW * 100) / 100,
                             std::round(static_cast<double>(e.tfinger.y) * v.areaH * 100) / 100);
        default:
            return {};
    }
}

}  // namespace gk
