#pragma once
// A software renderer drawing the stage into a surface of the window's size,
// for the tests that compare frames pixel for pixel.
#include <SDL.h>

#include <memory>
#include <vector>

#include "harness.hpp"
#include "platform/render.hpp"

namespace gk::test {

// The frame is drawn by the game's renderer; pixels() are the surface's bytes.
struct Canvas {
    explicit Canvas(double scale, Uint32 format = SDL_PIXELFORMAT_ARGB8888)
        : surface(SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kStageWidth * scale),
                                                 static_cast<int>(kStageHeight * scale), 32, format)),
          sr(SDL_CreateSoftwareRenderer(surface)) {
        SDL_RenderSetLogicalSize(sr, static_cast<int>(kStageWidth), static_cast<int>(kStageHeight));
        renderer = std::make_unique<Renderer>(sr, gameAssets());
        renderer->setOutputScale(scale);
    }
    ~Canvas() {
        renderer.reset();
        SDL_DestroyRenderer(sr);
        SDL_FreeSurface(surface);
    }
    void draw(Stage& stage) {
        renderer->drawFrame(stage.root());
        SDL_RenderPresent(sr);
    }
    std::vector<uint8_t> pixels() const {
        auto* p = static_cast<const uint8_t*>(surface->pixels);
        return {p, p + static_cast<size_t>(surface->pitch) * surface->h};
    }
    SDL_Surface* surface;
    SDL_Renderer* sr;
    std::unique_ptr<Renderer> renderer;
};

}  // namespace gk::test
