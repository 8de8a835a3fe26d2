#include "picture_cache.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>

namespace gk {

namespace {
// A background raster no frame has asked for in this many frames is not made.
constexpr uint64_t kStaleFrames = 45;
// Finished background rasters taken into textures per frame, so that the
// uploads of a whole screen do not land in one frame.
constexpr size_t kUploadBytesPerFrame = 8u << 20;
// Background rasters made ahead of their upload, at most (one more may start when none is).
constexpr size_t kInflightBytes = 16u << 20;

size_t bytesOf(int pw, int ph) { return static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4; }
}  // namespace

namespace {
// Marks a raster with no transparent pixel (its userdata), so it can be
// copied without blending: a full-screen background then costs a plain copy.
void markOpaque(SDL_Surface* s) {
    if (!s || s->format->BytesPerPixel != 4 || !s->format->Amask) return;
    const Uint32 amask = s->format->Amask;
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] & amask) != amask) return;
    }
    s->userdata = s;
}
}  // namespace

bool isOpaque(SDL_Texture* t) { return t && SDL_GetTextureUserData(t) != nullptr; }

SDL_Surface* rasterisePicture(const AssetLibrary& lib, const std::string& path, int pw, int ph) {
    SDL_RWops* rw = SDL_RWFromFile(lib.fullPath(path).c_str(), "rb");
    if (!rw) return nullptr;
    SDL_Surface* surf = IMG_LoadSizedSVG_RW(rw, std::clamp(pw, 1, 4096), std::clamp(ph, 1, 4096));
    SDL_RWclose(rw);
    markOpaque(surf);
    return surf;
}

void rasterise(const AssetLibrary& lib, std::vector<RasterJob>& jobs) {
    std::vector<RasterJob*> order;
    for (auto& j : jobs)
        if (!j.surface) order.push_back(&j);
    std::sort(order.begin(), order.end(),
              [](auto* a, auto* b) { return bytesOf(a->pw, a->ph) > bytesOf(b->pw, b->ph); });
#ifdef __EMSCRIPTEN__
    constexpr bool oneThread = true;  // the browser build has no threads
#else
    constexpr bool oneThread = false;
#endif
    if (oneThread || order.size() <= 1) {
        for (auto* j : order) j->surface = rasterisePicture(lib, j->path, j->pw, j->ph);
        return;
    }
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    workers = std::min<unsigned>(workers, static_cast<unsigned>(order.size()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < order.size(); i = next++)
            order[i]->surface = rasterisePicture(lib, order[i]->path, order[i]->pw, order[i]->ph);
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
}

PictureCache::PictureCache(SDL_Renderer* r, const AssetLibrary& lib) : r_(r), lib_(lib) {
#ifdef __EMSCRIPTEN__
    background_ = false;  // no threads in the browser: every picture is made when first drawn
#endif
    // A renderer that takes the rasters' own pixel format gets them without a
    // converted copy; the software renderer keeps converting, once, to the
    // format its copies blit fastest.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) == 0 && !(info.flags & SDL_RENDERER_SOFTWARE))
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            direct_ = direct_ || info.texture_formats[i] == SDL_PIXELFORMAT_RGBA32;
}

SDL_Texture* PictureCache::textureOf(SDL_Surface* s) {
    if (!direct_ || s->format->format != SDL_PIXELFORMAT_RGBA32) return SDL_CreateTextureFromSurface(r_, s);
    SDL_Texture* t = SDL_CreateTexture(r_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, s->w, s->h);
    if (t && SDL_UpdateTexture(t, nullptr, s->pixels, s->pitch) != 0) {
        SDL_DestroyTexture(t);
        t = nullptr;
    }
    return t ? t : SDL_CreateTextureFromSurface(r_, s);
}

PictureCache::~PictureCache() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
    for (auto& j : done_)
        if (j.surface) SDL_FreeSurface(j.surface);
    clear();
}

void PictureCache::clear() {
    for (auto& [path, list] : pics_)
        for (auto& e : list)
            if (e.tex) SDL_DestroyTexture(e.tex);
    pics_.clear();
    bytes_ = 0;
    missing_.clear();
}

bool PictureCache::broken(const std::string& path) const {
    auto it = pics_.find(path);
    return it != pics_.end() && !it->second.empty() && !it->second.front().tex;
}

size_t PictureCache::entries() const {
    size_t n = 0;
    for (auto& [p, list] : pics_) n += list.size();
    return n;
}

