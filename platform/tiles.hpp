#pragma once
// What each 64-pixel tile of a raster holds: nothing, opaque pixels only, or
// a mix. A frame then draws a picture a run of tiles at a time: it leaves out
// the clear tiles, copies the opaque ones unblended, and leaves out those that
// pictures drawn above hide.
#include <SDL_pixels.h>
#include <SDL_surface.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace gk {

struct TileMap {
    static constexpr int kSide = 64;
    enum Kind : uint8_t { Mixed, Clear, Opaque };
    int w = 0, h = 0, cols = 0, rows = 0;
    std::vector<uint8_t> kinds;  // by row, then column
    Kind at(int col, int row) const { return static_cast<Kind>(kinds[static_cast<size_t>(row) * cols + col]); }
};

// Sorts a raster's tiles as its rows come, a band at a time.
class TileSorter {
public:
    // A raster of w×h pixels in a 32-bit pixel format with alpha.
    TileSorter(int w, int h, Uint32 format);
    TileSorter(const TileSorter&) = delete;
    TileSorter& operator=(const TileSorter&) = delete;
    // The next n rows, pitchPx pixels apart.
    void add(const uint32_t* px, size_t pitchPx, int n);
    // The map once every row came (nullptr when not, or when no tile is
    // anything but mixed: then the picture is drawn whole).
    std::shared_ptr<const TileMap> finish();

private:
    uint32_t amask_ = 0;
    std::shared_ptr<TileMap> map_;
    std::vector<uint8_t> any_, all_;
    int row_ = 0;
};

// The map of a whole raster (nullptr where it has none worth keeping, as above).
std::shared_ptr<const TileMap> tilesOf(const SDL_Surface* s);
// Whether a raster of this size is worth sorting into tiles.
bool worthTiles(int w, int h);

}  // namespace gk
