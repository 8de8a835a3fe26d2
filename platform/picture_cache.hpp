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
//
// picture_cache.cpp holds the cache itself (finding, keeping, letting go),
// picture_packs.cpp the packed rasters kept for pictures let go of,
// picture_workers.cpp the background workers, picture_uploads.cpp the
// uploads of their rasters; rasterise.hpp draws the pictures.
#include <SDL_render.h>
#include <SDL_surface.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets.hpp"
#include "raster_pack.hpp"
#include "rasterise.hpp"
#include "tiles.hpp"

namespace gk {

class PictureCache {
public:
    // Pictures of at most this many pixels are made at once when missing.
    static constexpr int kQuickPixels = 64 * 1024;
    // A stand-in for a big picture has about this many pixels.
    static constexpr int kCoarsePixels = 48 * 1024;
    // Pictures drawn in this many frames before (a second of the game's) are
    // let go of last, and may take a quarter of the budget more (at most this
    // many bytes) than the budget or the frame's own pictures.
    static constexpr uint64_t kRecentFrames = 30;
    static constexpr size_t kRecentSlackBytes = 4u << 20;

    PictureCache(SDL_Renderer* r, const AssetLibrary& lib);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // Texture bytes kept beyond what the current frame draws (pictures drawn
    // in the last second may take a quarter of it more, see evict()); 0: unbounded.
    void setBudget(size_t bytes) { budget_ = bytes; }
    size_t budget() const { return budget_; }
    size_t bytes() const { return bytes_; }
    // The most bytes held at the end of any frame so far.
    size_t peakBytes() const { return peak_; }
    // Off: every missing picture is made sharp at once (screenshots, checks).
    void setBackground(bool on) { background_ = on; }
    // Bytes of packed rasters kept for pictures let go of; 0: none kept.
    void setPackBudget(size_t bytes);
    size_t packedBytes();
    // Waits until every raster handed to the packers is packed (tests).
    void finishPacking();

    // The texture to draw this frame for a picture at pixel size pw×ph, or
    // nullptr when none of it is made yet (then makeMissing() makes it) or it
    // cannot be drawn. `sharp` tells whether it is the exact raster, `tiles`
    // what its tiles hold (null when it is drawn whole).
    SDL_Texture* find(const std::string& path, int pw, int ph, bool* sharp = nullptr, const TileMap** tiles = nullptr);
    // Whether anything find() came up empty for waits for makeMissing().
    bool anyMissing() const { return !missing_.empty(); }
    // Makes every picture the frame lacks, in parallel.
    void makeMissing();
    // Takes in rasters made ahead (the first screen's, made while the window opened).
    void adopt(std::vector<RasterJob>& jobs);
    // The raster size of a big picture's stand-in.
    static std::pair<int, int> standInSize(int pw, int ph);
    // Big pictures made ahead that are not made yet when the first frame is
    // due: each is shown from its stand-in (`standIns`, rasterised at
    // standInSize() and stretched to fill) until its raster, announced by
    // `coming` (path and size), is handed over by deliver().
    void adoptComing(std::vector<RasterJob>& standIns, const std::vector<RasterJob>& coming);
    // Hands over a raster adoptComing() announced, from any thread; it is
    // uploaded between frames as a background raster is. One no longer
    // awaited (the cache was cleared since) is let go of.
    void deliver(RasterJob& job);
    // The frame is drawn: takes the background's finished rasters (drawn from
    // the next frame), then lets go of the least recently drawn ones beyond the
    // budget. With idle work on, both wait for idle() instead.
    void endFrame();
    // On: the uploads and the letting go are done by idle(), between frames.
    void setIdleWork(bool on) { idleWork_ = on; }
    // Work between frames, until `deadline`: lets go of what is beyond the
    // budget, then creates textures and uploads bands for the finished
    // rasters, each step only when its measured cost fits before the deadline.
    void idle(std::chrono::steady_clock::time_point deadline);
    // Waits until the background has made every raster asked for, and takes them.
    void finishBackground();
    // Waits until the workers have made every raster they may before more are
    // uploaded, and takes nothing (tests drive the uploads frame by frame).
    void settleWorkers();
    // Whether a background raster is still being made.
    bool busy();
    void clear();

    // --- making ahead (picture_ahead.cpp) ---
    // Whether a raster is made as a texture (or known not to draw).
    bool made(const std::string& path, int pw, int ph) const;
    // Whether it needs no making ahead: made, kept packed, or being made.
    bool madeOrComing(const std::string& path, int pw, int ph);
    // The pictures the screens to come will ask for, most wanted first, in
    // place of those asked for before (the packs made ahead of those not
    // asked for again go). Each is made into a pack (never a
    // texture) while nothing else is being made, and only into room the packs'
    // budget has; such a pack is the first to go when another needs the room.
    // Workers make them where there are threads; elsewhere aheadIdle() does.
    void makeAhead(std::vector<RasterJob> jobs);
    // Without threads: makes them here until `deadline`, a small picture or
    // a band of a big one at a time, each only when its measured cost (times
    // `margin`) fits before the deadline.
    void aheadIdle(std::chrono::steady_clock::time_point deadline, double margin = 1.5);
    // Pictures made ahead so far (packs kept).
    int madeAhead() const { return madeAhead_; }

