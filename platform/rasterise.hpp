#pragma once
// Drawing pictures into rasters: one picture's SVG at a pixel size (whole,
// stretched to fill, a part of it, or a band of rows at a time into a pack),
// and a frame's missing pictures on worker threads.
#include <SDL_render.h>
#include <SDL_surface.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets.hpp"
#include "raster_pack.hpp"

namespace gk {

// A picture to rasterise at a pixel size.
struct RasterJob {
    std::string path;
    int pw = 0, ph = 0;
    SDL_Surface* surface = nullptr;              // the result
    std::shared_ptr<const PackedRaster> packed;  // when set, unpacked instead of drawn from its SVG
    bool packTried = false;  // the raster was offered for packing (where it packed small, only the pack is left)
    size_t held = 0;         // its bytes in the cache's count of rasters in flight
    bool fill = false;       // stretched to fill its raster (a stand-in, drawn stretched)
    Uint32 format = 0;       // the pixel format to leave it in (0: as drawn)
};
// SDL_image's vector loader drawing SVG text at pw×ph, once the picture's
// cost there is in bounds (else nullptr, and the reason as SDL's error).
SDL_Surface* drawSvgText(std::string_view svg, int pw, int ph);
// Rasterises one picture's SVG at a pixel size (nullptr when it cannot be drawn);
// a big one is drawn in bands, on up to `threads` threads at once.
SDL_Surface* rasterisePicture(const AssetLibrary& lib, const std::string& path, int pw, int ph, unsigned threads = 1);
// The same stretched to fill pw×ph exactly: a full-bleed picture then has no
// part-covered edge, and stays opaque (copied unblended) at any size.
SDL_Surface* rasteriseFilled(const AssetLibrary& lib, const std::string& path, int pw, int ph);
// The name of a part of a picture (x, y, w, h in its own pixels), which
// rasterisePicture() draws stretched to fill the size asked for.
std::string pictureRegion(const std::string& path, double x, double y, double w, double h);
// Draws a picture a band of rows at a time (each about `bandBytes`), packing
// each band as it is made, so a big picture never stands whole in memory. The
// pack is of the raster rasterisePicture() makes, in `format`; an empty one
// (w == 0) when the picture cannot be drawn in bands.
PackedRaster packPictureInBands(const AssetLibrary& lib, const std::string& path, int pw, int ph, Uint32 format,
                                size_t bandBytes);
// The same a band per call, so the work can be spread over the waits
// between frames.
class BandPacking {
public:
    BandPacking(const AssetLibrary& lib, const std::string& path, int pw, int ph, Uint32 format, size_t bandBytes);
    ~BandPacking();
    BandPacking(const BandPacking&) = delete;
    BandPacking& operator=(const BandPacking&) = delete;
    int count() const;  // bands (0: it cannot be drawn in bands)
    int done() const { return done_; }
    size_t bandPixels() const;  // pixels of a whole band
    // Draws and packs the next band; false when none is left or one could not be drawn.
    bool next();
    bool failed() const { return failed_; }
    // The pack once every band is drawn (empty, w == 0, before or after a failure).
    PackedRaster finish();

private:
    struct Work;
    std::unique_ptr<Work> w_;
    int done_ = 0;
    bool failed_ = false;
};
// The raster rasterisePicture() makes of a big picture: its bands (the same
// as packPictureInBands() cuts) drawn on up to `threads` threads at once,
// each into its rows of the one raster (nullptr when it cannot be drawn so).
SDL_Surface* drawPictureInBands(const AssetLibrary& lib, const std::string& path, int pw, int ph, unsigned threads);
// Makes one job's raster: from its pack when it has one, else from its SVG
// (a big one on up to `threads` threads).
void makeRaster(const AssetLibrary& lib, RasterJob& job, unsigned threads = 1);
// Rasterises jobs on worker threads, biggest first (SDL_image's SVG loader keeps no shared state).
void rasterise(const AssetLibrary& lib, std::vector<RasterJob>& jobs);

// Whether a picture's texture has no transparent pixel (drawn unblended when not faded).
bool isOpaque(SDL_Texture* t);

// A raster bigger than two bands is drawn and packed a band at a time.
constexpr size_t kBandBytes = 1u << 20;
inline size_t bytesOf(int pw, int ph) { return static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4; }
inline bool banded(int pw, int ph) { return bytesOf(pw, ph) > 2 * kBandBytes; }

// Marks a raster with no transparent pixel (its userdata), so it can be
// copied without blending: a full-screen background then costs a plain copy.
void markOpaque(SDL_Surface* s);
// A raster in another pixel format, keeping its opaque mark (nullptr: no memory; the raster is freed).
SDL_Surface* inFormat(SDL_Surface* s, Uint32 format);

}  // namespace gk
