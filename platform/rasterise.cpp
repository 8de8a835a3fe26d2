#include "rasterise.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "svg_cost.hpp"
#include "svg_root.hpp"
#include "threads.hpp"

namespace gk {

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

SDL_Surface* inFormat(SDL_Surface* s, Uint32 format) {
    if (!s || s->format->format == format) return s;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, format, 0);
    if (c && s->userdata) c->userdata = c;
    SDL_FreeSurface(s);
    return c;
}

bool isOpaque(SDL_Texture* t) { return t && SDL_GetTextureUserData(t) != nullptr; }

SDL_Surface* drawSvgText(std::string_view svg, int pw, int ph) {
    // The loader would ask for as much memory as the picture makes it: never more than the bound.
    if (const std::string why = pictureCostProblem(svg, pw, ph); !why.empty()) {
        SDL_SetError("the picture %s", why.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, pw, ph) : nullptr;
    if (rw) SDL_RWclose(rw);
    return s;
}

namespace {
// How a picture is cut into bands of rows: the size it is drawn at (as the
// SVG loader works it out) and the rows of each band.
struct Bands {
    std::string svg;
    SvgRoot root;
    float scale = 1;
    int pw = 0, width = 0, height = 0, rows = 0;
    double unitsPerPixel = 0;  // view box units per output row
    int count() const { return (height + rows - 1) / rows; }
};

std::optional<Bands> bandsOf(const AssetLibrary& lib, const std::string& path, int pw, int ph, size_t bandBytes) {
    auto file = svgOf(lib, path);
    if (!file) return std::nullopt;
    Bands b;
    b.svg = std::move(file->first);
    b.root = file->second;
    b.pw = std::clamp(pw, 1, 4096);
    ph = std::clamp(ph, 1, 4096);
    b.scale = std::min(static_cast<float>(b.pw) / static_cast<float>(b.root.w),
                       static_cast<float>(ph) / static_cast<float>(b.root.h));
    b.width = static_cast<int>(std::ceil(static_cast<float>(b.root.w) * b.scale));
    b.height = static_cast<int>(std::ceil(static_cast<float>(b.root.h) * b.scale));
    if (b.width <= 0 || b.height <= 0) return std::nullopt;
    b.rows = std::max(16, static_cast<int>(bandBytes / (static_cast<size_t>(b.width) * 4)));
    b.unitsPerPixel = b.root.vh / b.root.h / b.scale;
    return b;
}

// Band i, as drawn (nullptr when it cannot be drawn, or is not the band asked for).
SDL_Surface* drawBand(const Bands& b, int i) {
    const int top = i * b.rows, rows = std::min(b.rows, b.height - top);
    char head[256];
    std::snprintf(head, sizeof head, "<svg width=\"%.9g\" height=\"%.9g\" viewBox=\"%.9g %.9g %.9g %.9g\"", b.root.w,
                  rows / static_cast<double>(b.scale), b.root.vx, b.root.vy + top * b.unitsPerPixel, b.root.vw,
                  rows * b.unitsPerPixel);
    // The root tag with its size and view box moved to the band, its other attributes kept.
    const std::string band = withRoot(b.svg, b.root, head);
    SDL_Surface* s = drawSvgText(band, b.pw, rows);
    markOpaque(s);
    if (s && (s->h < rows || s->w != b.width)) {
        SDL_FreeSurface(s);
        s = nullptr;
    }
    return s;
}
}  // namespace

struct BandPacking::Work {
    std::optional<Bands> bands;
    Uint32 format = 0;
    RasterPacker packer;
};

BandPacking::BandPacking(const AssetLibrary& lib, const std::string& path, int pw, int ph, Uint32 format,
                         size_t bandBytes)
    : w_(std::make_unique<Work>()) {
    w_->bands = bandsOf(lib, path, pw, ph, bandBytes);
    w_->format = format;
    if (!w_->bands) failed_ = true;
}

BandPacking::~BandPacking() = default;

int BandPacking::count() const { return w_->bands ? w_->bands->count() : 0; }

size_t BandPacking::bandPixels() const {
    return w_->bands ? static_cast<size_t>(w_->bands->width) * static_cast<size_t>(w_->bands->rows) : 0;
}

bool BandPacking::next() {
    if (failed_ || done_ >= count()) return false;
    const Bands& b = *w_->bands;
    SDL_Surface* s = inFormat(drawBand(b, done_), w_->format);
    const bool added = s && w_->packer.add(s, std::min(b.rows, b.height - done_ * b.rows));
    SDL_FreeSurface(s);
    if (!added) failed_ = true;
    ++done_;
    return added;
}

PackedRaster BandPacking::finish() {
    if (failed_ || done_ < count()) return {};
    return w_->packer.finish();
}

PackedRaster packPictureInBands(const AssetLibrary& lib, const std::string& path, int pw, int ph, Uint32 format,
                                size_t bandBytes) {
    BandPacking packing(lib, path, pw, ph, format, bandBytes);
    while (packing.next()) {
    }
    return packing.finish();
}

namespace {
// A big picture drawn a band at a time by any number of threads at once: each
// draws the next band and copies it into its rows of the one raster.
class BandedDraw {
public:
    BandedDraw(const AssetLibrary& lib, const std::string& path, int pw, int ph)
        : bands_(bandsOf(lib, path, pw, ph, kBandBytes)) {
        if (bands_) out_ = SDL_CreateRGBSurfaceWithFormat(0, bands_->width, bands_->height, 32, SDL_PIXELFORMAT_RGBA32);
    }
    BandedDraw(const BandedDraw&) = delete;
    BandedDraw& operator=(const BandedDraw&) = delete;
    ~BandedDraw() {
        if (out_) SDL_FreeSurface(out_);
    }
    int count() const { return out_ ? bands_->count() : 0; }
    void draw(int i) {
        if (!whole_) return;
        SDL_Surface* s = inFormat(drawBand(*bands_, i), SDL_PIXELFORMAT_RGBA32);
        if (!s) {
            whole_ = false;
            return;
        }
        const int top = i * bands_->rows, rows = std::min(bands_->rows, bands_->height - top);
        for (int y = 0; y < rows; ++y)
            std::memcpy(static_cast<Uint8*>(out_->pixels) + static_cast<size_t>(top + y) * out_->pitch,
                        static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch,
                        static_cast<size_t>(bands_->width) * 4);
        if (s->userdata != s) opaque_ = false;
        SDL_FreeSurface(s);
    }
    // The raster once every band is drawn, the caller's to free (nullptr when one could not be).
    SDL_Surface* take() {
        if (!out_ || !whole_) return nullptr;
        SDL_Surface* s = out_;
        out_ = nullptr;
        if (opaque_) s->userdata = s;
        return s;
    }

private:
    std::optional<Bands> bands_;
    SDL_Surface* out_ = nullptr;
    std::atomic<bool> whole_{true}, opaque_{true};
};
}  // namespace

SDL_Surface* drawPictureInBands(const AssetLibrary& lib, const std::string& path, int pw, int ph, unsigned threads) {
    BandedDraw d(lib, path, pw, ph);
    if (d.count() == 0) return nullptr;
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < d.count(); i = next++) d.draw(i);
    };
    threads = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(d.count()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return d.take();
}

