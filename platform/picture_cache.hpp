#pragma once
// Rasterised pictures for one SDL_Renderer: a cache bounded by bytes that lets
// go of the least recently drawn, with the big rasters made by background
// workers so that a screen change never waits for them.
//
// A picture is asked for at the pixel size it is drawn at. The exact raster is
// drawn when made. A small one missing is made at once (with the frame's other
// missing ones, in parallel). A big one missing is made in the background;
// meanwhile the nearest raster of the same picture is drawn, or a coarse one
// made at once, so a screen never shows a hole and a picture is blurred only
// until its workers finish, a few frames.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "assets.hpp"

#include <SDL_render.h>

namespace gk {

// A picture to rasterise at a pixel size.
struct RasterJob {
    std::string path;
    int pw = 0, ph = 0;
    SDL_Surface* surface = nullptr;  // the result
};
// Rasterises one picture's SVG at a pixel size (nullptr when it cannot be drawn).
SDL_Surface* rasterisePicture(const AssetLibrary& lib, const std::string& path, int pw, int ph);
// Rasterises jobs on worker threads, biggest first (SDL_image's SVG loader keeps no shared state).
void rasterise(const AssetLibrary& lib, std::vector<RasterJob>& jobs);

// Whether a picture's texture has no transparent pixel (drawn unblended when not faded).
bool isOpaque(SDL_Texture* t);

class PictureCache {
public:
    // Pictures of at most this many pixels are made at once when missing.
    static constexpr int kQuickPixels = 64 * 1024;
    // A stand-in for a big picture has about this many pixels.
    static constexpr int kCoarsePixels = 48 * 1024;

    PictureCache(SDL_Renderer* r, const AssetLibrary& lib);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // Texture bytes kept beyond what the current frame draws; 0: unbounded.
    void setBudget(size_t bytes) { budget_ = bytes; }
    size_t budget() const { return budget_; }
    size_t bytes() const { return bytes_; }
    // The most bytes held at the end of any frame so far.
    size_t peakBytes() const { return peak_; }
    // Off: every missing picture is made sharp at once (screenshots, checks).
    void setBackground(bool on) { background_ = on; }

    // The texture to draw this frame for a picture at pixel size pw×ph, or
    // nullptr when none of it is made yet (then makeMissing() makes it) or it
    // cannot be drawn. `sharp` tells whether it is the exact raster.
    SDL_Texture* find(const std::string& path, int pw, int ph, bool* sharp = nullptr);
    // Whether anything find() came up empty for waits for makeMissing().
    bool anyMissing() const { return !missing_.empty(); }
    // Makes every picture the frame lacks, in parallel.
    void makeMissing();
    // Takes in rasters made ahead (the first screen's, made while the window opened).
    void adopt(std::vector<RasterJob>& jobs);
    // The frame is drawn: takes the background's finished rasters (drawn from
    // the next frame), then lets go of the least recently drawn ones beyond the budget.
    void endFrame();
    // Waits until the background has made every raster asked for, and takes them.
    void finishBackground();
    // Whether a background raster is still being made.
    bool busy();
    void clear();

    // Whether a picture is known not to draw (its failure already reported).
    bool broken(const std::string& path) const;
    // Rasters made so far (now and in the background), for the frame log.
    int rasterised() const { return rasterised_; }
    size_t entries() const;

private:
    struct Entry {
        int pw = 0, ph = 0;
        SDL_Texture* tex = nullptr;  // nullptr: the picture cannot be drawn (reported once)
        size_t bytes = 0;
        uint64_t used = 0;            // the frame it was last drawn in
        bool coarse = false;          // a stand-in until the sharp one is made
    };
    Entry* insert(const std::string& path, int pw, int ph, SDL_Surface* s, bool coarse);
    void drop(const std::string& path, size_t index);
    void evict();
    SDL_Texture* textureOf(SDL_Surface* s);
    void queue(const std::string& path, int pw, int ph);
    void work();
    void takeDone(size_t maxBytes);

    SDL_Renderer* r_;
    const AssetLibrary& lib_;
    size_t budget_ = 0;
    size_t bytes_ = 0, peak_ = 0;
    bool background_ = true;
    bool direct_ = false;
    bool holdUploads_ = false;  // textures take the rasters' pixel format as it is
    uint64_t frame_ = 1;
    int rasterised_ = 0;
    std::map<std::string, std::vector<Entry>, std::less<>> pics_;
    struct Missing {
        std::string path;
        int pw, ph;
        bool coarse;
    };
    std::vector<Missing> missing_;

    // The background workers.
    std::mutex mu_;
    std::condition_variable wake_, idle_;
    std::deque<RasterJob> todo_;
    std::vector<RasterJob> done_;
    std::map<std::tuple<std::string, int, int>, uint64_t> asked_;  // queued or running, by the frame last asked
    int running_ = 0;
    size_t inflight_ = 0;  // bytes of rasters being made or waiting to be uploaded
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace gk
