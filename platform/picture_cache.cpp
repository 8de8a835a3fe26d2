#include "picture_cache.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "threads.hpp"

namespace gk {

namespace {
// A background raster no frame has asked for in this many frames is not made.
constexpr uint64_t kStaleFrames = 45;
// Bytes of finished background rasters uploaded into textures per frame, so
// that neither a screen's uploads nor one big picture's land in one frame.
constexpr size_t kUploadBytesPerFrame = 4u << 20;
// Rasters waiting for the packers, at most (one more may wait when none is).
constexpr size_t kToPackBytes = 12u << 20;
// Background rasters made ahead of their upload, at most (one more may start when none is).
constexpr size_t kInflightBytes = 8u << 20;

// A background raster bigger than two bands is drawn and packed a band at a time.
constexpr size_t kBandBytes = 1u << 20;

size_t bytesOf(int pw, int ph) { return static_cast<size_t>(pw) * static_cast<size_t>(ph) * 4; }
bool banded(int pw, int ph) { return bytesOf(pw, ph) > 2 * kBandBytes; }
// What a background raster holds while it is made: a band and its pack so
// far when drawn in bands (a pack is a small part of its raster), else all of it.
size_t heldWhileMade(int pw, int ph) { return banded(pw, ph) ? 3 * kBandBytes : bytesOf(pw, ph); }
}  // namespace

namespace {
// Marks a raster with no transparent pixel (its userdata), so it can be
// copied without blending: a full-screen background then costs a plain copy.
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
}  // namespace

namespace {
// A raster in another pixel format, keeping its opaque mark (nullptr: no memory; the raster is freed).
SDL_Surface* inFormat(SDL_Surface* s, Uint32 format) {
    if (!s || s->format->format == format) return s;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, format, 0);
    if (c && s->userdata) c->userdata = c;
    SDL_FreeSurface(s);
    return c;
}
}  // namespace

bool isOpaque(SDL_Texture* t) { return t && SDL_GetTextureUserData(t) != nullptr; }

namespace {
// The root element's size and view box, where a band of it can be cut out
// by moving the view box: a plain size in pixels and a view box of the same
// shape, with no other fitting asked for.
struct SvgRoot {
    std::size_t open = 0, close = 0;  // the root tag, '<' to '>'
    double w = 0, h = 0;              // its width and height
    double vx = 0, vy = 0, vw = 0, vh = 0;
};

std::optional<SvgRoot> svgRoot(const std::string& svg) {
    SvgRoot r;
    r.open = svg.find("<svg");
    if (r.open == std::string::npos) return std::nullopt;
    r.close = svg.find('>', r.open);
    if (r.close == std::string::npos) return std::nullopt;
    const std::string tag = svg.substr(r.open, r.close - r.open);
    auto attr = [&](const char* name) -> std::optional<std::string> {
        const std::string key = std::string(" ") + name + "=";
        const std::size_t at = tag.find(key);
        if (at == std::string::npos || at + key.size() >= tag.size()) return std::nullopt;
        const char quote = tag[at + key.size()];
        if (quote != '"' && quote != '\'') return std::nullopt;
        const std::size_t from = at + key.size() + 1, to = tag.find(quote, from);
        if (to == std::string::npos) return std::nullopt;
        return tag.substr(from, to - from);
    };
    auto number = [](const std::string& text, double& out) {
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        const std::string rest = end;
        return end != text.c_str() && (rest.empty() || rest == "px") && std::isfinite(out) && out > 0;
    };
    auto w = attr("width"), h = attr("height"), box = attr("viewBox");
    if (!w || !h || attr("preserveAspectRatio") || !number(*w, r.w) || !number(*h, r.h)) return std::nullopt;
    if (!box) box = "0 0 " + *w + " " + *h;  // drawn in its own pixels
    std::string nums = *box;
    std::replace(nums.begin(), nums.end(), ',', ' ');
    if (std::sscanf(nums.c_str(), "%lf %lf %lf %lf", &r.vx, &r.vy, &r.vw, &r.vh) != 4 || r.vw <= 0 || r.vh <= 0)
        return std::nullopt;
    if (std::abs(r.vw / r.vh - r.w / r.h) > 1e-6 * (r.w / r.h)) return std::nullopt;
    return r;
}

// A picture's SVG text and its root, where the root can be cut (nullopt
// when the file cannot be read or its root is not one that can).
std::optional<std::pair<std::string, SvgRoot>> svgOf(const AssetLibrary& lib, const std::string& path) {
    std::string svg;
    if (const std::string* kept = lib.keptFile(path)) {
        svg = *kept;
    } else {
        std::size_t size = 0;
        void* data = SDL_LoadFile(lib.fullPath(path).c_str(), &size);
        if (!data) return std::nullopt;
        svg.assign(static_cast<const char*>(data), size);
        SDL_free(data);
    }
    auto root = svgRoot(svg);
    if (!root) return std::nullopt;
    return std::make_pair(std::move(svg), *root);
}

// The SVG with its root's size and view box replaced by `head` ("<svg" and
// the new attributes); the root's other attributes are kept.
std::string withRoot(const std::string& svg, const SvgRoot& root, const char* head) {
    std::string tag = svg.substr(root.open, root.close - root.open);
    for (const char* name : {" width=", " height=", " viewBox="}) {
        const std::size_t at = tag.find(name);
        if (at == std::string::npos) continue;
        const std::size_t from = at + std::strlen(name);
        tag.erase(at, tag.find(tag[from], from + 1) + 1 - at);
    }
    tag.replace(0, 4, head);
    std::string out = svg;
    out.replace(root.open, root.close - root.open, tag);
    return out;
}
}  // namespace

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
        uploadFormat_ = window == SDL_PIXELFORMAT_ABGR8888 || window == SDL_PIXELFORMAT_BGR888 ? SDL_PIXELFORMAT_ABGR8888
                                                                                              : SDL_PIXELFORMAT_ARGB8888;
    }
}


