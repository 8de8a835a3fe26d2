// The picture cache's packs: rasters let go of, kept packed so a picture
// seen again comes back without being drawn.
#include <SDL.h>

#include "picture_cache.hpp"

namespace gk {

namespace {
// Rasters waiting for the packers, at most (one more may wait when none is).
constexpr size_t kToPackBytes = 12u << 20;
}  // namespace

SDL_Texture* PictureCache::textureFromPack(const PackedRaster& p, std::shared_ptr<const TileMap>* tiles) {
    if (p.w <= 0 || p.h <= 0 || p.format != uploadFormat_) return nullptr;
    SDL_Texture* t = SDL_CreateTexture(r_, uploadFormat_, SDL_TEXTUREACCESS_STREAMING, p.w, p.h);
    void* pixels = nullptr;
    int pitch = 0;
    if (!t || SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) {
        if (t) SDL_DestroyTexture(t);
        return nullptr;
    }
    RasterReader in(p);
    const bool whole = in.rows(static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch) / 4, p.h) && in.finished();
    if (whole && tiles && worthTiles(p.w, p.h)) {
        TileSorter sorter(p.w, p.h, p.format);
        sorter.add(static_cast<const uint32_t*>(pixels), static_cast<size_t>(pitch) / 4, p.h);
        *tiles = sorter.finish();
    }
    SDL_UnlockTexture(t);
    if (!whole) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    if (p.opaque) SDL_SetTextureUserData(t, t);
    return t;
}

void PictureCache::setPackBudget(size_t bytes) {
    std::lock_guard lock(mu_);
    packBudget_ = bytes;
    trimPacks();
}

size_t PictureCache::packedBytes() {
    std::lock_guard lock(mu_);
    return packBytes_;
}

void PictureCache::finishPacking() {
    std::unique_lock lock(mu_);
    packed_.wait(lock, [this] { return toPack_.empty() && packing_ == 0; });
}

bool PictureCache::unpackAtOnce(const std::string& path, int pw, int ph) {
    // The software renderer scales a stand-in slowly (a full-screen one takes
    // longer than a frame), so a big picture with a pack is unpacked at once there.
    if (!software_) return false;
    std::lock_guard lock(mu_);
    return packs_.count({path, pw, ph}) > 0;
}

std::shared_ptr<const PackedRaster> PictureCache::packOf(const std::string& path, int pw, int ph) {
    auto it = packs_.find({path, pw, ph});
    if (it == packs_.end()) return nullptr;
    it->second.used = frame_;
    return it->second.raster;
}

void PictureCache::trimPacks() {
    // Least recently used first.
    while (packBytes_ > packBudget_ && !packs_.empty()) {
        auto oldest = packs_.begin();
        for (auto it = packs_.begin(); it != packs_.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        packBytes_ -= oldest->second.raster->bytes();
        packs_.erase(oldest);
    }
}

void PictureCache::keepPack(const std::tuple<std::string, int, int>& key, std::shared_ptr<const PackedRaster> packed,
                            size_t raw, std::optional<uint64_t> used) {
    // Kept when it is worth it: a pack near its raster's size would crowd out better ones.
    if (!packed || !packed->small(raw) || packBudget_ == 0) return;
    Pack& slot = packs_[key];
    if (slot.raster) packBytes_ -= slot.raster->bytes();
    slot = {std::move(packed), used.value_or(frame_)};
    packBytes_ += slot.raster->bytes();
    trimPacks();
}

void PictureCache::pack(const std::string& path, int pw, int ph, SDL_Surface* s) {
    const size_t raw = bytesOf(s->w, s->h);
    std::unique_lock lock(mu_);
    auto key = std::make_tuple(path, pw, ph);
    if (packBudget_ == 0 || !background_ || packs_.count(key) ||
        (toPackBytes_ > 0 && toPackBytes_ + raw > kToPackBytes)) {
        lock.unlock();
        SDL_FreeSurface(s);
        return;
    }
    toPack_.push_back({std::move(key), s});
    toPackBytes_ += raw;
    startWorkers();
    lock.unlock();
    wake_.notify_one();
}

}  // namespace gk