namespace {
// Draws the part of a picture in `region` (x, y, w, h in its own pixels; all
// of it when null) stretched to fill pw×ph exactly.
SDL_Surface* drawFilled(const AssetLibrary& lib, const std::string& path, int pw, int ph, const double* region) {
    pw = std::clamp(pw, 1, 4096);
    ph = std::clamp(ph, 1, 4096);
    const auto file = svgOf(lib, path);
    if (!file) return region ? nullptr : rasterisePicture(lib, path, pw, ph);
    const auto& [text, root] = *file;
    double vx = root.vx, vy = root.vy, vw = root.vw, vh = root.vh;
    if (region) {
        const double ux = root.vw / root.w, uy = root.vh / root.h;  // view box units per pixel
        vx += region[0] * ux;
        vy += region[1] * uy;
        vw = region[2] * ux;
        vh = region[3] * uy;
    }
    // The root sized to the raster, its view box stretched to fill it.
    char head[256];
    std::snprintf(head, sizeof head,
                  "<svg width=\"%d\" height=\"%d\" viewBox=\"%.9g %.9g %.9g %.9g\" preserveAspectRatio=\"none\"", pw,
                  ph, vx, vy, vw, vh);
    const std::string svg = withRoot(text, root, head);
    SDL_Surface* s = drawSvgText(svg, pw, ph);
    markOpaque(s);
    return s;
}
}  // namespace

