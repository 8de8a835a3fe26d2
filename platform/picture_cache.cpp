#include "picture_cache.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <tuple>
#include <utility>

#include "threads.hpp"

namespace gk {

PictureCache::PictureCache(SDL_Renderer* r, const AssetLibrary& lib) : r_(r), lib_(lib) {
    background_ = kThreads;  // without threads every picture is made when first drawn
    // A renderer that takes the rasters' own pixel format gets them without a
    // converted copy; the software renderer keeps converting, once, to the
    // format its copies blit fastest.
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(r, &info) == 0;
    software_ = known && (info.flags & SDL_RENDERER_SOFTWARE);
    if (known && !software_)
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            direct_ = direct_ || info.texture_formats[i] == SDL_PIXELFORMAT_RGBA32;
    // Background rasters are uploaded a band at a time, into a texture of the
    // format a whole upload would choose: the rasters' own where the renderer
    // takes it, else its first with alpha (converted on the worker that made them).
    for (Uint32 i = 0; i < info.num_texture_formats && !uploadFormat_; ++i)
        if (info.texture_formats[i] == SDL_PIXELFORMAT_RGBA32) uploadFormat_ = SDL_PIXELFORMAT_RGBA32;
    for (Uint32 i = 0; i < info.num_texture_formats && !uploadFormat_; ++i)
        if (SDL_ISPIXELFORMAT_ALPHA(info.texture_formats[i]) && !SDL_ISPIXELFORMAT_FOURCC(info.texture_formats[i]) &&
            SDL_BYTESPERPIXEL(info.texture_formats[i]) == 4)
            uploadFormat_ = info.texture_formats[i];
    if (!uploadFormat_) uploadFormat_ = SDL_PIXELFORMAT_ARGB8888;
    if (software_) {
        // The software renderer copies a texture fastest in its window's own
        // byte order. Into an X window's 0RGB at 1920x1080, a full-screen
        // copy took 0.9 ms from ARGB against 1.2 from RGBA, a blended
        // 800x800 one 0.7 against 0.85. Without a window, its first format.
        // (Opaque pictures stay ARGB too: a faded copy without an alpha
        // channel took eight times as long.)
        Uint32 window = SDL_PIXELFORMAT_UNKNOWN;
        if (SDL_Window* w = SDL_RenderGetWindow(r)) window = SDL_GetWindowPixelFormat(w);
        uploadFormat_ = window == SDL_PIXELFORMAT_ABGR8888 || window == SDL_PIXELFORMAT_BGR888
                            ? SDL_PIXELFORMAT_ABGR8888
                            : SDL_PIXELFORMAT_ARGB8888;
    }
}

SDL_Texture* PictureCache::textureOf(SDL_Surface* s) {
    // The software renderer's rasters come in its textures' order, but for
    // the first screen's (drawn before it was known): those are taken as
    // they are, so its first frame converts nothing.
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
    for (auto& j : toPack_) SDL_FreeSurface(j.surface);
    clear();
}

void PictureCache::clear() {
    for (auto& [path, list] : pics_)
        for (auto& e : list)
            if (e.tex) SDL_DestroyTexture(e.tex);
    pics_.clear();
    for (auto& u : uploads_) {
        if (u.tex) SDL_DestroyTexture(u.tex);
        if (u.surface) SDL_FreeSurface(u.surface);
    }
    bytes_ = 0;
    missing_.clear();
    std::lock_guard lock(mu_);
    for (auto& u : uploads_) {
        asked_.erase({u.path, u.pw, u.ph});
        inflight_ -= std::min(inflight_, u.held);
    }
    uploads_.clear();
    // Rasters still to come are of the old sizes too: they are let go of when they come.
    for (auto& [key, bytes] : coming_) {
        asked_.erase(key);
        inflight_ -= std::min(inflight_, bytes);
    }
    coming_.clear();
    // So are the pictures to make ahead.
    ahead_.clear();
    aheadMade_.clear();
    aheadBands_.reset();
    aheadJob_ = RasterJob{};
    // Packs are of rasters at the old sizes: no use at a new scale.
    packs_.clear();
    packBytes_ = 0;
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

SDL_Texture* PictureCache::find(const std::string& path, int pw, int ph, bool* sharp, const TileMap** tiles) {
    if (sharp) *sharp = false;
    if (tiles) *tiles = nullptr;
    auto it = pics_.find(path);
    if (it != pics_.end()) {
        Entry* nearest = nullptr;
        for (auto& e : it->second) {
            if (!e.tex) return nullptr;  // cannot be drawn: already said so
            if (e.pw == pw && e.ph == ph && !e.coarse) {
                e.used = frame_;
                if (sharp) *sharp = true;
                if (tiles) *tiles = e.tiles.get();
                return e.tex;
            }
            // The nearest stand-in: the closest in width, a bigger one before a smaller.
            auto dist = [&](const Entry& x) { return std::abs(x.pw - pw) * 2 - (x.pw > pw ? 1 : 0); };
            if (!nearest || dist(e) < dist(*nearest)) nearest = &e;
        }
        if (nearest && background_ && pw * ph > kQuickPixels && !unpackAtOnce(path, pw, ph)) {
            queue(path, pw, ph);
            nearest->used = frame_;
            return nearest->tex;
        }
    }
    bool coarse = background_ && pw * ph > kQuickPixels && !unpackAtOnce(path, pw, ph);
    auto same = [&](const Missing& m) { return m.path == path && m.pw == pw && m.ph == ph; };
    if (std::none_of(missing_.begin(), missing_.end(), same)) missing_.push_back({path, pw, ph, coarse});
    return nullptr;
}

void PictureCache::makeMissing() {
    std::vector<RasterJob> jobs;
    size_t incoming = 0;
    for (auto& m : missing_) {
        int pw = m.pw, ph = m.ph;
        if (m.coarse) {
            std::tie(pw, ph) = standInSize(pw, ph);
            queue(m.path, m.pw, m.ph);
        }
        jobs.push_back({m.path, pw, ph, nullptr, nullptr});
        jobs.back().fill = m.coarse;                         // drawn stretched: it fills its raster
        jobs.back().format = software_ ? uploadFormat_ : 0;  // converted on the worker that makes it
        incoming += bytesOf(pw, ph);
    }
    // Room first: what the frame does not draw goes before the new rasters come.
    evict(frame_, incoming);
    {
        // A picture seen before comes back from its pack.
        std::lock_guard lock(mu_);
        for (auto& j : jobs) {
            j.packed = packOf(j.path, j.pw, j.ph);
            unpacked_ += j.packed != nullptr;
        }
    }
    // The software renderer's textures are plain memory: a pack is read
    // straight into its texture, on this thread, while the workers draw the
    // pictures that have none.
    std::vector<SDL_Texture*> direct(jobs.size(), nullptr);
    std::vector<std::shared_ptr<const TileMap>> directTiles(jobs.size());
    std::vector<RasterJob> toDraw;
    std::vector<size_t> drawn;
    auto readDirectly = [&](const RasterJob& j) { return software_ && j.packed && j.packed->format == uploadFormat_; };
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (readDirectly(jobs[i])) continue;
        drawn.push_back(i);
        toDraw.push_back(std::move(jobs[i]));
    }
    auto readPacks = [&] {
        for (size_t i = 0; i < jobs.size(); ++i)
            if (readDirectly(jobs[i])) direct[i] = textureFromPack(*jobs[i].packed, &directTiles[i]);
    };
    if (kThreads && !toDraw.empty() && toDraw.size() < jobs.size()) {
        std::thread drawing([&] { rasterise(lib_, toDraw); });
        readPacks();
        drawing.join();
    } else {
        rasterise(lib_, toDraw);
        readPacks();
    }
    for (size_t k = 0; k < drawn.size(); ++k) jobs[drawn[k]] = std::move(toDraw[k]);
    // A damaged pack is drawn from its SVG after all.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (readDirectly(jobs[i]) && !direct[i]) jobs[i].packed = nullptr, makeRaster(lib_, jobs[i]);
    for (size_t i = 0; i < jobs.size(); ++i) {
        // A stand-in is kept under the size asked for, so find() tells it from the sharp one.
        Entry* e = direct[i] ? keep(jobs[i].path, jobs[i].pw, jobs[i].ph, direct[i], missing_[i].coarse, true)
                             : insert(jobs[i].path, jobs[i].pw, jobs[i].ph, jobs[i].surface, missing_[i].coarse);
        if (e) e->used = frame_;
        if (e && direct[i]) e->tiles = std::move(directTiles[i]);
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
        } else if (j.surface && background_ && !software_ && j.pw * j.ph > kQuickPixels) {
            // A big one is shown from a stand-in scaled down from it for its
            // first frame or two and uploaded whole with the frames after, so
            // the uploads do not all hold up the first frame. (The software
            // renderer's texture is a plain copy: at 2560x1440 its first
            // frame took 24 to 26 ms to draw so, and 33 ms from stand-ins
            // scaled up.)
            auto [cw, ch] = standInSize(j.pw, j.ph);
            SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, j.surface->format->format);
            if (small) {
                SDL_SetSurfaceBlendMode(j.surface, SDL_BLENDMODE_NONE);
                SDL_BlitScaled(j.surface, nullptr, small, nullptr);
                markOpaque(small);
                if (Entry* e = insert(j.path, cw, ch, small, true, false)) e->used = frame_;
            }
            std::lock_guard lock(mu_);
            asked_[{j.path, j.pw, j.ph}] = frame_;
            j.held = bytesOf(j.pw, j.ph);
            inflight_ += j.held;
            done_.push_back(std::move(j));
        } else {
            insert(j.path, j.pw, j.ph, j.surface, false);
        }
        j.surface = nullptr;
    }
}

