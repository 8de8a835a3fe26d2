#include "tiles.hpp"

#include <SDL.h>

#include <algorithm>

namespace gk {

bool worthTiles(int w, int h) {
    // Under two tiles a side, a picture costs little to draw whole.
    return w >= 2 * TileMap::kSide && h >= 2 * TileMap::kSide;
}

TileSorter::TileSorter(int w, int h, Uint32 format) {
    if (SDL_BITSPERPIXEL(format) != 32 || !SDL_ISPIXELFORMAT_ALPHA(format) || w <= 0 || h <= 0) return;
    Uint32 r = 0, g = 0, b = 0;
    int bpp = 0;
    if (!SDL_PixelFormatEnumToMasks(format, &bpp, &r, &g, &b, &amask_) || !amask_) return;
    map_ = std::make_shared<TileMap>();
    map_->w = w;
    map_->h = h;
    map_->cols = (w + TileMap::kSide - 1) / TileMap::kSide;
    map_->rows = (h + TileMap::kSide - 1) / TileMap::kSide;
    map_->kinds.assign(static_cast<size_t>(map_->cols) * map_->rows, TileMap::Mixed);
    any_.assign(static_cast<size_t>(map_->cols), 0);
    all_.assign(static_cast<size_t>(map_->cols), 1);
}

void TileSorter::add(const uint32_t* px, size_t pitchPx, int n) {
    if (!map_) return;
    const uint32_t amask = amask_;
    const int side = TileMap::kSide;
    for (int y = 0; y < n && row_ < map_->h; ++y, ++row_, px += pitchPx) {
        if (row_ % side == 0) {
            std::fill(any_.begin(), any_.end(), 0);
            std::fill(all_.begin(), all_.end(), 1);
        }
        for (int c = 0; c < map_->cols; ++c) {
            const uint32_t* p = px + static_cast<size_t>(c) * side;
            const int len = std::min(side, map_->w - c * side);
            // Branch-free over the row's part of the tile, so it runs at the speed of a copy.
            uint32_t orA = 0, andA = amask;
            for (int x = 0; x < len; ++x) {
                orA |= p[x] & amask;
                andA &= p[x];
            }
            any_[c] |= orA != 0;
            all_[c] &= (andA & amask) == amask;
        }
        // A tile row is done: each of its tiles is sorted.
        if (row_ % side == side - 1 || row_ == map_->h - 1) {
            const int r = row_ / side;
            for (int c = 0; c < map_->cols; ++c)
                map_->kinds[static_cast<size_t>(r) * map_->cols + c] = !any_[c]  ? TileMap::Clear
                                                                       : all_[c] ? TileMap::Opaque
                                                                                 : TileMap::Mixed;
        }
    }
}

std::shared_ptr<const TileMap> TileSorter::finish() {
    if (!map_ || row_ < map_->h) return nullptr;
    if (std::all_of(map_->kinds.begin(), map_->kinds.end(), [](uint8_t k) { return k == TileMap::Mixed; }))
        return nullptr;
    return std::move(map_);
}

std::shared_ptr<const TileMap> tilesOf(const SDL_Surface* s) {
    if (!s || !s->format || s->format->BytesPerPixel != 4 || !worthTiles(s->w, s->h) || SDL_MUSTLOCK(s)) return nullptr;
    TileSorter t(s->w, s->h, s->format->format);
    t.add(static_cast<const uint32_t*>(s->pixels), static_cast<size_t>(s->pitch) / 4, s->h);
    return t.finish();
}

}  // namespace gk
