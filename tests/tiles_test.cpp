// Pictures drawn a run of tiles at a time: the clear tiles left out, the
// opaque ones copied unblended, and what opaque pictures drawn above hide left
// out; every frame the same, pixel for pixel, as when every picture is drawn
// whole.
#include "platform/tiles.hpp"

#include <SDL.h>

#include "canvas.hpp"
#include "harness.hpp"
#include "platform/render.hpp"

namespace gk::test {
namespace {

TEST(Tiles, EachTileIsSortedByWhatItHolds) {
    // 150×140: three columns and three rows, the last ones cut short.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 150, 140, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        static_cast<uint32_t*>(s->pixels)[static_cast<size_t>(y) * s->pitch / 4 + x] =
            SDL_MapRGBA(s->format, r, g, b, a);
    };
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const int c = x / 64, r = y / 64;
            if (r == 0 && c == 0) put(x, y, 0, 0, 0, 0);                                     // clear
            if (r == 0 && c == 1) put(x, y, 200, 100, 50, 255);                              // one colour
            if (r == 0 && c == 2) put(x, y, static_cast<uint8_t>(x), 100, 50, 255);          // opaque
            if (r == 1 && c == 0) put(x, y, 200, 100, 50, x == 10 && y == 100 ? 254 : 255);  // one pixel not opaque
            if (r == 1 && c == 1) put(x, y, 200, 100, 50, 128);                              // all half seen
            if (r == 1 && c == 2) put(x, y, 9, 9, 9, y == 127 ? 255 : 0);                    // its last row alone shows
            if (r == 2) put(x, y, 7, 8, 9, x == 149 ? 0 : 255);  // the edge tiles: one clear column
        }
    auto map = tilesOf(s);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->cols, 3);
    EXPECT_EQ(map->rows, 3);
    const TileMap::Kind want[3][3] = {{TileMap::Clear, TileMap::Opaque, TileMap::Opaque},
                                      {TileMap::Mixed, TileMap::Mixed, TileMap::Mixed},
                                      {TileMap::Opaque, TileMap::Opaque, TileMap::Mixed}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(map->at(c, r), want[r][c]) << "tile " << c << "," << r;

    // Sorted a band at a time, bands across the tiles' rows, it is the same.
    TileSorter bands(s->w, s->h, s->format->format);
    for (int y = 0; y < s->h; y += 37)
        bands.add(static_cast<const uint32_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch / 4,
                  static_cast<size_t>(s->pitch) / 4, std::min(37, s->h - y));
    auto again = bands.finish();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kinds, map->kinds);

    // Rows missing, or nothing but mixed tiles: no map, the picture is drawn whole.
    TileSorter part(s->w, s->h, s->format->format);
    part.add(static_cast<const uint32_t*>(s->pixels), static_cast<size_t>(s->pitch) / 4, 100);
    EXPECT_EQ(part.finish(), nullptr);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) put(x, y, static_cast<uint8_t>(x), 0, 0, static_cast<uint8_t>(y));
    EXPECT_EQ(tilesOf(s), nullptr);
    SDL_FreeSurface(s);
}

// The game's screens where pictures have clear and flat tiles and opaque
// pictures hide others (the versus lead-in's panels over its background), at
// several window sizes and in both byte orders a window or screenshot takes.
TEST(Tiles, FramesShowWhatWholePicturesShow) {
    const char* screens[] = {
        "start\nframes 3",
        "start menu\nframes 3",
        "start vsMode\nframes 2\nmoveto btstart\nclick\nframes 20",
        "start vsMode\nframes 2\nmoveto btstart\nclick\nframes 4",  // the panels sliding in
        "start funstuff_random\nframes 3",
        "start choose_menu_forone\nframes 3",
        "start game_matoom\nframes 3",
    };
    int clear = 0, hidden = 0;
    for (const char* s : screens)
        for (double scale : {1.0, 1.5, 2.0})
            for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGBA32})
                for (bool background : {false, true}) {
                    SCOPED_TRACE(std::string(s) + " at " + std::to_string(scale) + " in " +
                                 SDL_GetPixelFormatName(format) + (background ? ", made in the background" : ""));
                    if (background && (scale != 2.0 || format != SDL_PIXELFORMAT_ARGB8888)) continue;
                    Game g;
                    g.run(s);
                    Canvas cut(scale, format), whole(scale, format);
                    whole.renderer->setCutting(false);
                    for (Canvas* c : {&cut, &whole}) {
                        c->renderer->pictures().setBackground(background);
                        // In the background the big ones are uploaded a band at a time, then a
                        // screen seen again comes back from its packs (read into its textures).
                        for (int i = 0; i < (background ? 3 : 1); ++i) {
                            c->draw(g.stage());
                            c->renderer->pictures().finishBackground();
                        }
                    }
                    cut.draw(g.stage());
                    whole.draw(g.stage());
                    EXPECT_EQ(cut.renderer->holes(), 0);
                    EXPECT_EQ(whole.renderer->clearTilesLeftOut() + whole.renderer->hiddenLeftOut(), 0);
                    clear += cut.renderer->clearTilesLeftOut();
                    hidden += cut.renderer->hiddenLeftOut();
                    EXPECT_TRUE(cut.pixels() == whole.pixels()) << "the frame differs from whole pictures";
                }
    EXPECT_GT(clear, 100) << "clear tiles were left out";
    EXPECT_GT(hidden, 100) << "hidden tiles were left out";
}

}  // namespace
}  // namespace gk::test
