// The picture cache's making ahead: the pictures the next screens will ask
// for, made into packs while nothing else is being made, so the frame that
// first shows them unpacks them instead of drawing them.
#include <SDL.h>

#include <algorithm>
#include <set>

#include "picture_cache.hpp"
#include "threads.hpp"

namespace gk {

bool PictureCache::made(const std::string& path, int pw, int ph) const {
    if (auto it = pics_.find(path); it != pics_.end())
        for (auto& e : it->second)
            if (!e.tex || (e.pw == pw && e.ph == ph && !e.coarse)) return true;
    return false;
}

bool PictureCache::madeOrComing(const std::string& path, int pw, int ph) {
    if (made(path, pw, ph)) return true;
    std::lock_guard lock(mu_);
    const auto key = std::make_tuple(path, pw, ph);
    return packs_.count(key) > 0 || asked_.count(key) > 0 || coming_.count(key) > 0;
}

namespace {
// A pack no frame has used for this long (10 s) may go for one made ahead.
constexpr uint64_t kStalePackFrames = 300;
// A picture made ahead whose pack went before a frame used it is not made
// ahead again for this long (30 s): no picture is made over and over.
constexpr uint64_t kRemakeFrames = 900;
}  // namespace

bool PictureCache::aheadRoom() {
    // Three quarters of the packs' budget at most: the packs of the pictures
    // let go of still find room without pushing out what was just made ahead.
    const size_t most = packBudget_ / 4 * 3;
    while (packBytes_ >= most) {
        auto oldest = packs_.end();
        for (auto it = packs_.begin(); it != packs_.end(); ++it)
            if (it->second.used + kStalePackFrames < frame_ && it->second.used > 0 &&
                (oldest == packs_.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == packs_.end()) break;
        packBytes_ -= oldest->second.raster->bytes();
        packs_.erase(oldest);
    }
    return packBudget_ > 0 && packBytes_ < most;
}

void PictureCache::makeAhead(std::vector<RasterJob> jobs) {
    {
        std::lock_guard lock(mu_);
        // Packs made ahead for screens no longer within reach go.
        std::set<std::tuple<std::string, int, int>> wanted;
        for (const auto& j : jobs) wanted.insert({j.path, j.pw, j.ph});
        for (auto it = packs_.begin(); it != packs_.end();)
            if (it->second.used == 0 && !wanted.count(it->first)) {
                packBytes_ -= it->second.raster->bytes();
                it = packs_.erase(it);
            } else {
                ++it;
            }
        for (auto it = aheadMade_.begin(); it != aheadMade_.end();)
            it = it->second + kRemakeFrames < frame_ ? aheadMade_.erase(it) : std::next(it);
        ahead_.clear();
        for (auto& j : jobs) {
            const auto key = std::make_tuple(j.path, j.pw, j.ph);
            if (!aheadMade_.count(key) || packs_.count(key)) ahead_.push_back(std::move(j));
        }
        if (kThreads && background_ && !ahead_.empty()) startWorkers();
    }
    wake_.notify_all();
}

PackedRaster PictureCache::packWhole(const RasterJob& job) {
    RasterJob j{job.path, job.pw, job.ph};
    makeRaster(lib_, j);
    j.surface = inFormat(j.surface, uploadFormat_);
    if (!j.surface) return {};
    PackedRaster p = packRaster(j.surface);
    SDL_FreeSurface(j.surface);
    return p;
}

void PictureCache::workAhead(std::unique_lock<std::mutex>& lock) {
    RasterJob job = std::move(ahead_.front());
    ahead_.pop_front();
    const auto key = std::make_tuple(job.path, job.pw, job.ph);
    if (!aheadRoom()) {
        ahead_.clear();  // no room: the rest waits for the next screen's list
        return;
    }
    if (packs_.count(key) || asked_.count(key) || coming_.count(key)) return;
    aheadRunning_ = true;
    lock.unlock();
    // A big one a band at a time, as the background workers draw it: only a
    // band and the pack so far stand in memory.
    PackedRaster packed;
    if (banded(job.pw, job.ph)) packed = packPictureInBands(lib_, job.path, job.pw, job.ph, uploadFormat_, kBandBytes);
    if (packed.w == 0) packed = packWhole(job);
    lock.lock();
    aheadRunning_ = false;
    if (packed.w > 0 && !packs_.count(key)) {
        keepPack(key, std::make_shared<PackedRaster>(std::move(packed)), bytesOf(job.pw, job.ph), 0);
        madeAhead_ += packs_.count(key) > 0;
    }
    aheadMade_[key] = frame_;  // tried (a pack that is not small is not kept)
    trimWhenIdle(lock);
}

void PictureCache::aheadIdle(std::chrono::steady_clock::time_point deadline, double margin) {
    using namespace std::chrono;
    if (kThreads && background_) return;  // the workers make them
    for (;;) {
        while (!aheadBands_ && aheadJob_.path.empty()) {
            // The next one still wanted.
            RasterJob j;
            {
                std::lock_guard lock(mu_);
                if (!aheadRoom()) ahead_.clear();
                if (ahead_.empty()) return;
                j = std::move(ahead_.front());
                ahead_.pop_front();
            }
            if (!madeOrComing(j.path, j.pw, j.ph)) aheadJob_ = std::move(j);
        }
        if (!aheadBands_ && banded(aheadJob_.pw, aheadJob_.ph))
            aheadBands_ = std::make_unique<BandPacking>(lib_, aheadJob_.path, aheadJob_.pw, aheadJob_.ph, uploadFormat_,
                                                        kBandBytes);
        if (aheadBands_ && aheadBands_->count() == 0) aheadBands_.reset();  // cannot be cut into bands: whole
        const size_t pixels = aheadBands_ ? aheadBands_->bandPixels()
                                          : static_cast<size_t>(aheadJob_.pw) * static_cast<size_t>(aheadJob_.ph);
        const auto now = steady_clock::now();
        const double leftNs = static_cast<double>(duration_cast<nanoseconds>(deadline - now).count());
        if (aheadNsPerPixel_ * static_cast<double>(pixels) * margin > leftNs) return;
        // The cost follows what a step takes here, leaning to the slower.
        auto measured = [&] {
            const double took = static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - now).count());
            const double seen = took / static_cast<double>(std::max<size_t>(pixels, 1));
            if (pixels < 4096) return;  // too small to tell
            aheadNsPerPixel_ = seen > aheadNsPerPixel_ ? seen : aheadNsPerPixel_ * 0.8 + seen * 0.2;
        };
        PackedRaster packed;
        bool finished = true;
        if (aheadBands_) {
            const bool drawn = aheadBands_->next();
            measured();
            if (drawn && aheadBands_->done() < aheadBands_->count()) {
                finished = false;
            } else {
                packed = aheadBands_->finish();  // empty when a band could not be drawn: the frame draws it as ever
            }
        } else {
            packed = packWhole(aheadJob_);
            measured();
        }
        if (!finished) continue;
        {
            std::lock_guard lock(mu_);
            const auto key = std::make_tuple(aheadJob_.path, aheadJob_.pw, aheadJob_.ph);
            if (packed.w > 0 && !packs_.count(key)) {
                keepPack(key, std::make_shared<PackedRaster>(std::move(packed)), bytesOf(aheadJob_.pw, aheadJob_.ph),
                         0);
                madeAhead_ += packs_.count(key) > 0;
            }
            aheadMade_[key] = frame_;
        }
        aheadBands_.reset();
        aheadJob_ = RasterJob{};
    }
}

}  // namespace gk
