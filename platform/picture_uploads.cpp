// The picture cache's uploads: finished background rasters become textures
// a band of rows at a time, spread over frames or fitted into the waits
// between them.
#include <SDL.h>

#include <algorithm>

#include "picture_cache.hpp"

namespace gk {

namespace {
// Bytes of finished background rasters uploaded into textures per frame, so
// that neither a screen's uploads nor one big picture's land in one frame.
constexpr size_t kUploadBytesPerFrame = 4u << 20;
}  // namespace

void PictureCache::collectDone() {
    // Finished rasters join the uploads, in the order they were made.
    std::lock_guard lock(mu_);
    for (auto& j : done_) {
        Upload u;
        u.path = std::move(j.path);
        u.pw = j.pw;
        u.ph = j.ph;
        u.surface = j.surface;
        u.packed = j.surface ? nullptr : std::move(j.packed);
        if (u.packed) u.reader.emplace(*u.packed);
        u.packIt = j.surface && !j.packTried;
        u.held = j.held;
        uploads_.push_back(std::move(u));
    }
    done_.clear();
}

bool PictureCache::uploadStep(size_t maxBytes, uint64_t keepFrom) {
    if (uploads_.empty()) return false;
    auto finished = [this] {
        const Upload& u = uploads_.front();
        {
            std::lock_guard lock(mu_);
            asked_.erase({u.path, u.pw, u.ph});
            inflight_ -= std::min(inflight_, u.held);
        }
        wake_.notify_all();
        uploads_.pop_front();
        framesWaiting_ = 0;
        if (uploads_.empty()) std::vector<uint32_t>().swap(band_);
    };
    Upload& u = uploads_.front();
    bool have = false;
    if (auto it = pics_.find(u.path); it != pics_.end())
        for (auto& e : it->second) have = have || (e.pw == u.pw && e.ph == u.ph && !e.coarse) || !e.tex;
    if (have || !u.made()) {
        if (u.tex) SDL_DestroyTexture(u.tex), bytes_ -= bytesOf(u.pw, u.ph);
        if (u.surface)
            SDL_FreeSurface(u.surface);
        else if (!have)
            insert(u.path, u.pw, u.ph, nullptr, false);  // reported once, and not tried again
        finished();
        return true;
    }
    // Whole, the ordinary way (which reports a failure), from its pack or its SVG.
    auto whole = [&] {
        if (u.tex) SDL_DestroyTexture(u.tex), bytes_ -= bytesOf(u.pw, u.ph);
        SDL_Surface* s = u.surface ? u.surface : unpackRaster(*u.packed);
        if (!s) s = rasterisePicture(lib_, u.path, u.pw, u.ph);
        u.surface = nullptr;
        insert(u.path, u.pw, u.ph, s, false);
        finished();
        return true;
    };
    // The costs follow what the steps take here, leaning to the slower.
    auto measured = [](double& rate, std::chrono::steady_clock::time_point t0, size_t bytes) {
        if (bytes <= (256u << 10)) return;
        const double took = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        const double seen = took / static_cast<double>(bytes);
        rate = seen > rate ? seen : rate * 0.9 + seen * 0.1;
    };
    const auto t0 = std::chrono::steady_clock::now();
    if (!u.tex) {
        if (u.surface) u.surface = inFormat(u.surface, uploadFormat_);  // rasters made ahead come as they were drawn
        evict(keepFrom, bytesOf(u.pw, u.ph));                           // room for it before it comes
        if (u.made()) u.tex = SDL_CreateTexture(r_, uploadFormat_, SDL_TEXTUREACCESS_STATIC, u.w(), u.h());
        if (!u.tex) return whole();
        if (worthTiles(u.w(), u.h()))
            u.tiles =
                std::make_unique<TileSorter>(u.w(), u.h(), u.surface ? u.surface->format->format : u.packed->format);
        bytes_ += bytesOf(u.pw, u.ph);
        measured(makeNsPerByte_, t0, bytesOf(u.pw, u.ph));
        return true;
    }
    // A band of rows at a time: a big picture's upload is spread over a few frames.
    const size_t rowBytes = u.rowBytes();
    // From a pack, at most a band's bytes a step: the band buffer stays small.
    const size_t most = u.surface ? maxBytes : std::min(maxBytes, kBandBytes);
    const int n = static_cast<int>(std::clamp<size_t>(most / rowBytes, 1, static_cast<size_t>(u.h() - u.rows)));
    SDL_Rect band{0, u.rows, u.w(), n};
    if (u.surface) {
        const Uint8* rows = static_cast<const Uint8*>(u.surface->pixels) + static_cast<size_t>(u.rows) * rowBytes;
        SDL_UpdateTexture(u.tex, &band, rows, static_cast<int>(rowBytes));
        if (u.tiles) u.tiles->add(reinterpret_cast<const uint32_t*>(rows), rowBytes / 4, n);
    } else {
        const size_t need = static_cast<size_t>(n) * static_cast<size_t>(u.w());
        if (need > band_.capacity()) {
            // Exactly what this band takes: a vector grown by resize() may
            // take up to twice what it holds.
            std::vector<uint32_t> fresh;
            fresh.reserve(need);
            band_.swap(fresh);
        }
        band_.resize(need);
        bandPeak_ = std::max(bandPeak_, band_.capacity() * sizeof(uint32_t));
        if (!u.reader->rows(band_.data(), static_cast<size_t>(u.w()), n)) return whole();  // a damaged pack
        SDL_UpdateTexture(u.tex, &band, band_.data(), static_cast<int>(rowBytes));
        if (u.tiles) u.tiles->add(band_.data(), static_cast<size_t>(u.w()), n);
    }
    measured(uploadNsPerByte_, t0, static_cast<size_t>(n) * rowBytes);
    u.rows += n;
    if (u.rows < u.h()) return true;
    if (u.surface ? u.surface->userdata != nullptr : u.packed->opaque) SDL_SetTextureUserData(u.tex, u.tex);
    bytes_ -= bytesOf(u.pw, u.ph);  // counted again as kept
    if (Entry* e = keep(u.path, u.pw, u.ph, u.tex, false, true); e && u.tiles) e->tiles = u.tiles->finish();
    if (u.packIt) {
        pack(u.path, u.pw, u.ph, u.surface);
    } else if (u.surface) {
        SDL_FreeSurface(u.surface);  // it did not pack small
    } else {
        std::lock_guard lock(mu_);
        keepPack({u.path, u.pw, u.ph}, u.packed, bytesOf(u.w(), u.h()));
    }
    u.surface = nullptr;
    finished();
    return true;
}

void PictureCache::takeDone(size_t maxBytes, uint64_t keepFrom) {
    collectDone();
    // A texture's making counts as its bytes, each band as its own.
    size_t spent = 0;
    while (spent < maxBytes && !uploads_.empty()) {
        const Upload& u = uploads_.front();
        size_t step = !u.made() ? 0
                      : !u.tex  ? bytesOf(u.pw, u.ph)
                                : std::min({maxBytes - spent, static_cast<size_t>(u.h() - u.rows) * u.rowBytes(),
                                           u.surface ? SIZE_MAX : std::max(kBandBytes, u.rowBytes())});
        uploadStep(maxBytes - spent, keepFrom);
        spent += std::max<size_t>(step, 1);
    }
}

void PictureCache::idle(std::chrono::steady_clock::time_point deadline) {
    using namespace std::chrono;
    framesWithoutIdle_ = 0;
    evict(frame_ - 1);  // the frame just shown keeps its pictures
    collectDone();
    while (!uploads_.empty()) {
        const Upload& u = uploads_.front();
        const auto now = steady_clock::now();
        if (now >= deadline) return;
        const double leftNs = static_cast<double>(duration_cast<nanoseconds>(deadline - now).count());
        size_t band = 0;
        double costNs = 0;
        if (u.made() && !u.tex) {
            costNs = makeNsPerByte_ * static_cast<double>(bytesOf(u.pw, u.ph));
        } else if (u.made()) {
            // As many rows as fit in the time left.
            band = static_cast<size_t>(leftNs / uploadNsPerByte_);
            band = std::min(band, static_cast<size_t>(u.h() - u.rows) * u.rowBytes());
            if (band < u.rowBytes()) return;
            costNs = uploadNsPerByte_ * static_cast<double>(band);
        }
        if (costNs > leftNs) return;
        uploadStep(band, frame_ - 1);
    }
}

void PictureCache::endFrame() {
    // The frame after rasters were adopted shows their stand-ins and uploads nothing.
    // Between frames, idle() does this work. A frame lets go of pictures when
    // the frames come too close together to leave any wait, and helps an
    // upload along when it has waited 3 frames without ending (the waits were
    // too short for its steps, or none came).
    collectDone();
    if (uploads_.empty()) framesWaiting_ = 0;
    const bool upload = !idleWork_ || ++framesWaiting_ > 3;
    const bool letGo = !idleWork_ || ++framesWithoutIdle_ > 3;
    if (holdUploads_)
        holdUploads_ = false;
    else if (upload)
        takeDone(kUploadBytesPerFrame, frame_);
    if (letGo) evict(frame_);
    peak_ = std::max(peak_, bytes_);
    std::lock_guard lock(mu_);
    ++frame_;
}

}  // namespace gk
