// The picture cache's making ahead: the pictures the next screens will ask
// for, made into packs while nothing else is being made, so the frame that
// first shows them unpacks them instead of drawing them.
#include <SDL.h>

#include <algorithm>
#include <optional>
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
    // What one step of a picture costs, in pixels: a band of a big one, a small one whole.
    auto stepPixels = [](const RasterJob& j) {
        const size_t w = static_cast<size_t>(std::max(1, j.pw)), h = static_cast<size_t>(std::max(1, j.ph));
        return banded(j.pw, j.ph) ? w * std::min(h, std::max<size_t>(16, kBandBytes / (w * 4))) : w * h;
    };
    // A band and a whole small picture have costs of their own (a small
    // one's reading of its SVG counts for more of it); a band's is taken to
    // be the other's until one is measured (so a phone too slow for a band
    // in a frame's rest never tries one), and once measured (bands cost
    // alike) it is trusted with a narrower margin.
    auto rateOf = [this](bool band) { return band && bandNsPerPixel_ > 0 ? bandNsPerPixel_ : aheadNsPerPixel_; };
    auto costOf = [&](bool band, size_t pixels) {
        const double m = band && bandNsPerPixel_ > 0 ? std::min(margin, 1.25) : margin;
        return rateOf(band) * static_cast<double>(pixels) * m;
    };
    auto leftNs = [&] {
        return static_cast<double>(duration_cast<nanoseconds>(deadline - steady_clock::now()).count());
    };
    for (;;) {
        if (!aheadBands_ && aheadJob_.path.empty()) {
            // The first one still wanted whose first step fits in the time
            // left: one too big for this wait leaves the smaller ones behind
            // it their turn.
            std::optional<RasterJob> picked;
            {
                std::lock_guard lock(mu_);
                if (!aheadRoom()) ahead_.clear();
                const double left = leftNs();
                for (auto it = ahead_.begin(); it != ahead_.end() && !picked; ++it)
                    if (costOf(banded(it->pw, it->ph), stepPixels(*it)) <= left) {
                        picked = std::move(*it);
                        ahead_.erase(it);
                        break;
                    }
            }
            if (!picked) return;
            if (madeOrComing(picked->path, picked->pw, picked->ph)) continue;
            aheadJob_ = std::move(*picked);
            if (banded(aheadJob_.pw, aheadJob_.ph)) {
                aheadBands_ = std::make_unique<BandPacking>(lib_, aheadJob_.path, aheadJob_.pw, aheadJob_.ph,
                                                            uploadFormat_, kBandBytes);
                if (aheadBands_->count() == 0) aheadBands_.reset();  // cannot be cut into bands: whole
            }
        }
        const bool band = aheadBands_ != nullptr;
        const size_t pixels =
            band ? aheadBands_->bandPixels() : static_cast<size_t>(aheadJob_.pw) * static_cast<size_t>(aheadJob_.ph);
        if (costOf(band, pixels) > leftNs()) return;
        const auto t0 = steady_clock::now();
        // The cost follows what a step takes here, leaning to the slower.
        auto measured = [&] {
            if (pixels < 4096) return;  // too small to tell
            const double took = static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - t0).count());
            const double seen = took / static_cast<double>(pixels);
            double& rate = band ? bandNsPerPixel_ : aheadNsPerPixel_;
            rate = rate <= 0 || seen > rate ? seen : rate * 0.7 + seen * 0.3;
        };
        PackedRaster packed;
        if (band) {
            const bool drawn = aheadBands_->next();
            measured();
            if (drawn && aheadBands_->done() < aheadBands_->count()) continue;
            packed = aheadBands_->finish();  // empty when a band could not be drawn: the frame draws it as ever
        } else {
            packed = packWhole(aheadJob_);
            measured();
        }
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