SDL_Surface* rasteriseFilled(const AssetLibrary& lib, const std::string& path, int pw, int ph) {
    // A part of a picture is always drawn filling its raster.
    if (path.find('#') != std::string::npos) return rasterisePicture(lib, path, pw, ph);
    return drawFilled(lib, path, pw, ph, nullptr);
}

std::string pictureRegion(const std::string& path, double x, double y, double w, double h) {
    char at[128];
    std::snprintf(at, sizeof at, "#%.9g,%.9g,%.9g,%.9g", x, y, w, h);
    return path + at;
}

SDL_Surface* rasterisePicture(const AssetLibrary& lib, const std::string& path, int pw, int ph, unsigned threads) {
    if (const auto hash = path.find('#'); hash != std::string::npos) {
        // A part of a picture (pictureRegion()).
        double region[4];
        if (std::sscanf(path.c_str() + hash + 1, "%lf,%lf,%lf,%lf", &region[0], &region[1], &region[2], &region[3]) !=
                4 ||
            !(region[2] > 0) || !(region[3] > 0))
            return nullptr;
        return drawFilled(lib, path.substr(0, hash), pw, ph, region);
    }
    // A big one is drawn in bands, as the background workers draw it, so a
    // picture looks the same whichever way it was made.
    if (banded(pw, ph))
        if (SDL_Surface* s = drawPictureInBands(lib, path, pw, ph, threads)) return s;
    const std::string* kept = lib.keptFile(path);
    std::optional<std::string> read;
    if (!kept && !(read = readFile(lib.fullPath(path)))) return nullptr;
    SDL_Surface* surf = drawSvgText(kept ? *kept : *read, std::clamp(pw, 1, 4096), std::clamp(ph, 1, 4096));
    markOpaque(surf);
    return surf;
}

void makeRaster(const AssetLibrary& lib, RasterJob& j, unsigned threads) {
    j.surface = j.packed ? unpackRaster(*j.packed) : nullptr;
    if (!j.surface)
        j.surface =
            j.fill ? rasteriseFilled(lib, j.path, j.pw, j.ph) : rasterisePicture(lib, j.path, j.pw, j.ph, threads);
    if (j.format) j.surface = inFormat(j.surface, j.format);
}

void rasterise(const AssetLibrary& lib, std::vector<RasterJob>& jobs) {
    std::vector<RasterJob*> order;
    for (auto& j : jobs)
        if (!j.surface) order.push_back(&j);
    std::sort(order.begin(), order.end(),
              [](auto* a, auto* b) { return bytesOf(a->pw, a->ph) > bytesOf(b->pw, b->ph); });
    if (!kThreads) {
        for (auto* j : order) makeRaster(lib, *j);
        return;
    }
    // A picture drawn in bands (a full-screen background) is drawn by every
    // worker at once, a band each, before the rest: alone on one worker, the
    // first screen's kitchen took about 180 ms at 2560x1440. The same workers
    // then take the other pictures, one each. One set of threads does it all:
    // in the threaded browser build a thread that another worker made and
    // joined goes back to the page's pool only once the page's thread is free
    // again, so threads made again for every big picture could use the pool up
    // while the page waits, and it would wait for ever.
    std::vector<std::unique_ptr<BandedDraw>> big;
    while (big.size() < order.size()) {
        const RasterJob& j = *order[big.size()];
        if (j.packed || j.fill || j.path.find('#') != std::string::npos || !banded(j.pw, j.ph)) break;
        big.push_back(std::make_unique<BandedDraw>(lib, j.path, j.pw, j.ph));
    }
    std::vector<std::pair<size_t, int>> bands;  // (big picture, band)
    for (size_t p = 0; p < big.size(); ++p)
        for (int i = 0; i < big[p]->count(); ++i) bands.push_back({p, i});
    const size_t tasks = bands.size() + (order.size() - big.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t t = next++; t < tasks; t = next++)
            if (t < bands.size())
                big[bands[t].first]->draw(bands[t].second);
            else
                makeRaster(lib, *order[big.size() + (t - bands.size())]);
    };
    const unsigned workers =
        std::min<unsigned>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u), static_cast<unsigned>(tasks));
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    // A big one with a band that could not be drawn is drawn the ordinary way.
    for (size_t p = 0; p < big.size(); ++p) {
        RasterJob& j = *order[p];
        j.surface = big[p]->take();
        if (!j.surface)
            makeRaster(lib, j);
        else if (j.format)
            j.surface = inFormat(j.surface, j.format);
    }
}

}  // namespace gk
