#include "tiles.hpp"

#include <SDL.h>

#include <algorithm>

namespace gk {

bool worthTiles(int w, int h) {
    // Under four tiles a side in both ways, a picture costs little to draw whole.
    return w >= 2 * TileMap::kSide && h >= 2 * TileMap::kSide && w * h >= 4 * TileMap::kSide * TileMap::kSide;
}

TileSorter::TileSorter(int w, int h, Uint32 format) : format_(SDL_AllocFormat(format)) {
    if (!format_ || format_->BytesPerPixel != 4 || !format_->Amask || w <= 0 || h <= 0) return;
    map_ = std::make_shared<TileMap>();
    map_->w = w;
    map_->h = h;
    map_->cols = (w + TileMap::kSide - 1) / TileMap::kSide;
    map_->rows = (h + TileMap::kSide - 1) / TileMap::kSide;
    const size_t n = static_cast<size_t>(map_->cols) * map_->rows;
    map_->kinds.assign(n, TileMap::Mixed);
    map_->flats.assign(n, SDL_Color{0, 0, 0, 0});
    first_.assign(static_cast<size_t>(map_->cols), 0);
    any_.assign(static_cast<size_t>(map_->cols), 0);
    all_.assign(static_cast<size_t>(map_->cols), 1);
    same_.assign(static_cast<size_t>(map_->cols), 1);
}

TileSorter::~TileSorter() {
    if (format_) SDL_FreeFormat(format_);
}

void TileSorter::add(const uint32_t* px, size_t pitchPx, int n) {
    if (!map_) return;
    const uint32_t amask = format_->Amask;
    const int side = TileMap::kSide;
    for (int y = 0; y < n && row_ < map_->h; ++y, ++row_, px += pitchPx) {
        const bool top = row_ % side == 0;
        for (int c = 0; c < map_->cols; ++c) {
            const uint32_t* p = px + static_cast<size_t>(c) * side;
            const int len = std::min(side, map_->w - c * side);
            if (top) first_[c] = p[0];
            // Branch-free over the row's part of the tile, so it runs at the speed of a copy.
            uint32_t orA = 0, andA = amask, diff = 0;
            const uint32_t f = first_[c];
            for (int x = 0; x < len; ++x) {
                orA |= p[x] & amask;
                andA &= p[x];
                diff |= p[x] ^ f;
            }
            if (top) any_[c] = 0, all_[c] = 1, same_[c] = 1;
            any_[c] |= orA != 0;
            all_[c] &= (andA & amask) == amask;
            same_[c] &= diff == 0;
        }
        // A tile row is done: each of its tiles is sorted.
        if (row_ % side == side - 1 || row_ == map_->h - 1) {
            const int r = row_ / side;
            for (int c = 0; c < map_->cols; ++c) {
                const size_t i = static_cast<size_t>(r) * map_->cols + c;
                if (!any_[c]) {
                    map_->kinds[i] = TileMap::Clear;
                } else if (all_[c] && same_[c]) {
                    map_->kinds[i] = TileMap::Flat;
                    SDL_Color& k = map_->flats[i];
                    SDL_GetRGBA(first_[c], format_, &k.r, &k.g, &k.b, &k.a);
                } else if (all_[c]) {
                    map_->kinds[i] = TileMap::Opaque;
                }
            }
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