SDL_Texture* PictureCache::find(const std::string& path, int pw, int ph, bool* sharp) {
    if (sharp) *sharp = false;
    auto it = pics_.find(path);
    if (it != pics_.end()) {
        Entry* nearest = nullptr;
        for (auto& e : it->second) {
            if (!e.tex) return nullptr;  // cannot be drawn: already said so
            if (e.pw == pw && e.ph == ph && !e.coarse) {
                e.used = frame_;
                if (sharp) *sharp = true;
                return e.tex;
            }
            // The nearest stand-in: the closest in width, a bigger one before a smaller.
            auto dist = [&](const Entry& x) { return std::abs(x.pw - pw) * 2 - (x.pw > pw ? 1 : 0); };
            if (!nearest || dist(e) < dist(*nearest)) nearest = &e;
        }
        if (nearest && background_ && pw * ph > kQuickPixels) {
            queue(path, pw, ph);
            nearest->used = frame_;
            return nearest->tex;
        }
    }
    bool coarse = background_ && pw * ph > kQuickPixels;
    auto same = [&](const Missing& m) { return m.path == path && m.pw == pw && m.ph == ph; };
    if (std::none_of(missing_.begin(), missing_.end(), same)) missing_.push_back({path, pw, ph, coarse});
    return nullptr;
}

void PictureCache::makeMissing() {
    // Room first: what the frame does not draw goes before the new rasters come.
    evict();
    std::vector<RasterJob> jobs;
    for (auto& m : missing_) {
        int pw = m.pw, ph = m.ph;
        if (m.coarse) {
            double c = std::sqrt(double(kCoarsePixels) / (double(pw) * ph));
            pw = std::max(1, static_cast<int>(std::lround(pw * c)));
            ph = std::max(1, static_cast<int>(std::lround(ph * c)));
            queue(m.path, m.pw, m.ph);
        }
        jobs.push_back({m.path, pw, ph, nullptr});
    }
    rasterise(lib_, jobs);
    for (size_t i = 0; i < jobs.size(); ++i) {
        // A stand-in is kept under the size asked for, so find() tells it from the sharp one.
        Entry* e = insert(jobs[i].path, jobs[i].pw, jobs[i].ph, jobs[i].surface, missing_[i].coarse);
        if (e) e->used = frame_;
    }
    missing_.clear();
}

void PictureCache::adopt(std::vector<RasterJob>& jobs) {
    holdUploads_ = true;
    for (auto& j : jobs) {
        bool have = false;
        if (auto it = pics_.find(j.path); it != pics_.end())
            for (auto& e : it->second) have = have || (e.pw == j.pw && e.ph == j.ph && !e.coarse);
        if (have) {
            if (j.surface) SDL_FreeSurface(j.surface);
        } else if (j.surface && background_ && j.pw * j.ph > kQuickPixels) {
            // A big one is shown from a stand-in scaled down from it for its
            // first frame or two and uploaded whole with the frames after, so
            // the uploads do not all hold up the first frame.
            double c = std::sqrt(double(kCoarsePixels) / (double(j.pw) * j.ph));
            int cw = std::max(1, static_cast<int>(std::lround(j.pw * c)));
            int ch = std::max(1, static_cast<int>(std::lround(j.ph * c)));
            SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, j.surface->format->format);
            if (small) {
                SDL_SetSurfaceBlendMode(j.surface, SDL_BLENDMODE_NONE);
                SDL_BlitScaled(j.surface, nullptr, small, nullptr);
                markOpaque(small);
                if (Entry* e = insert(j.path, cw, ch, small, true)) e->used = frame_;
            }
            std::lock_guard lock(mu_);
            asked_[{j.path, j.pw, j.ph}] = frame_;
            inflight_ += bytesOf(j.pw, j.ph);
            done_.push_back(std::move(j));
        } else {
            insert(j.path, j.pw, j.ph, j.surface, false);
        }
        j.surface = nullptr;
    }
}

PictureCache::Entry* PictureCache::insert(const std::string& path, int pw, int ph, SDL_Surface* s, bool coarse) {
    ++rasterised_;
    SDL_Texture* tex = s ? textureOf(s) : nullptr;
    if (tex && s->userdata) SDL_SetTextureUserData(tex, tex);
    if (s) SDL_FreeSurface(s);
    auto& list = pics_[path];
    if (!tex) {
        // A failure is remembered, so it is reported once and not tried every frame.
        std::cerr << "gesture-kitchen: " << path << ": cannot draw picture: "
                  << (s ? SDL_GetError() : IMG_GetError()) << "\n";
        for (auto& e : list)
            if (e.tex) SDL_DestroyTexture(e.tex), bytes_ -= e.bytes;
        list.assign(1, Entry{pw, ph, nullptr, 0, frame_, false});
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // A sharp raster replaces the stand-ins of its picture.
    if (!coarse)
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].coarse) drop(path, i);
    list.push_back(Entry{pw, ph, tex, bytesOf(pw, ph), frame_, coarse});
    bytes_ += list.back().bytes;
    return &list.back();
}

