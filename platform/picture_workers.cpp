// The picture cache's background workers: big rasters drawn (and packed)
// off the frame's thread, a few screens' worth in flight at most.
#include <SDL.h>

#include <algorithm>
#include <utility>

#include "picture_cache.hpp"
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace gk {

namespace {
// A background raster no frame has asked for in this many frames is not made.
constexpr uint64_t kStaleFrames = 45;
// Background rasters made ahead of their upload, at most (one more may start when none is).
constexpr size_t kInflightBytes = 8u << 20;
// What a background raster holds while it is made: a band and its pack so
// far when drawn in bands (a pack is a small part of its raster), else all of it.
size_t heldWhileMade(int pw, int ph) { return banded(pw, ph) ? 3 * kBandBytes : bytesOf(pw, ph); }
}  // namespace

void PictureCache::queue(const std::string& path, int pw, int ph) {
    {
        std::lock_guard lock(mu_);
        auto [it, fresh] = asked_.try_emplace({path, pw, ph}, frame_);
        it->second = frame_;
        if (!fresh) return;
        todo_.push_back({path, pw, ph, nullptr});
        startWorkers();
    }
    wake_.notify_one();
}

void PictureCache::trimWhenIdle(std::unique_lock<std::mutex>& lock) {
#ifdef __GLIBC__
    // The end of a burst of rasters: the memory they used goes back to the
    // system, not kept in the workers' heaps (one worker does it).
    if (!todo_.empty() || !toPack_.empty() || running_ > 0 || packing_ > 0 || trimming_) return;
    trimming_ = true;
    lock.unlock();
    malloc_trim(0);
    lock.lock();
    trimming_ = false;
#else
    (void)lock;
#endif
}

void PictureCache::startWorkers() {
    if (!workers_.empty()) return;
    unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
}

void PictureCache::work() {
    std::unique_lock lock(mu_);
    for (;;) {
        // Rasters being made or waiting for their upload are held to a few
        // screens' worth, counting the next one's size, so memory stays near
        // the budget while a screen's pictures are made (a picture bigger than
        // that is made alone).
        auto canRaster = [this] {
            size_t next = 0;
            for (const auto& j : todo_) next = std::max(next, heldWhileMade(j.pw, j.ph));
            return !todo_.empty() && (inflight_ == 0 || inflight_ + next <= kInflightBytes);
        };
        // Making ahead waits until nothing else is being made or waits for its upload.
        auto canAhead = [this] {
            return !ahead_.empty() && !aheadRunning_ && todo_.empty() && running_ == 0 && inflight_ == 0 &&
                   toPack_.empty() && packing_ == 0;
        };
        wake_.wait(lock, [&] { return stop_ || canRaster() || !toPack_.empty() || canAhead(); });
        if (stop_) return;
        if (!canRaster() && toPack_.empty()) {
            if (canAhead()) workAhead(lock);
            continue;
        }
        if (!toPack_.empty()) {
            // Packing first: it is quick, and frees the raster it packs.
            ToPack job = std::move(toPack_.front());
            toPack_.pop_front();
            ++packing_;
            lock.unlock();
            const size_t raw = bytesOf(job.surface->w, job.surface->h);
            // The software renderer's packs are all in its textures' order
            // (the first screen's rasters were drawn before it was known),
            // so each is read straight into a texture when wanted again.
            if (software_) job.surface = inFormat(job.surface, uploadFormat_);
            auto packed = std::make_shared<PackedRaster>(job.surface ? packRaster(job.surface) : PackedRaster{});
            if (job.surface) SDL_FreeSurface(job.surface);
            lock.lock();
            --packing_;
            toPackBytes_ -= std::min(toPackBytes_, raw);
            keepPack(job.key, std::move(packed), raw);
            packed_.notify_all();
            trimWhenIdle(lock);
            continue;
        }
        // Biggest first: they are the ones drawn as stand-ins the longest.
        auto big = std::max_element(todo_.begin(), todo_.end(), [](const RasterJob& a, const RasterJob& b) {
            return bytesOf(a.pw, a.ph) < bytesOf(b.pw, b.ph);
        });
        RasterJob job = *big;
        todo_.erase(big);
        auto key = std::make_tuple(job.path, job.pw, job.ph);
        if (frame_ > asked_[key] + kStaleFrames) {
            asked_.erase(key);  // the screen that wanted it is gone
            if (running_ == 0) idle_.notify_all();
            continue;
        }
        ++running_;
        job.held = heldWhileMade(job.pw, job.ph);
        inflight_ += job.held;
        job.packed = packOf(job.path, job.pw, job.ph);
        unpacked_ += job.packed != nullptr;
        lock.unlock();
        if (job.packed && job.packed->format != uploadFormat_) {
            makeRaster(lib_, job);  // unpacked, to be packed again in the upload's format
            job.packed.reset();
        }
        if (!job.packed) {
            // Drawn (or unpacked into the upload's format), then packed here:
            // it waits for its upload as a pack where it packs small. A big
            // one is drawn and packed a band at a time.
            if (!job.surface && banded(job.pw, job.ph)) {
                auto packed = std::make_shared<PackedRaster>(
                    packPictureInBands(lib_, job.path, job.pw, job.ph, uploadFormat_, kBandBytes));
                job.packTried = packed->w > 0;
                if (packed->small(bytesOf(packed->w, packed->h)))
                    job.packed = std::move(packed);
                else if (packed->w > 0)
                    job.surface = unpackRaster(*packed);
            }
            if (!job.packed && !job.surface) makeRaster(lib_, job);
            job.surface = inFormat(job.surface, uploadFormat_);
            if (job.surface && !job.packTried) {
                auto packed = std::make_shared<PackedRaster>(packRaster(job.surface));
                if (packed->small(bytesOf(job.surface->w, job.surface->h))) {
                    SDL_FreeSurface(job.surface);
                    job.surface = nullptr;
                    job.packed = std::move(packed);
                }
                job.packTried = true;
            }
        }
        lock.lock();
        --running_;
        // Packed, it holds only its pack's bytes: the next raster may start.
        const size_t held = job.surface  ? bytesOf(job.surface->w, job.surface->h)
                            : job.packed ? job.packed->bytes()
                                         : 0;
        inflight_ = inflight_ - std::min(inflight_, job.held) + held;
        job.held = held;
        done_.push_back(std::move(job));
        wake_.notify_all();
        if (running_ == 0) idle_.notify_all();
        trimWhenIdle(lock);
    }
}

bool PictureCache::busy() {
    std::lock_guard lock(mu_);
    return !todo_.empty() || running_ > 0 || !done_.empty() || !uploads_.empty();
}

void PictureCache::settleWorkers() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return running_ == 0 && (todo_.empty() || !done_.empty() || !uploads_.empty()); });
}

