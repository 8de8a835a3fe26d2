#include "rasterise.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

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

PackedRaster packPictureInBands(const AssetLibrary& lib, const std::string& path, int pw, int ph, Uint32 format,
                                size_t bandBytes) {
    const auto file = svgOf(lib, path);
    if (!file) return {};
    const auto& [svg, root] = *file;
    // The scale and size the whole picture is drawn at (as the SVG loader works them out).
    pw = std::clamp(pw, 1, 4096);
    ph = std::clamp(ph, 1, 4096);
    const float scale = std::min(static_cast<float>(pw) / static_cast<float>(root.w),
                                 static_cast<float>(ph) / static_cast<float>(root.h));
    const int width = static_cast<int>(std::ceil(static_cast<float>(root.w) * scale));
    const int height = static_cast<int>(std::ceil(static_cast<float>(root.h) * scale));
    if (width <= 0 || height <= 0) return {};
    const int bandRows = std::max(16, static_cast<int>(bandBytes / (static_cast<size_t>(width) * 4)));
    const double unitsPerPixel = root.vh / root.h / scale;  // view box units per output row
    RasterPacker packer;
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        char head[256];
        std::snprintf(head, sizeof head, "<svg width=\"%.9g\" height=\"%.9g\" viewBox=\"%.9g %.9g %.9g %.9g\"", root.w,
                      rows / static_cast<double>(scale), root.vx, root.vy + top * unitsPerPixel, root.vw,
                      rows * unitsPerPixel);
        // The root tag with its size and view box moved to the band, its other attributes kept.
        const std::string band = withRoot(svg, root, head);
        SDL_RWops* rw = SDL_RWFromConstMem(band.data(), static_cast<int>(band.size()));
        SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, pw, rows) : nullptr;
        if (rw) SDL_RWclose(rw);
        markOpaque(s);
        if (s && (s->h < rows || s->w != width)) {
            SDL_FreeSurface(s);  // not the band asked for
            s = nullptr;
        }
        s = inFormat(s, format);
        const bool added = s && packer.add(s, rows);
        SDL_FreeSurface(s);
        if (!added) return {};
    }
    return packer.finish();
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
    std::snprintf(head, sizeof head, "<svg width=\"%d\" height=\"%d\" viewBox=\"%.9g %.9g %.9g %.9g\" preserveAspectRatio=\"none\"",
                  pw, ph, vx, vy, vw, vh);
    const std::string svg = withRoot(text, root, head);
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, pw, ph) : nullptr;
    if (rw) SDL_RWclose(rw);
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

SDL_Surface* rasterisePicture(const AssetLibrary& lib, const std::string& path, int pw, int ph) {
    if (const auto hash = path.find('#'); hash != std::string::npos) {
        // A part of a picture (pictureRegion()).
        double region[4];
        if (std::sscanf(path.c_str() + hash + 1, "%lf,%lf,%lf,%lf", &region[0], &region[1], &region[2], &region[3]) != 4 ||
            !(region[2] > 0) || !(region[3] > 0))
            return nullptr;
        return drawFilled(lib, path.substr(0, hash), pw, ph, region);
    }
    // A big one is drawn in bands, as the background workers draw it, so a
    // picture looks the same whichever way it was made.
    if (banded(pw, ph)) {
        const PackedRaster packed = packPictureInBands(lib, path, pw, ph, SDL_PIXELFORMAT_RGBA32, kBandBytes);
        if (SDL_Surface* s = packed.w > 0 ? unpackRaster(packed) : nullptr) return s;
    }
    const std::string* kept = lib.keptFile(path);
    SDL_RWops* rw = kept ? SDL_RWFromConstMem(kept->data(), static_cast<int>(kept->size()))
                         : SDL_RWFromFile(lib.fullPath(path).c_str(), "rb");
    if (!rw) return nullptr;
    SDL_Surface* surf = IMG_LoadSizedSVG_RW(rw, std::clamp(pw, 1, 4096), std::clamp(ph, 1, 4096));
    SDL_RWclose(rw);
    markOpaque(surf);
    return surf;
}

void makeRaster(const AssetLibrary& lib, RasterJob& j) {
    j.surface = j.packed ? unpackRaster(*j.packed) : nullptr;
    if (!j.surface) j.surface = j.fill ? rasteriseFilled(lib, j.path, j.pw, j.ph) : rasterisePicture(lib, j.path, j.pw, j.ph);
    if (j.format) j.surface = inFormat(j.surface, j.format);
}

void rasterise(const AssetLibrary& lib, std::vector<RasterJob>& jobs) {
    std::vector<RasterJob*> order;
    for (auto& j : jobs)
        if (!j.surface) order.push_back(&j);
    std::sort(order.begin(), order.end(),
              [](auto* a, auto* b) { return bytesOf(a->pw, a->ph) > bytesOf(b->pw, b->ph); });
    if (!kThreads || order.size() <= 1) {
        for (auto* j : order) makeRaster(lib, *j);
        return;
    }
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    workers = std::min<unsigned>(workers, static_cast<unsigned>(order.size()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < order.size(); i = next++)
            makeRaster(lib, *order[i]);
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < workers; ++i) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
}

}  // namespace gk
