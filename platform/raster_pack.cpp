#include "raster_pack.hpp"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace gk {

namespace {
constexpr uint32_t kRun = 0x80000000u;
constexpr uint32_t kMaxCount = 0x7fffffffu;
// Runs shorter than this stay in the literal spans around them.
constexpr size_t kMinRun = 3;
}  // namespace

PackedRaster packRaster(const SDL_Surface* s) {
    PackedRaster out;
    if (!s || !s->format || s->format->BytesPerPixel != 4 || s->w <= 0 || s->h <= 0) return out;
    out.w = s->w;
    out.h = s->h;
    out.format = s->format->format;
    out.opaque = s->userdata == s;
    // The pixels as one stream, row after row, packed into a buffer each
    // thread keeps, then copied once at their size (no growing and shrinking
    // of big blocks for the heap to keep).
    std::vector<uint32_t> row(static_cast<size_t>(s->w));
    thread_local std::vector<uint32_t> scratch;
    scratch.clear();
    std::vector<uint32_t>& w = scratch;
    size_t litHeader = SIZE_MAX;  // where the open literal span's count is
    auto literal = [&](uint32_t px) {
        if (litHeader == SIZE_MAX || w[litHeader] == kMaxCount) {
            litHeader = w.size();
            w.push_back(0);
        }
        ++w[litHeader];
        w.push_back(px);
    };
    uint32_t runPx = 0;
    size_t runLen = 0;
    auto flush = [&] {
        if (runLen >= kMinRun) {
            for (size_t left = runLen; left > 0;) {
                uint32_t n = static_cast<uint32_t>(std::min<size_t>(left, kMaxCount));
                w.push_back(kRun | n);
                w.push_back(runPx);
                left -= n;
            }
            litHeader = SIZE_MAX;
        } else {
            for (size_t i = 0; i < runLen; ++i) literal(runPx);
        }
        runLen = 0;
    };
    for (int y = 0; y < s->h; ++y) {
        std::memcpy(row.data(), static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    row.size() * 4);
        for (uint32_t px : row) {
            if (runLen > 0 && px == runPx) {
                ++runLen;
                continue;
            }
            flush();
            runPx = px;
            runLen = 1;
        }
    }
    flush();
    out.words.assign(w.begin(), w.end());
    if (w.capacity() > (1u << 18)) std::vector<uint32_t>().swap(w);  // a big one (over 1 MB) is not kept
    return out;
}

bool RasterReader::rows(uint32_t* dst, size_t pitchPx, int n) {
    const std::vector<uint32_t>& w = p_->words;
    const size_t width = static_cast<size_t>(p_->w);
    if (n < 0 || row_ + n > p_->h) return false;
    for (int y = 0; y < n; ++y, dst += pitchPx) {
        for (size_t x = 0; x < width;) {
            if (word_ >= w.size()) return false;
            const size_t count = w[word_] & kMaxCount;
            const bool run = (w[word_] & kRun) != 0;
            const size_t need = run ? 1 : count;
            if (word_ + 1 + need > w.size()) return false;
            const size_t k = std::min(count - taken_, width - x);
            if (run) std::fill_n(dst + x, k, w[word_ + 1]);
            else std::memcpy(dst + x, &w[word_ + 1 + taken_], k * 4);
            x += k;
            taken_ += k;
            if (taken_ == count) word_ += 1 + need, taken_ = 0;
        }
        ++row_;
    }
    return true;
}

SDL_Surface* unpackRaster(const PackedRaster& p) {
    if (p.w <= 0 || p.h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 32, p.format);
    if (!s) return nullptr;
    RasterReader in(p);
    if (!in.rows(static_cast<uint32_t*>(s->pixels), static_cast<size_t>(s->pitch) / 4, p.h) || !in.finished()) {
        SDL_FreeSurface(s);  // a damaged pack
        return nullptr;
    }
    if (p.opaque) s->userdata = s;
    return s;
}

}  // namespace gk