void PictureCache::finishBackground() {
    for (;;) {
        {
            std::unique_lock lock(mu_);
            // Uploads waiting hold back the workers (their rasters count as in flight): they go first.
            idle_.wait(lock,
                       [this] { return running_ == 0 && (todo_.empty() || !done_.empty() || !uploads_.empty()); });
            if (todo_.empty() && done_.empty() && uploads_.empty()) return;
        }
        takeDone(SIZE_MAX, frame_ - 1);
    }
}

void FirstPictures::split(std::vector<RasterJob> jobs) {
    for (auto& j : jobs) {
        if (j.pw * j.ph <= PictureCache::kQuickPixels) {
            quick.push_back(std::move(j));
            continue;
        }
        auto [cw, ch] = PictureCache::standInSize(j.pw, j.ph);
        RasterJob s{j.path, cw, ch, nullptr, nullptr};
        s.fill = true;  // drawn stretched: it fills its raster
        standIns_.push_back(std::move(s));
        big.push_back(std::move(j));
    }
}

void FirstPictures::make(const AssetLibrary& lib) {
    rasterise(lib, quick);
    rasterise(lib, big);
    std::lock_guard lock(mu_);
    quickDone_ = bigDone_ = true;
}

void FirstPictures::start(const AssetLibrary& lib, bool goAhead, std::function<void()> beforeBig) {
    thread_ = std::thread([this, &lib, goAhead, beforeBig = std::move(beforeBig)] {
        // The small ones and the stand-ins together: they are what the first
        // frame waits for (or, not going ahead, the small and the big ones).
        std::vector<RasterJob>& second = goAhead ? standIns_ : big;
        std::vector<RasterJob> first;
        for (auto* list : {&quick, &second})
            for (auto& j : *list) first.push_back(std::move(j));
        rasterise(lib, first);
        {
            std::lock_guard lock(mu_);
            for (size_t i = 0; i < first.size(); ++i)
                (i < quick.size() ? quick[i] : second[i - quick.size()]) = std::move(first[i]);
            quickDone_ = true;
            bigDone_ = !goAhead;
        }
        madeQuick_.notify_all();
        if (!goAhead) return;
        if (beforeBig) beforeBig();
        rasterise(lib, big);
        std::lock_guard lock(mu_);
        bigDone_ = true;
        if (waiting_)
            for (auto& j : big) waiting_->deliver(j);
    });
}

void FirstPictures::waitForSmall() {
    std::unique_lock lock(mu_);
    madeQuick_.wait(lock, [this] { return quickDone_; });
}

void FirstPictures::adopt(PictureCache& cache) {
    std::unique_lock lock(mu_);
    madeQuick_.wait(lock, [this] { return quickDone_; });
    cache.adopt(quick);
    wentAhead_ = !bigDone_;
    if (bigDone_) {
        cache.adopt(big);
    } else {
        cache.adoptComing(standIns_, big);
        waiting_ = &cache;
    }
    for (auto& s : standIns_)
        if (s.surface) SDL_FreeSurface(std::exchange(s.surface, nullptr));
}

void FirstPictures::drop() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mu_);
    waiting_ = nullptr;
    for (auto* list : {&quick, &big, &standIns_})
        for (auto& j : *list)
            if (j.surface) SDL_FreeSurface(std::exchange(j.surface, nullptr));
}

}  // namespace gk
