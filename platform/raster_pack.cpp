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
    if (w.capacity() > (1u << 20)) std::vector<uint32_t>().swap(w);  // an unusually big one (over 4 MB) is not kept
    return out;
}

SDL_Surface* unpackRaster(const PackedRaster& p) {
    if (p.w <= 0 || p.h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, p.w, p.h, 32, p.format);
    if (!s) return nullptr;
    const size_t total = static_cast<size_t>(p.w) * static_cast<size_t>(p.h);
    const size_t rowPx = static_cast<size_t>(s->pitch) / 4;
    auto* base = static_cast<uint32_t*>(s->pixels);
    // Where pixel i of the stream goes, for a surface whose rows may be padded.
    size_t at = 0;
    auto put = [&](const uint32_t* src, uint32_t value, size_t n) {
        while (n > 0) {
            size_t x = at % static_cast<size_t>(p.w), y = at / static_cast<size_t>(p.w);
            size_t k = std::min(n, static_cast<size_t>(p.w) - x);
            uint32_t* dst = base + y * rowPx + x;
            if (src) std::memcpy(dst, src, k * 4), src += k;
            else std::fill_n(dst, k, value);
            at += k;
            n -= k;
        }
    };
    const std::vector<uint32_t>& w = p.words;
    for (size_t i = 0; i < w.size();) {
        const size_t n = w[i] & kMaxCount;
        const bool run = (w[i] & kRun) != 0;
        const size_t need = run ? 1 : n;
        if (i + 1 + need > w.size() || at + n > total) break;  // a damaged pack: caught below
        put(run ? nullptr : &w[i + 1], run ? w[i + 1] : 0, n);
        i += 1 + need;
    }
    if (at != total) {
        SDL_FreeSurface(s);
        return nullptr;
    }
    if (p.opaque) s->userdata = s;
    return s;
}

}  // namespace gk