SDL_Texture* PictureCache::textureFromPack(const PackedRaster& p) {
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
    SDL_UnlockTexture(t);
    if (!whole) {
        SDL_DestroyTexture(t);
        return nullptr;
    }
    if (p.opaque) SDL_SetTextureUserData(t, t);
    return t;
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
    // Packs are of rasters at the old sizes: no use at a new scale.
    packs_.clear();
    packBytes_ = 0;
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
                            size_t raw) {
    // Kept when it is worth it: a pack near its raster's size would crowd out better ones.
    if (!packed || !packed->small(raw) || packBudget_ == 0) return;
    Pack& slot = packs_[key];
    if (slot.raster) packBytes_ -= slot.raster->bytes();
    slot = {std::move(packed), frame_};
    packBytes_ += slot.raster->bytes();
    trimPacks();
}

void PictureCache::pack(const std::string& path, int pw, int ph, SDL_Surface* s) {
    const size_t raw = bytesOf(s->w, s->h);
    std::unique_lock lock(mu_);
    auto key = std::make_tuple(path, pw, ph);
    if (packBudget_ == 0 || !background_ || packs_.count(key) || (toPackBytes_ > 0 && toPackBytes_ + raw > kToPackBytes)) {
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

bool PictureCache::broken(const std::string& path) const {
    auto it = pics_.find(path);
    return it != pics_.end() && !it->second.empty() && !it->second.front().tex;
}

size_t PictureCache::entries() const {
    size_t n = 0;
    for (auto& [p, list] : pics_) n += list.size();
    return n;
}

SDL_Texture* PictureCache::find(const std::string& path, int pw, int ph, bool* sharp) {
    if (sharp) *sharp = false;
    auto it = pics_.find(path);
    if (it != pics_.end()) {
        Entry* nearest = nullptr;
        for (auto& e : it->second) {
            if (!e.tex) return nullptr;  // cannot be drawn: already said so
            if (e.pw == pw && e.ph == ph && !e.coarse) {
                e.used = frame_;
                if (sharp) *sharp = true;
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
            double c = std::sqrt(double(kCoarsePixels) / (double(pw) * ph));
            pw = std::max(1, static_cast<int>(std::lround(pw * c)));
            ph = std::max(1, static_cast<int>(std::lround(ph * c)));
            queue(m.path, m.pw, m.ph);
        }
        jobs.push_back({m.path, pw, ph, nullptr, nullptr});
        jobs.back().fill = m.coarse;  // drawn stretched: it fills its raster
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
            if (readDirectly(jobs[i])) direct[i] = textureFromPack(*jobs[i].packed);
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
            double c = std::sqrt(double(kCoarsePixels) / (double(j.pw) * j.ph));
            int cw = std::max(1, static_cast<int>(std::lround(j.pw * c)));
            int ch = std::max(1, static_cast<int>(std::lround(j.ph * c)));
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

PictureCache::Entry* PictureCache::insert(const std::string& path, int pw, int ph, SDL_Surface* s, bool coarse,
                                          bool packIt) {
    SDL_Texture* tex = s ? textureOf(s) : nullptr;
    if (tex && s->userdata) SDL_SetTextureUserData(tex, tex);
    if (s && tex && packIt) pack(path, pw, ph, s);
    else if (s) SDL_FreeSurface(s);
    return keep(path, pw, ph, tex, coarse, s != nullptr);
}

PictureCache::Entry* PictureCache::keep(const std::string& path, int pw, int ph, SDL_Texture* tex, bool coarse,
                                        bool made) {
    ++rasterised_;
    auto& list = pics_[path];
    if (!tex) {
        // A failure is remembered, so it is reported once and not tried every frame.
        std::cerr << "gesture-kitchen: " << path << ": cannot draw picture: "
                  << (made ? SDL_GetError() : IMG_GetError()) << "\n";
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

void PictureCache::queue(const std::string& path, int pw, int ph) {
    {
        std::lock_guard lock(mu_);
        auto [it, fresh] = asked_.try_emplace({path, pw, ph}, frame_);
        it->second = frame_;
        if (!fresh) return;
        todo_.push_back({path, pw, ph, nullptr});
        startWorkers();
    }
    wake_.notify_one();
}

void PictureCache::trimWhenIdle(std::unique_lock<std::mutex>& lock) {
#ifdef __GLIBC__
    // The end of a burst of rasters: the memory they used goes back to the
    // system, not kept in the workers' heaps (one worker does it).
    if (!todo_.empty() || !toPack_.empty() || running_ > 0 || packing_ > 0 || trimming_) return;
    trimming_ = true;
    lock.unlock();
    malloc_trim(0);
    lock.lock();
    trimming_ = false;
#else
    (void)lock;
#endif
}

void PictureCache::startWorkers() {
    if (!workers_.empty()) return;
    unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 3u);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
}

void PictureCache::work() {
    std::unique_lock lock(mu_);
    for (;;) {
        // Rasters being made or waiting for their upload are held to a few
        // screens' worth, counting the next one's size, so memory stays near
        // the budget while a screen's pictures are made (a picture bigger than
        // that is made alone).
        auto canRaster = [this] {
            size_t next = 0;
            for (const auto& j : todo_) next = std::max(next, heldWhileMade(j.pw, j.ph));
            return !todo_.empty() && (inflight_ == 0 || inflight_ + next <= kInflightBytes);
        };
        wake_.wait(lock, [&] { return stop_ || canRaster() || !toPack_.empty(); });
        if (stop_) return;
        if (!toPack_.empty()) {
            // Packing first: it is quick, and frees the raster it packs.
            ToPack job = std::move(toPack_.front());
            toPack_.pop_front();
            ++packing_;
            lock.unlock();
            const size_t raw = bytesOf(job.surface->w, job.surface->h);
            // The software renderer's packs are all in its textures' order
            // (the first screen's rasters were drawn before it was known),
            // so each is read straight into a texture when wanted again.
            if (software_) job.surface = inFormat(job.surface, uploadFormat_);
            auto packed = std::make_shared<PackedRaster>(job.surface ? packRaster(job.surface) : PackedRaster{});
            if (job.surface) SDL_FreeSurface(job.surface);
            lock.lock();
            --packing_;
            toPackBytes_ -= std::min(toPackBytes_, raw);
            keepPack(job.key, std::move(packed), raw);
            packed_.notify_all();
            trimWhenIdle(lock);
            continue;
        }
        // Biggest first: they are the ones drawn as stand-ins the longest.
        auto big = std::max_element(todo_.begin(), todo_.end(), [](const RasterJob& a, const RasterJob& b) {
            return bytesOf(a.pw, a.ph) < bytesOf(b.pw, b.ph);
        });
        RasterJob job = *big;
        todo_.erase(big);
        auto key = std::make_tuple(job.path, job.pw, job.ph);
        if (frame_ > asked_[key] + kStaleFrames) {
            asked_.erase(key);  // the screen that wanted it is gone
            if (running_ == 0) idle_.notify_all();
            continue;
        }
        ++running_;
        job.held = heldWhileMade(job.pw, job.ph);
        inflight_ += job.held;
        job.packed = packOf(job.path, job.pw, job.ph);
        unpacked_ += job.packed != nullptr;
        lock.unlock();
        if (job.packed && job.packed->format != uploadFormat_) {
            makeRaster(lib_, job);  // unpacked, to be packed again in the upload's format
            job.packed.reset();
        }
        if (!job.packed) {
            // Drawn (or unpacked into the upload's format), then packed here:
            // it waits for its upload as a pack where it packs small. A big
            // one is drawn and packed a band at a time.
            if (!job.surface && banded(job.pw, job.ph)) {
                auto packed = std::make_shared<PackedRaster>(
                    packPictureInBands(lib_, job.path, job.pw, job.ph, uploadFormat_, kBandBytes));
                job.packTried = packed->w > 0;
                if (packed->small(bytesOf(packed->w, packed->h))) job.packed = std::move(packed);
                else if (packed->w > 0) job.surface = unpackRaster(*packed);
            }
            if (!job.packed && !job.surface) makeRaster(lib_, job);
            job.surface = inFormat(job.surface, uploadFormat_);
            if (job.surface && !job.packTried) {
                auto packed = std::make_shared<PackedRaster>(packRaster(job.surface));
                if (packed->small(bytesOf(job.surface->w, job.surface->h))) {
                    SDL_FreeSurface(job.surface);
                    job.surface = nullptr;
                    job.packed = std::move(packed);
                }
                job.packTried = true;
            }
        }
        lock.lock();
        --running_;
        // Packed, it holds only its pack's bytes: the next raster may start.
        const size_t held = job.surface ? bytesOf(job.surface->w, job.surface->h) : job.packed ? job.packed->bytes() : 0;
        inflight_ = inflight_ - std::min(inflight_, job.held) + held;
        job.held = held;
        done_.push_back(std::move(job));
        wake_.notify_all();
        if (running_ == 0) idle_.notify_all();
        trimWhenIdle(lock);
    }
}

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
        if (u.surface) SDL_FreeSurface(u.surface);
        else if (!have) insert(u.path, u.pw, u.ph, nullptr, false);  // reported once, and not tried again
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
        evict(keepFrom, bytesOf(u.pw, u.ph));  // room for it before it comes
        if (u.made()) u.tex = SDL_CreateTexture(r_, uploadFormat_, SDL_TEXTUREACCESS_STATIC, u.w(), u.h());
        if (!u.tex) return whole();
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
        SDL_UpdateTexture(u.tex, &band, static_cast<const Uint8*>(u.surface->pixels) + static_cast<size_t>(u.rows) * rowBytes,
                          static_cast<int>(rowBytes));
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
    }
    measured(uploadNsPerByte_, t0, static_cast<size_t>(n) * rowBytes);
    u.rows += n;
    if (u.rows < u.h()) return true;
    if (u.surface ? u.surface->userdata != nullptr : u.packed->opaque) SDL_SetTextureUserData(u.tex, u.tex);
    bytes_ -= bytesOf(u.pw, u.ph);  // counted again as kept
    keep(u.path, u.pw, u.ph, u.tex, false, true);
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

void PictureCache::evict(uint64_t keepFrom, size_t room) {
    if (budget_ == 0) return;
    // Least recently drawn first; what this frame draws stays.
    while (bytes_ + room > budget_) {
        const std::string* oldestPath = nullptr;
        size_t oldestIndex = 0;
        uint64_t oldest = keepFrom;
        for (auto& [path, list] : pics_)
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].tex && list[i].used < oldest) {
                    oldest = list[i].used;
                    oldestPath = &path;
                    oldestIndex = i;
                }
        if (!oldestPath) break;
        drop(*oldestPath, oldestIndex);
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
    if (holdUploads_) holdUploads_ = false;
    else if (upload) takeDone(kUploadBytesPerFrame, frame_);
    if (letGo) evict(frame_);
    peak_ = std::max(peak_, bytes_);
    std::lock_guard lock(mu_);
    ++frame_;
}

bool PictureCache::busy() {
    std::lock_guard lock(mu_);
    return !todo_.empty() || running_ > 0 || !done_.empty() || !uploads_.empty();
}

void PictureCache::finishBackground() {
    for (;;) {
        {
            std::unique_lock lock(mu_);
            // Uploads waiting hold back the workers (their rasters count as in flight): they go first.
            idle_.wait(lock, [this] { return running_ == 0 && (todo_.empty() || !done_.empty() || !uploads_.empty()); });
            if (todo_.empty() && done_.empty() && uploads_.empty()) return;
        }
        takeDone(SIZE_MAX, frame_ - 1);
    }
}

}  // namespace gk