std::pair<int, int> PictureCache::standInSize(int pw, int ph) {
    const double c = std::sqrt(double(kCoarsePixels) / (double(pw) * ph));
    return {std::max(1, static_cast<int>(std::lround(pw * c))), std::max(1, static_cast<int>(std::lround(ph * c)))};
}

void PictureCache::adoptComing(std::vector<RasterJob>& standIns, const std::vector<RasterJob>& coming) {
    for (size_t i = 0; i < coming.size(); ++i) {
        const RasterJob& j = coming[i];
        SDL_Surface* standIn = i < standIns.size() ? std::exchange(standIns[i].surface, nullptr) : nullptr;
        if (standIn) {
            auto [cw, ch] = standInSize(j.pw, j.ph);
            if (Entry* e = insert(j.path, cw, ch, standIn, true, false)) e->used = frame_;
        }
        std::lock_guard lock(mu_);
        // Counted as in flight from now, as a first screen's raster made in time is.
        auto key = std::make_tuple(j.path, j.pw, j.ph);
        if (coming_.count(key)) continue;
        asked_[key] = frame_;
        coming_[key] = bytesOf(j.pw, j.ph);
        inflight_ += bytesOf(j.pw, j.ph);
    }
    holdUploads_ = true;
}

void PictureCache::deliver(RasterJob& job) {
    // The software renderer's rasters are converted here, off the drawing thread.
    if (software_ && job.surface) job.surface = inFormat(job.surface, uploadFormat_);
    {
        std::lock_guard lock(mu_);
        auto it = coming_.find({job.path, job.pw, job.ph});
        if (it != coming_.end()) {
            job.held = it->second;
            coming_.erase(it);
            job.packTried = false;
            done_.push_back(std::move(job));
            job.surface = nullptr;
        }
    }
    if (job.surface) SDL_FreeSurface(job.surface);  // no longer awaited
    job.surface = nullptr;
    wake_.notify_all();
}