    // Whether a picture is known not to draw (its failure already reported).
    bool broken(const std::string& path) const;
    // Rasters made so far (now and in the background), for the frame log.
    int rasterised() const { return rasterised_; }
    // Of those, the ones brought back from their packs.
    int unpacked() const { return unpacked_; }
    size_t entries() const;
    // The most bytes the band buffer of the uploads from packs has held.
    size_t bandBytesPeak() const { return bandPeak_; }

private:
    struct Entry {
        int pw = 0, ph = 0;
        SDL_Texture* tex = nullptr;  // nullptr: the picture cannot be drawn (reported once)
        size_t bytes = 0;
        uint64_t used = 0;    // the frame it was last drawn in
        bool coarse = false;  // a stand-in until the sharp one is made
        std::shared_ptr<const TileMap> tiles;
    };
    // Uploads a raster whole and keeps it (packing it unless told not to).
    Entry* insert(const std::string& path, int pw, int ph, SDL_Surface* s, bool coarse, bool packIt = true);
    // Keeps a texture (nullptr: the picture cannot be drawn; `made`: a raster was made but not uploaded).
    Entry* keep(const std::string& path, int pw, int ph, SDL_Texture* tex, bool coarse, bool made);
    void drop(const std::string& path, size_t index);
    // Lets go of the least recently drawn beyond the budget, leaving `room`
    // bytes for what is about to come; what was drawn in frame `keepFrom` or
    // later stays, and what was drawn in the second before it goes only beyond
    // the budget (or those bytes drawn, when more) and its slack.
    void evict(uint64_t keepFrom, size_t room = 0);
    SDL_Texture* textureOf(SDL_Surface* s);
    // A texture read straight from a pack (nullptr when the pack is damaged
    // or in a format the upload cannot take).
    SDL_Texture* textureFromPack(const PackedRaster& p, std::shared_ptr<const TileMap>* tiles);
    void queue(const std::string& path, int pw, int ph);
    void work();
    void startWorkers();                                    // with mu_ held
    void trimWhenIdle(std::unique_lock<std::mutex>& lock);  // a worker, with mu_ held
    void takeDone(size_t maxBytes, uint64_t keepFrom);      // keepFrom: as for evict
    // One step of the first upload (a texture made, or a band uploaded); false when none waits.
    bool uploadStep(size_t maxBytes, uint64_t keepFrom);
    void collectDone();
    void pack(const std::string& path, int pw, int ph, SDL_Surface* s);
    // The pack of a raster, if one is kept (with mu_ held); it counts as used now.
    std::shared_ptr<const PackedRaster> packOf(const std::string& path, int pw, int ph);
    void trimPacks();  // with mu_ held
    // Keeps a pack made for a raster (with mu_ held), when it is worth keeping.
    // `used`: the frame it counts as last used in (0: made ahead, first to go).
    void keepPack(const std::tuple<std::string, int, int>& key, std::shared_ptr<const PackedRaster> packed, size_t raw,
                  std::optional<uint64_t> used = std::nullopt);
    // Whether the packs have room for one more made ahead (with mu_ held),
    // after letting go of those no frame has used for a while.
    bool aheadRoom();
    // A worker makes one picture ahead (with mu_ held; unlocks while it works).
    void workAhead(std::unique_lock<std::mutex>& lock);
    // Makes a picture's pack whole, on the calling thread (empty when it cannot be drawn).
    PackedRaster packWhole(const RasterJob& job);
    bool unpackAtOnce(const std::string& path, int pw, int ph);

