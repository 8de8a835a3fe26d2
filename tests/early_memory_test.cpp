// Memory made ready for the first screen's software textures: a texture of a
// prepared size takes its block only while the blocks are served, draws like
// any other, and every block goes back to the system.
#include "platform/sdl/early_memory.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace gk::test {
namespace {

TEST(EarlyMemory, ATextureOfAPreparedSizeTakesItsBlockOnlyWhileServed) {
#if !defined(__linux__) || defined(__ANDROID__)
    GTEST_SKIP() << "blocks are made ahead on desktop Linux only";
#endif
    early_memory::install();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    ASSERT_TRUE(r);
    const int w = 640, h = 480;
    const int before = early_memory::taken();
    early_memory::prepare({static_cast<size_t>(w) * h * 4, static_cast<size_t>(w) * h * 4, 1000});
    ASSERT_EQ(early_memory::waiting(), 2) << "a size too small for a block gets none";

    auto make = [&](int tw, int th) {
        return SDL_CreateTexture(r, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, tw, th);
    };
    SDL_Texture* unserved = make(w, h);
    EXPECT_EQ(early_memory::taken(), before) << "only served allocations take blocks";
    early_memory::serve(true);
    SDL_Texture* otherSize = make(320, 240);
    EXPECT_EQ(early_memory::taken(), before);
    SDL_Texture* early = make(w, h);
    EXPECT_EQ(early_memory::taken(), before + 1);
    EXPECT_EQ(early_memory::waiting(), 1);
    early_memory::serve(false);
    early_memory::releaseUnused();
    EXPECT_EQ(early_memory::waiting(), 0);

    // The texture in a block is drawn like any other.
    std::vector<Uint32> pixels(static_cast<size_t>(w) * h, 0xff3366ccu);  // ABGR: red 0xcc, green 0x66, blue 0x33
    ASSERT_EQ(SDL_UpdateTexture(early, nullptr, pixels.data(), w * 4), 0);
    SDL_RenderCopy(r, early, nullptr, nullptr);
    SDL_RenderPresent(r);
    const Uint32 shown = static_cast<const Uint32*>(target->pixels)[32 * 64 + 32];
    EXPECT_EQ(shown & 0xffffff, 0xcc6633u);

    // Freed through the library, which hands a block back (the sanitizer
    // build fails on a block freed as if it were the heap's).
    SDL_DestroyTexture(early);
    SDL_DestroyTexture(otherSize);
    SDL_DestroyTexture(unserved);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

}  // namespace
}  // namespace gk::test