PictureCache::Entry* PictureCache::insert(const std::string& path, int pw, int ph, SDL_Surface* s, bool coarse,
                                          bool packIt) {
    SDL_Texture* tex = s ? textureOf(s) : nullptr;
    if (tex && s->userdata) SDL_SetTextureUserData(tex, tex);
    // A stand-in is drawn stretched: only an exact raster is drawn by its tiles.
    std::shared_ptr<const TileMap> tiles = tex && !coarse ? tilesOf(s) : nullptr;
    if (s && tex && packIt)
        pack(path, pw, ph, s);
    else if (s)
        SDL_FreeSurface(s);
    Entry* e = keep(path, pw, ph, tex, coarse, s != nullptr);
    if (e) e->tiles = std::move(tiles);
    return e;
}

PictureCache::Entry* PictureCache::keep(const std::string& path, int pw, int ph, SDL_Texture* tex, bool coarse,
                                        bool made) {
    ++rasterised_;
    auto& list = pics_[path];
    if (!tex) {
        // A failure is remembered, so it is reported once and not tried every frame.
        std::cerr << "gesture-kitchen: " << path
                  << ": cannot draw picture: " << (made ? SDL_GetError() : IMG_GetError()) << "\n";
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

void PictureCache::evict(uint64_t keepFrom, size_t room) {
    if (budget_ == 0) return;
    // Least recently drawn first; what this frame draws stays. What was drawn
    // in the last second goes last, and only beyond a quarter of the budget
    // more than the budget or, when the frame's own pictures are more, more
    // than those: an animation that swaps pictures (a flame's two frames, a
    // guide line lit and unlit) on a screen whose pictures fill the budget
    // would otherwise make each of them again every time it comes back.
    const uint64_t recent = keepFrom > kRecentFrames ? keepFrom - kRecentFrames : 0;
    size_t drawn = room;
    for (auto& [path, list] : pics_)
        for (auto& e : list)
            if (e.tex && e.used >= keepFrom) drawn += e.bytes;
    const size_t slack = std::min(budget_ / 4, kRecentSlackBytes);
    auto dropOldest = [&](uint64_t before, size_t limit) {
        while (bytes_ + room > limit) {
            const std::string* oldestPath = nullptr;
            size_t oldestIndex = 0;
            uint64_t oldest = before;
            for (auto& [path, list] : pics_)
                for (size_t i = 0; i < list.size(); ++i)
                    if (list[i].tex && list[i].used < oldest) {
                        oldest = list[i].used;
                        oldestPath = &path;
                        oldestIndex = i;
                    }
            if (!oldestPath) return;
            drop(*oldestPath, oldestIndex);
        }
    };
    dropOldest(recent, budget_);
    dropOldest(keepFrom, std::max(budget_, drawn) + slack);
}

}  // namespace gk