    SDL_Renderer* r_;
    const AssetLibrary& lib_;
    size_t budget_ = 0;
    size_t bytes_ = 0, peak_ = 0;
    bool background_ = true;
    bool direct_ = false;
    bool holdUploads_ = false;  // textures take the rasters' pixel format as it is
    uint64_t frame_ = 1;
    int rasterised_ = 0;
    std::atomic<int> unpacked_{0};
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
    // Finished rasters being uploaded a band at a time (the drawing thread's own).
    // A background raster travels packed where it packs small (read a band
    // at a time into `band_`), so it holds little memory while it waits.
    struct Upload {
        std::string path;
        int pw = 0, ph = 0;
        SDL_Surface* surface = nullptr;
        std::shared_ptr<const PackedRaster> packed;  // when there is no surface
        std::optional<RasterReader> reader;
        bool packIt = false;  // pack the surface once uploaded
        size_t held = 0;      // its bytes in the count of rasters in flight
        SDL_Texture* tex = nullptr;
        int rows = 0;                       // uploaded so far
        std::unique_ptr<TileSorter> tiles;  // its tiles sorted as its rows go up
        bool made() const { return surface || packed; }
        int w() const { return surface ? surface->w : packed->w; }
        int h() const { return surface ? surface->h : packed->h; }
        size_t rowBytes() const {
            return surface ? static_cast<size_t>(surface->pitch) : static_cast<size_t>(packed->w) * 4;
        }
    };
    std::deque<Upload> uploads_;
    std::vector<uint32_t> band_;
    size_t bandPeak_ = 0;
    Uint32 uploadFormat_ = 0;
    bool idleWork_ = false;
    bool software_ = false;
    int framesWaiting_ = 0;  // frames the first upload has waited without ending
    int framesWithoutIdle_ = 0;
    // Measured costs, nanoseconds per byte: making a texture, uploading into one.
    double makeNsPerByte_ = 0.7, uploadNsPerByte_ = 0.1;
    std::map<std::tuple<std::string, int, int>, uint64_t> asked_;  // queued or running, by the frame last asked
    std::map<std::tuple<std::string, int, int>, size_t> coming_;   // rasters made ahead still to come, by their bytes
    int running_ = 0;
    size_t inflight_ = 0;  // bytes of rasters being made or waiting to be uploaded
    bool stop_ = false;
    std::vector<std::thread> workers_;

    // Packed rasters: made by the workers from every raster uploaded, kept by
    // last use within their budget, unpacked when their picture is wanted again.
    struct Pack {
        std::shared_ptr<const PackedRaster> raster;
        uint64_t used = 0;
    };
    std::map<std::tuple<std::string, int, int>, Pack> packs_;
    size_t packBudget_ = 0, packBytes_ = 0;
    struct ToPack {
        std::tuple<std::string, int, int> key;
        SDL_Surface* surface;
    };
    std::deque<ToPack> toPack_;
    size_t toPackBytes_ = 0;
    int packing_ = 0;
#ifdef __GLIBC__
    bool trimming_ = false;  // a worker is giving memory back (trimWhenIdle)
#endif
    std::condition_variable packed_;

    // Made ahead: what is still to make (with mu_ held), and without threads
    // the big one being made a band at a time.
    std::deque<RasterJob> ahead_;
    bool aheadRunning_ = false;  // a worker is making one
    std::atomic<int> madeAhead_{0};
    std::map<std::tuple<std::string, int, int>, uint64_t> aheadMade_;  // when each was made ahead
    std::unique_ptr<BandPacking> aheadBands_;
    RasterJob aheadJob_;
    // Nanoseconds per pixel of a whole picture and of a band, measured as it
    // goes, leaning to the slower (0: no band measured yet).
    // The first guess is a slow phone's, in a browser.
    double aheadNsPerPixel_ = 120, bandNsPerPixel_ = 0;
};

// The first screen's pictures, made while the window opens: the small ones
// and stand-ins of the big ones first, then the big ones. The first frame
// waits for the first part only: a big one not made by then is shown from
// its stand-in, and handed to the cache when made.
class FirstPictures {
public:
    FirstPictures() = default;
    ~FirstPictures() { drop(); }
    FirstPictures(const FirstPictures&) = delete;
    FirstPictures& operator=(const FirstPictures&) = delete;

    // Takes the pictures to make (picturesOf()), sorted by size.
    void split(std::vector<RasterJob> jobs);
    // Makes them on a thread of its own (the big ones on up to four, after
    // `beforeBig` returns: tests hold them back with it). Not `goAhead`: all
    // in one batch, and the first frame waits for them all.
    void start(const AssetLibrary& lib, bool goAhead = true, std::function<void()> beforeBig = {});
    // Makes them all here (with no threads).
    void make(const AssetLibrary& lib);
    // Waits for the small ones and the stand-ins.
    void waitForSmall();
    // Waits for them, and gives the cache what is made; the big ones still
    // being made follow by PictureCache::deliver().
    void adopt(PictureCache& cache);
    // Waits for the thread, and lets go of every raster not handed over.
    void drop();
    // Whether the last adopt() went ahead of a big picture.
    bool wentAhead() const { return wentAhead_; }

    std::vector<RasterJob> quick, big;  // the pictures to make, small and big

private:
    std::vector<RasterJob> standIns_;  // one for each big one
    std::mutex mu_;
    std::condition_variable madeQuick_;
    bool quickDone_ = false, bigDone_ = false, wentAhead_ = false;
    PictureCache* waiting_ = nullptr;  // the cache the big ones go to, once adopt() went ahead of them
    std::thread thread_;
};

}  // namespace gk
