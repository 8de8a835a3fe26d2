/*
 * Turns 32-bit rasters into run and literal tokens, and back into pixels. Pixels flow through
 * add(), which extends the current run; when the colour changes, flush() writes that run as a
 * token or hands its pixels to literal(). finish() closes the last run and copies the words out.
 * The words gather in a buffer shared by the whole thread, so only one packer may be live on a
 * thread at a time. Reading walks the same tokens in order, keeping its place between calls.
 */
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

namespace {
// The pixels as one stream, row after row, packed into a buffer each thread
// keeps, then copied once at their size (no growing and shrinking of big
// blocks for the heap to keep).
std::vector<uint32_t>& scratch() {
    thread_local std::vector<uint32_t> words;
    return words;
}
}  // namespace

RasterPacker::RasterPacker() : w_(scratch()), litHeader_(SIZE_MAX) {
    w_.clear();
    out_.opaque = true;
}

RasterPacker::~RasterPacker() {
    w_.clear();
    if (w_.capacity() > (1u << 18)) std::vector<uint32_t>().swap(w_);  // a big one (over 1 MB) is not kept
}

// Appends to the open span, or starts one when none is open or its count is full. The header is
// kept as an index because push_back may move the buffer.
void RasterPacker::literal(uint32_t px) {
    if (litHeader_ == SIZE_MAX || w_[litHeader_] == kMaxCount) {
        litHeader_ = w_.size();
        w_.push_back(0);
    }
    ++w_[litHeader_];
    w_.push_back(px);
}

// With pixels A A A A B B C the words become kRun|4, A, 3, B, B, C: the two Bs are too short for a
// run and share a span with C.
void RasterPacker::flush() {
    if (runLen_ >= kMinRun) {
        for (size_t left = runLen_; left > 0;) {
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(left, kMaxCount));
            w_.push_back(kRun | n);
            w_.push_back(runPx_);
            left -= n;
        }
        // A span's pixels must directly follow its count, so a literal after this run needs a new
        // header.
        litHeader_ = SIZE_MAX;
    } else {
        for (size_t i = 0; i < runLen_; ++i) literal(runPx_);
    }
    runLen_ = 0;
}

bool RasterPacker::add(const SDL_Surface* s, int rows) {
    if (!s || !s->format || s->format->BytesPerPixel != 4 || s->w <= 0 || rows < 0 || rows > s->h) return false;
    if (out_.h > 0 && (s->w != out_.w || s->format->format != out_.format)) return false;
    out_.w = s->w;
    out_.format = s->format->format;
    out_.h += rows;
    out_.opaque = out_.opaque && s->userdata == s;
    row_.resize(static_cast<size_t>(s->w));
    for (int y = 0; y < rows; ++y) {
        std::memcpy(row_.data(), static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                    row_.size() * 4);
        // The run carries on across rows and bands, so a flat area costs two words however many
        // rows it covers.
        for (uint32_t px : row_) {
            if (runLen_ > 0 && px == runPx_) {
                ++runLen_;
                continue;
            }
            flush();
            runPx_ = px;
            runLen_ = 1;
        }
    }
    return true;
}

PackedRaster RasterPacker::finish() {
    if (out_.h <= 0) return {};
    flush();
    out_.words.assign(w_.begin(), w_.end());
    w_.clear();
    return std::move(out_);
}

PackedRaster packRaster(const SDL_Surface* s) {
    RasterPacker p;
    if (!s || !p.add(s, s->h)) return {};
    return p.finish();
}

// A token may cross rows: at width 4, a run of 6 gives 4 pixels, leaves taken_ at 4, then gives 2
// to the next row. On false, dst may be partly written.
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
            // The token's whole payload must be present before any of it is read.
            if (word_ + 1 + need > w.size()) return false;
            const size_t k = std::min(count - taken_, width - x);
            if (run)
                std::fill_n(dst + x, k, w[word_ + 1]);
            else
                std::memcpy(dst + x, &w[word_ + 1 + taken_], k * 4);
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
    // The surface pointing to itself is the opaque mark that add() looks for.
    if (p.opaque) s->userdata = s;
    return s;
}

}  // namespace gk
