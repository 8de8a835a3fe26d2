#pragma once
// Rasters packed small: flat vector art is long runs of one colour, so a
// raster the picture cache lets go of is kept as runs, a tenth of its size or
// less, and brought back far faster than its picture could be drawn again.
#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Surface;

namespace gk {

struct PackedRaster {
    int w = 0, h = 0;
    uint32_t format = 0;  // the SDL pixel format of the raster
    bool opaque = false;  // no transparent pixel
    // Tokens: a word with the top bit set is a run of (word & 0x7fffffff)
    // copies of the next word; otherwise it counts the literal pixels after it.
    std::vector<uint32_t> words;
    std::size_t bytes() const { return words.size() * sizeof(uint32_t); }
    // Worth keeping in place of its raster (`raw` bytes): half its size or less.
    bool small(std::size_t raw) const { return w > 0 && bytes() * 2 <= raw; }
};

// Reads a pack's rows in order, a band at a time (an upload spread over frames).
class RasterReader {
public:
    explicit RasterReader(const PackedRaster& p) : p_(&p) {}
    // The next n rows into dst, whose rows are pitchPx pixels apart; false
    // when the pack is damaged or has no n rows left.
    bool rows(uint32_t* dst, std::size_t pitchPx, int n);
    // Every row read, and nothing of the pack left over.
    bool finished() const { return row_ == p_->h && word_ == p_->words.size(); }

private:
    const PackedRaster* p_;
    std::size_t word_ = 0;   // the token being read
    std::size_t taken_ = 0;  // its pixels read so far
    int row_ = 0;
};

// Packs a raster made a band of rows at a time: each band is added as soon
// as it is drawn and can be freed, so the whole raster never stands in memory.
class RasterPacker {
public:
    RasterPacker();
    ~RasterPacker();
    RasterPacker(const RasterPacker&) = delete;
    RasterPacker& operator=(const RasterPacker&) = delete;
    // The first `rows` rows of a band; false (and nothing added) when it is
    // not a 32-bit raster as wide as, and in the format of, the bands before it.
    bool add(const SDL_Surface* band, int rows);
    // The pack of every row added; opaque when each band was (an empty
    // result, w == 0, when nothing was added).
    PackedRaster finish();

private:
    void flush();
    void literal(uint32_t px);
    std::vector<uint32_t>& w_;  // the words so far (a buffer the thread keeps)
    PackedRaster out_;
    std::vector<uint32_t> row_;
    std::size_t litHeader_;  // where the open literal span's count is
    uint32_t runPx_ = 0;
    std::size_t runLen_ = 0;
};

// Packs a 32-bit raster; an empty result (w == 0) for any other.
PackedRaster packRaster(const SDL_Surface* s);
// A new surface with the packed pixels (nullptr when they do not fill it).
SDL_Surface* unpackRaster(const PackedRaster& p);

}  // namespace gk