void PictureCache::drop(const std::string& path, size_t index) {
    auto& list = pics_.find(path)->second;
    if (list[index].tex) SDL_DestroyTexture(list[index].tex);
    bytes_ -= list[index].bytes;
    list.erase(list.begin() + static_cast<long>(index));
}

void PictureCache::queue(const std::string& path, int pw, int ph) {
    {
        std::lock_guard lock(mu_);
        auto [it, fresh] = asked_.try_emplace({path, pw, ph}, frame_);
        it->second = frame_;
        if (!fresh) return;
        todo_.push_back({path, pw, ph, nullptr});
        if (workers_.empty()) {
            unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u);
            for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
        }
    }
    wake_.notify_one();
}

void PictureCache::work() {
    std::unique_lock lock(mu_);
    for (;;) {
        // Rasters made but not yet uploaded are held to a few screens' worth,
        // so memory stays near the budget while a screen's pictures are made.
        wake_.wait(lock, [this] { return stop_ || (!todo_.empty() && (inflight_ == 0 || inflight_ < kInflightBytes)); });
        if (stop_) return;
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
        inflight_ += bytesOf(job.pw, job.ph);
        lock.unlock();
        job.surface = rasterisePicture(lib_, job.path, job.pw, job.ph);
        lock.lock();
        --running_;
        done_.push_back(std::move(job));
        if (running_ == 0) idle_.notify_all();
    }
}

void PictureCache::takeDone(size_t maxBytes) {
    std::vector<RasterJob> take;
    {
        std::lock_guard lock(mu_);
        size_t n = 0, sum = 0;
        while (n < done_.size() && (n == 0 || sum + bytesOf(done_[n].pw, done_[n].ph) <= maxBytes))
            sum += bytesOf(done_[n].pw, done_[n].ph), ++n;
        take.assign(std::make_move_iterator(done_.begin()), std::make_move_iterator(done_.begin() + long(n)));
        done_.erase(done_.begin(), done_.begin() + long(n));
        for (auto& j : take) {
            asked_.erase({j.path, j.pw, j.ph});
            inflight_ -= std::min(inflight_, bytesOf(j.pw, j.ph));
        }
    }
    if (!take.empty()) wake_.notify_all();
    for (auto& j : take) {
        bool have = false;
        if (auto it = pics_.find(j.path); it != pics_.end())
            for (auto& e : it->second) have = have || (e.pw == j.pw && e.ph == j.ph && !e.coarse) || !e.tex;
        if (have) {
            if (j.surface) SDL_FreeSurface(j.surface);
            continue;
        }
        insert(j.path, j.pw, j.ph, j.surface, false);
    }
}

void PictureCache::evict() {
    if (budget_ == 0) return;
    // Least recently drawn first; what this frame draws stays.
    while (bytes_ > budget_) {
        const std::string* oldestPath = nullptr;
        size_t oldestIndex = 0;
        uint64_t oldest = frame_;
        for (auto& [path, list] : pics_)
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].tex && list[i].used < oldest) {
                    oldest = list[i].used;
                    oldestPath = &path;
                    oldestIndex = i;
                }
        if (!oldestPath) break;
        drop(*oldestPath, oldestIndex);
    }
}

void PictureCache::endFrame() {
    // The frame after rasters were adopted shows their stand-ins and uploads nothing.
    if (holdUploads_) holdUploads_ = false;
    else takeDone(kUploadBytesPerFrame);
    evict();
    peak_ = std::max(peak_, bytes_);
    std::lock_guard lock(mu_);
    ++frame_;
}

bool PictureCache::busy() {
    std::lock_guard lock(mu_);
    return !todo_.empty() || running_ > 0 || !done_.empty();
}

void PictureCache::finishBackground() {
    for (;;) {
        {
            std::unique_lock lock(mu_);
            idle_.wait(lock, [this] { return running_ == 0 && (todo_.empty() || !done_.empty()); });
            if (todo_.empty() && done_.empty()) return;
        }
        takeDone(SIZE_MAX);
    }
}

}  // namespace gk
