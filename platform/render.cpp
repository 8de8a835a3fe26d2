#include "render.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

#include "rasterise.hpp"
#include "stage.hpp"
#include "svg_cost.hpp"
#include "threads.hpp"
#include "tiles.hpp"

namespace gk {

namespace {
// Raster scales are rounded up to quarter steps of a doubling, so a scale
// animation re-uses a handful of rasters instead of one per frame.
int bucketOf(double s) {
    // Scales beyond what a stage can show share the outermost buckets.
    return static_cast<int>(std::ceil(std::log2(std::clamp(std::isnan(s) ? 1.0 : s, 1.0 / 64, 64.0)) * 4 - 1e-9));
}
// A raster side in pixels, from 1 to `most`, whatever the scale asks.
int side(double v, int most) {
    if (!(v >= 1)) return 1;
    return v >= most ? most : static_cast<int>(std::ceil(v));
}
double scaleOfBucket(int b) { return std::pow(2.0, b / 4.0); }

bool hasThai(const std::string& s) {
    // U+0E00..U+0E7F is E0 B8 80 .. E0 B9 BF in UTF-8.
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) == 0xE0 &&
            (static_cast<unsigned char>(s[i + 1]) == 0xB8 || static_cast<unsigned char>(s[i + 1]) == 0xB9))
            return true;
    return false;
}

size_t textBytesOf(const auto& e) { return static_cast<size_t>(e.tw) * static_cast<size_t>(e.th) * 4; }

SDL_Vertex vert(Vec2 p, Color c, double alpha, float u = 0, float v = 0) {
    SDL_Vertex out;
    out.position = {static_cast<float>(p.x), static_cast<float>(p.y)};
    out.color = {c.r, c.g, c.b, static_cast<Uint8>(std::clamp(c.a * alpha, 0.0, 255.0))};
    out.tex_coord = {u, v};
    return out;
}
}  // namespace

Renderer::Renderer(SDL_Renderer* r, const AssetLibrary& lib) : r_(r), cache_(r, lib), fonts_(lib) {
    cache_.setBudget(pictureBudget(scale_));
    cache_.setPackBudget(packBudget(scale_));
}

Renderer::~Renderer() { clearCache(); }

void Renderer::clearCache() {
    cache_.clear();
    for (auto& [k, e] : texts_)
        if (e.tex) SDL_DestroyTexture(e.tex);
    texts_.clear();
    textBytes_ = 0;
}

void Renderer::setOutputScale(double s) {
    if (s <= 0) s = 1;
    if (s != scale_) clearCache();
    scale_ = s;
    cache_.setBudget(pictureBudget(s));
    cache_.setPackBudget(packBudget(s));
}

size_t pictureBudget(double outputScale) {
    // Five quarters of a screen of pixels, and never less than 12 MiB: the
    // screen shown and some of the one before. What goes is kept packed, so
    // coming back costs an upload, not a raster.
    const double screen = kStageWidth * kStageHeight * outputScale * outputScale * 4;
    return std::max<size_t>(12u << 20, static_cast<size_t>(screen * 1.25));
}

size_t packBudget(double outputScale) {
    // Packed, a screen of flat art takes a sixteenth of its raster or less:
    // three quarters of a screen's bytes keep the pictures of a dozen screens.
    // Between 4 and 6 MiB: on the biggest screens fewer screens' packs are
    // kept (their revisits are drawn again, in the background), so memory
    // does not grow with the screen for them.
    const double screen = kStageWidth * kStageHeight * outputScale * outputScale * 4;
    return std::clamp<size_t>(static_cast<size_t>(screen * 0.75), 4u << 20, 6u << 20);
}

size_t textBudget(double outputScale) {
    // A quarter of a screen of pixels, about two screens' labels (a label
    // keeps only its inked columns and rows). Between 1 and 2.5 MiB: on the
    // biggest screens fewer labels are kept, so their memory does not grow
    // with the screen.
    return std::clamp<size_t>(static_cast<size_t>(kStageWidth * kStageHeight * outputScale * outputScale), 1u << 20,
                              5u << 19);
}

namespace {
// A picture's raster size at a drawn scale: exact, so a still picture is
// copied pixel for pixel.
std::pair<int, int> pixelSize(double w, double h, double s) {
    return {side(w * s - 1e-6, 4096), side(h * s - 1e-6, 4096)};
}

// The cover grid's cells, in output pixels.
constexpr int kCell = 8;

// Where a raster of pw×ph made for this draw lands, in output pixels, as
// drawTexture() puts it (w = 0 unless it is upright, unflipped and of that size).
SDL_Rect exactAt(SDL_Texture* tex, const Matrix& m, double w, double h, int pw, int ph, double scale) {
    int tw = 0, th = 0;
    if (!tex || pw <= 0 || m.b != 0 || m.c != 0 || !(m.a > 0) || !(m.d > 0) ||
        SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0 || tw != pw || th != ph ||
        !(std::fabs(m.a * w * scale - pw) < 1.5) || !(std::fabs(m.d * h * scale - ph) < 1.5))
        return {0, 0, 0, 0};
    return {static_cast<int>(std::round(m.tx * scale)), static_cast<int>(std::round(m.ty * scale)), pw, ph};
}

}  // namespace

std::vector<SlicePiece> slicesOf(const Picture& p, const Matrix& m, double outputScale) {
    std::vector<SlicePiece> out;
    const SvgInfo* info = &p.svg;
    // Upright and unflipped only; a turned or mirrored panel is drawn whole.
    if (!info->sliced || info->slice[0] + info->slice[1] + info->slice[2] + info->slice[3] <= 0 || m.b != 0 ||
        m.c != 0 || !(m.a > 0) || !(m.d > 0) || p.w <= 0 || p.h <= 0)
        return out;
    // Whole output pixels: the box the whole picture's raster would fill, and
    // the corners' sides in it.
    const double s = outputScale;
    const int bw = side(m.a * p.w * s - 1e-6, 4096), bh = side(m.d * p.h * s - 1e-6, 4096);
    const double ax = bw / info->w, ay = bh / info->h;  // output pixels per picture pixel
    const int x0 = static_cast<int>(std::lround(m.tx * s)), y0 = static_cast<int>(std::lround(m.ty * s));
    const int x[4] = {x0, x0 + static_cast<int>(std::lround(info->slice[0] * ax)),
                      x0 + static_cast<int>(std::lround((info->w - info->slice[2]) * ax)), x0 + bw};
    const int y[4] = {y0, y0 + static_cast<int>(std::lround(info->slice[1] * ay)),
                      y0 + static_cast<int>(std::lround((info->h - info->slice[3]) * ay)), y0 + bh};
    if (x[1] > x[2] || y[1] > y[2]) return out;  // too small for its corners
    const double sx[4] = {0, info->slice[0], info->w - info->slice[2], info->w};
    const double sy[4] = {0, info->slice[1], info->h - info->slice[3], info->h};
    // The edges and the middle are the same all along: a narrow strip from
    // the middle of each, drawn at the picture's own scale (an outline keeps
    // its width) and stretched, draws them exactly. An axis with no insets
    // is not cut: the pieces keep its whole length.
    constexpr int kNarrow = 8;
    const bool cutX = info->slice[0] > 0 || info->slice[2] > 0, cutY = info->slice[1] > 0 || info->slice[3] > 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const int w = x[i + 1] - x[i], h = y[j + 1] - y[j];
            if (w <= 0 || h <= 0 || sx[i + 1] <= sx[i] || sy[j + 1] <= sy[j]) continue;
            const int pw = i == 1 && cutX ? std::min(w, kNarrow) : w, ph = j == 1 && cutY ? std::min(h, kNarrow) : h;
            double rx = sx[i], rw = sx[i + 1] - sx[i], ry = sy[j], rh = sy[j + 1] - sy[j];
            if (i == 1 && cutX) rx += (rw - pw / ax) / 2, rw = pw / ax;
            if (j == 1 && cutY) ry += (rh - ph / ay) / 2, rh = ph / ay;
            out.push_back({pictureRegion(p.path, rx, ry, rw, rh), pw, ph, x[i], y[j], w, h});
        }
    return out;
}

void addPictureJobs(const Picture& p, const Matrix& m, double outputScale, std::vector<RasterJob>& out, bool moving) {
    auto add = [&](const std::string& path, int pw, int ph) {
        bool seen = std::any_of(out.begin(), out.end(),
                                [&](const RasterJob& j) { return j.path == path && j.pw == pw && j.ph == ph; });
        if (!seen) out.push_back({path, pw, ph, nullptr});
    };
    const auto pieces = slicesOf(p, m, outputScale);
    for (const auto& piece : pieces) add(piece.path, piece.pw, piece.ph);
    const double s = m.scaleMagnitude() * outputScale;
    const auto size = pixelSize(p.w, p.h, moving ? scaleOfBucket(bucketOf(s)) : s);
    if (pieces.empty() && p.w > 0 && p.h > 0) add(p.path, size.first, size.second);
}

namespace {
void collectPictures(DisplayObject& o, const Matrix& parent, double scale, std::vector<RasterJob>& out) {
    if (!o.visible || o.alpha <= 0) return;
    Matrix m = parent * o.drawMatrix();
    if (o.kind() == Kind::Picture) addPictureJobs(static_cast<Picture&>(o), m, scale, out);
    for (auto& c : o.children()) collectPictures(*c, m, scale, out);
}
}  // namespace

std::vector<RasterJob> picturesOf(DisplayObject& root, double outputScale) {
    std::vector<RasterJob> out;
    collectPictures(root, Matrix{}, outputScale, out);
    return out;
}

void Renderer::drawTexture(SDL_Texture* tex, const Matrix& m, double w, double h, double alpha, int pw, int ph) {
    if (!tex) return;
    if (m.b == 0 && m.c == 0 && m.a != 0 && m.d != 0) {
        // Unrotated: a plain copy, which every renderer does fastest.
        double x0 = m.tx, y0 = m.ty, x1 = m.tx + m.a * w, y1 = m.ty + m.d * h;
        if (pw > 0 && std::fabs(std::fabs(m.a * w) * scale_ - pw) < 1.5 &&
            std::fabs(std::fabs(m.d * h) * scale_ - ph) < 1.5) {
            // A raster made for this size lands on whole output pixels at its own
            // size, so the copy needs no scaling (a quarter pixel in, against rounding).
            double l = std::min(x0, x1), t = std::min(y0, y1);
            l = (std::round(l * scale_) + 0.25) / scale_;
            t = (std::round(t * scale_) + 0.25) / scale_;
            double sx = m.a < 0 ? -1 : 1, sy = m.d < 0 ? -1 : 1;
            x0 = sx > 0 ? l : l + pw / scale_;
            x1 = x0 + sx * pw / scale_;
            y0 = sy > 0 ? t : t + ph / scale_;
            y1 = y0 + sy * ph / scale_;
        }
        SDL_FRect dst{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
                      static_cast<float>(std::fabs(x1 - x0)), static_cast<float>(std::fabs(y1 - y0))};
        int flip = (m.a < 0 ? SDL_FLIP_HORIZONTAL : 0) | (m.d < 0 ? SDL_FLIP_VERTICAL : 0);
        Uint8 a = static_cast<Uint8>(std::clamp(alpha * 255.0, 0.0, 255.0));
        SDL_SetTextureBlendMode(tex, a == 255 && isOpaque(tex) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(tex, a);
        if (flip)
            SDL_RenderCopyExF(r_, tex, nullptr, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        else
            SDL_RenderCopyF(r_, tex, nullptr, &dst);
        return;
    }
    Color white{255, 255, 255, 255};
    SDL_Vertex v[4] = {vert(m.apply({0, 0}), white, alpha, 0, 0), vert(m.apply({w, 0}), white, alpha, 1, 0),
                       vert(m.apply({w, h}), white, alpha, 1, 1), vert(m.apply({0, h}), white, alpha, 0, 1)};
    SDL_SetTextureAlphaMod(tex, 255);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(r_, tex, v, 4, idx, 6);
}

void Renderer::noteDrawn(SDL_Texture* tex, const SDL_Rect& at, bool exact, const TileMap* tiles, double alpha) {
    Drawn d;
    d.at = at;
    // (Left of or above the output, a copy's corner is cut towards it, not
    // down: only a picture starting on the output is drawn by its tiles.)
    d.exact = exact && at.w > 0 && at.x >= 0 && at.y >= 0;
    d.tex = tex;
    d.tiles = d.exact ? tiles : nullptr;
    d.cover = tex && at.w > 0 && std::clamp(alpha * 255.0, 0.0, 255.0) >= 255;
    d.hidden = SIZE_MAX;
    drawn_.push_back(d);
}

void Renderer::findHidden() {
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(r_, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return;
    coverW_ = (ow + kCell - 1) / kCell;
    coverH_ = (oh + kCell - 1) / kCell;
    cover_.assign(static_cast<size_t>(coverW_) * coverH_, 0);
    hidden_.clear();
    if (!cutting_) return;
    bool anyCover = false;
    // The cells a rectangle of output pixels covers whole, and those it touches.
    auto mark = [&](int x0, int y0, int x1, int y1) {
        const int cx0 = std::max(0, (x0 + kCell - 1) / kCell), cx1 = std::min(coverW_, x1 / kCell);
        const int cy0 = std::max(0, (y0 + kCell - 1) / kCell), cy1 = std::min(coverH_, y1 / kCell);
        for (int y = cy0; y < cy1; ++y)
            std::fill_n(cover_.begin() + static_cast<long>(y) * coverW_ + cx0, std::max(0, cx1 - cx0), 1);
        anyCover = anyCover || (cx1 > cx0 && cy1 > cy0);
    };
    auto covered = [&](int x0, int y0, int x1, int y1) {
        const int cx0 = std::max(0, x0 / kCell), cx1 = std::min(coverW_, (x1 + kCell - 1) / kCell);
        const int cy0 = std::max(0, y0 / kCell), cy1 = std::min(coverH_, (y1 + kCell - 1) / kCell);
        if (x0 < 0 || y0 < 0 || cx1 <= cx0 || cy1 <= cy0) return false;  // off the output: drawn as it is
        for (int y = cy0; y < cy1; ++y) {
            const auto row = cover_.begin() + static_cast<long>(y) * coverW_;
            if (std::find(row + cx0, row + cx1, 0) != row + cx1) return false;
        }
        return true;
    };
    constexpr int side = TileMap::kSide;
    // Back to front: what is drawn later lies above.
    for (size_t k = drawn_.size(); k-- > 0;) {
        Drawn& d = drawn_[k];
        const SDL_Rect& a = d.at;
        if (anyCover && a.w > 0) {
            if (d.exact) {
                const int cols = (a.w + side - 1) / side, rows = (a.h + side - 1) / side;
                const size_t first = hidden_.size();
                bool all = true, any = false;
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        const int x = a.x + c * side, y = a.y + r * side;
                        const bool h = covered(x, y, std::min(x + side, a.x + a.w), std::min(y + side, a.y + a.h));
                        hidden_.push_back(h);
                        all = all && h;
                        any = any || h;
                    }
                d.allHidden = all;
                if (any && !all)
                    d.hidden = first;
                else
                    hidden_.resize(first);
            } else {
                d.allHidden = covered(a.x, a.y, a.x + a.w, a.y + a.h);
            }
        }
        if (!d.cover || d.allHidden) continue;
        if (isOpaque(d.tex)) {
            mark(a.x, a.y, a.x + a.w, a.y + a.h);
        } else if (d.tiles) {
            for (int r = 0; r < d.tiles->rows; ++r)
                for (int c = 0; c < d.tiles->cols; ++c)
                    if (const auto kind = d.tiles->at(c, r); kind == TileMap::Opaque) {
                        const int x = a.x + c * side, y = a.y + r * side;
                        mark(x, y, std::min(x + side, a.x + a.w), std::min(y + side, a.y + a.h));
                    }
        }
    }
}

void Renderer::drawTiles(SDL_Texture* tex, const Drawn& d, const TileMap* tiles, double alpha) {
    constexpr int side = TileMap::kSide;
    const SDL_Rect& a = d.at;
    const int cols = (a.w + side - 1) / side, rows = (a.h + side - 1) / side;
    if (tiles && (tiles->cols != cols || tiles->rows != rows)) tiles = nullptr;
    const Uint8 alpha8 = static_cast<Uint8>(std::clamp(alpha * 255.0, 0.0, 255.0));
    const bool opaque = isOpaque(tex);
    enum Mode { Skip, Copy, Blend };
    auto modeOf = [&](int c, int r) {
        if (d.hidden != SIZE_MAX && hidden_[d.hidden + static_cast<size_t>(r) * cols + c]) {
            ++hiddenLeftOut_;
            return Skip;
        }
        const auto kind = tiles ? tiles->at(c, r) : opaque ? TileMap::Opaque : TileMap::Mixed;
        if (kind == TileMap::Clear) {
            ++clearLeftOut_;  // blending nothing leaves what is under it
            return Skip;
        }
        // An opaque pixel blended is the pixel itself. (Flat tiles are not
        // filled: under llvmpipe unblended fills held 13 to 16 MB more.)
        return alpha8 < 255 || kind == TileMap::Mixed ? Blend : Copy;
    };
    struct Run {
        int c0, c1;
        Mode mode;
        int r0;
    };
    // A run of tiles, columns c0..c1 and rows r0..r1 (exclusive), in whole output pixels
    // (a quarter pixel in, and an eighth over on its size, as drawSliced() puts its pieces).
    auto emit = [&](const Run& run, int r1) {
        const int x = run.c0 * side, y = run.r0 * side;
        const int w = std::min(run.c1 * side, a.w) - x, h = std::min(r1 * side, a.h) - y;
        const SDL_FRect dst{static_cast<float>((a.x + x + 0.25) / scale_),
                            static_cast<float>((a.y + y + 0.25) / scale_), static_cast<float>((w + 0.125) / scale_),
                            static_cast<float>((h + 0.125) / scale_)};
        const SDL_Rect src{x, y, w, h};
        SDL_SetTextureBlendMode(tex, run.mode == Copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(tex, alpha8);
        SDL_RenderCopyF(r_, tex, &src, &dst);
    };
    // Runs of tiles drawn alike along each row; a run the row below repeats grows down.
    auto same = [](const Run& x, const Run& y) { return x.c0 == y.c0 && x.c1 == y.c1 && x.mode == y.mode; };
    std::vector<Run> open, row, next;
    for (int r = 0; r <= rows; ++r) {
        row.clear();
        for (int c = 0; r < rows && c < cols; ++c) {
            const Mode mode = modeOf(c, r);
            if (mode == Skip) continue;
            if (!row.empty() && row.back().c1 == c && row.back().mode == mode)
                row.back().c1 = c + 1;  // the run along the row goes on
            else
                row.push_back({c, c + 1, mode, r});
        }
        next.clear();
        for (const Run& o : open) {
            const auto carried = std::find_if(row.begin(), row.end(), [&](const Run& x) { return same(o, x); });
            if (carried != row.end()) {
                carried->r0 = o.r0;
                next.push_back(*carried);
                row.erase(carried);
            } else {
                emit(o, r);
            }
        }
        for (const Run& x : row) next.push_back(x);
        open.swap(next);
    }
}

bool Renderer::drawSliced(const Picture& p, const Matrix& m, double alpha) {
    if (!p.svg.sliced) return false;  // the usual case, decided at no cost
    const auto pieces = slicesOf(p, m, scale_);
    if (pieces.empty()) return false;
    const Uint8 a = static_cast<Uint8>(std::clamp(alpha * 255.0, 0.0, 255.0));
    for (const auto& piece : pieces) {
        SDL_Texture* tex = cache_.find(piece.path, piece.pw, piece.ph);
        const SDL_Rect at{piece.x, piece.y, piece.w, piece.h};
        if (lookOnly_) {
            noteDrawn(tex, at, false, nullptr, alpha);
            continue;
        }
        const Drawn* d = nextDrawn();
        if (!tex) {
            holes_ += !cache_.broken(piece.path);
            continue;
        }
        if (cutting_ && d && d->allHidden && SDL_RectEquals(&at, &d->at)) {
            ++hiddenLeftOut_;
            continue;
        }
        // Each piece on whole output pixels, a quarter pixel in against rounding
        // (and an eighth over on its size: a renderer that cuts a size to whole
        // pixels leaves no gap between pieces).
        SDL_FRect dst{static_cast<float>((piece.x + 0.25) / scale_), static_cast<float>((piece.y + 0.25) / scale_),
                      static_cast<float>((piece.w + 0.125) / scale_), static_cast<float>((piece.h + 0.125) / scale_)};
        SDL_SetTextureBlendMode(tex, a == 255 && isOpaque(tex) ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(tex, a);
        SDL_RenderCopyF(r_, tex, nullptr, &dst);
    }
    return true;
}

Fonts::Fonts(const AssetLibrary& lib) : lib_(lib) {
    if (!TTF_WasInit()) TTF_Init();
}

Fonts::~Fonts() {
    for (auto& [k, f] : open_)
        if (f) TTF_CloseFont(f);
}

TTF_Font* Fonts::get(const std::string& name, int px) {
    auto key = std::make_pair(name, px);
    auto it = open_.find(key);
    if (it != open_.end()) return it->second;
    TTF_Font* f = nullptr;
    if (auto path = lib_.fontPath(name)) {
        // A font is read as its glyphs are drawn, on whichever thread draws them.
        const std::string* kept = lib_.keptFont(name);
        SDL_RWops* rw = kept ? SDL_RWFromConstMem(kept->data(), static_cast<int>(kept->size()))
                             : SDL_RWFromFile(path->c_str(), "rb");
        if (rw) f = TTF_OpenFontRW(rw, 1, px);
    }
    if (!f) std::cerr << "gesture-kitchen: font '" << name << "' cannot be opened: " << TTF_GetError() << "\n";
    open_[key] = f;
    return f;
}

void Fonts::take(Fonts& other) {
    for (auto& [k, f] : other.open_) {
        auto [it, added] = open_.emplace(k, f);
        if (!added && f) TTF_CloseFont(f);
    }
    other.open_.clear();
}

namespace {
// The columns and rows of a 32-bit label that hold any ink (w = 0 when none do).
SDL_Rect inkedBox(SDL_Surface* s) {
    if (s->format->BytesPerPixel != 4 || !s->format->Amask || SDL_MUSTLOCK(s)) return {0, 0, s->w, s->h};
    const Uint32 amask = s->format->Amask;
    int x0 = s->w, x1 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        bool inked = x1 >= 0 && std::any_of(row + x0, row + x1 + 1, [&](Uint32 p) { return p & amask; });
        for (int x = 0; x < x0; ++x)
            if (row[x] & amask) {
                x0 = x, inked = true;
                break;
            }
        for (int x = s->w - 1; x > x1; --x)
            if (row[x] & amask) {
                x1 = x, inked = true;
                break;
            }
        if (inked) y1 = y, y0 = y0 < 0 ? y : y0;
    }
    if (x1 < x0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}
}  // namespace

namespace {
// A label's pixel size, and the key it is kept by: what it shows (the alpha
// of its colour is drawn as a fade, so it is not part of the key).
int labelPx(const TextField& t, double s) { return side(std::round(t.size * s), 512); }
unsigned labelWrap(const TextField& t, double s) { return static_cast<unsigned>(std::max(1.0, t.w * s)); }
void labelKey(std::string& out, const TextField& t, int px) {
    char head[96];
    std::snprintf(head, sizeof head, "%d %.17g %u %u %u %d ", px, t.w, t.color.r, t.color.g, t.color.b,
                  static_cast<int>(t.align));
    out.assign(head);
    out.append(t.font).append(1, '\x1f').append(t.text);
}

// Renders a label's words, keeping only the columns and rows its letters
// touch: the text library makes a wrapped label as wide as its box, and a
// short word in a wide box took several times the pixels it shows; each line
// is as tall as the font's whole height, above and below its letters.
void renderLabel(TTF_Font* f, LabelJob& j) {
    TTF_SetFontScriptName(f, hasThai(j.text) ? "Thai" : "Latn");
    TTF_SetFontWrappedAlign(f, j.align == Align::Center  ? TTF_WRAPPED_ALIGN_CENTER
                               : j.align == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                         : TTF_WRAPPED_ALIGN_LEFT);
    SDL_Color c{j.color.r, j.color.g, j.color.b, 255};
    SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, j.text.c_str(), c, j.wrap);
    if (!surf) return;
    j.boxW = surf->w;
    j.boxH = surf->h;
    j.left = j.top = 0;
    SDL_Rect inked = inkedBox(surf);
    if (inked.w > 0 && (inked.w < surf->w || inked.h < surf->h)) {
        if (SDL_Surface* kept = SDL_CreateRGBSurfaceWithFormat(0, inked.w, inked.h, 32, surf->format->format)) {
            SDL_SetSurfaceBlendMode(surf, SDL_BLENDMODE_NONE);
            SDL_BlitSurface(surf, &inked, kept, nullptr);
            SDL_FreeSurface(surf);
            surf = kept;
            j.left = inked.x;
            j.top = inked.y;
        }
    }
    j.surface.reset(surf);
}

LabelJob labelJob(const TextField& t, double s) {
    LabelJob j;
    j.px = labelPx(t, s);
    labelKey(j.key, t, j.px);
    j.font = t.font;
    j.text = t.text;
    j.wrap = labelWrap(t, s);
    j.align = t.align;
    j.color = t.color;
    return j;
}

void collectLabels(DisplayObject& o, const Matrix& parent, double scale, std::vector<LabelJob>& out) {
    if (!o.visible || o.alpha <= 0) return;
    Matrix m = parent * o.drawMatrix();
    if (o.kind() == Kind::Text) {
        auto& t = static_cast<TextField&>(o);
        if (!t.text.empty()) {
            LabelJob j = labelJob(t, m.scaleMagnitude() * scale);
            if (std::none_of(out.begin(), out.end(), [&](const LabelJob& k) { return k.key == j.key; }))
                out.push_back(std::move(j));
        }
    }
    for (auto& c : o.children()) collectLabels(*c, m, scale, out);
}
}  // namespace

void LabelJob::Free::operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }

LabelJob labelOf(const TextField& t, const Matrix& m, double outputScale) {
    return labelJob(t, m.scaleMagnitude() * outputScale);
}

bool Renderer::hasLabel(const std::string& key) const { return texts_.count(key) > 0; }

bool Renderer::makeLabelAhead(LabelJob& j) {
    if (texts_.count(j.key)) return true;
    TTF_Font* f = fonts_.get(j.font, j.px);
    if (!f) return false;
    renderLabel(f, j);
    if (!j.surface) return false;
    // Only into room the labels' budget has: the shown ones are never let go of for it.
    const size_t bytes = static_cast<size_t>(j.surface->w) * static_cast<size_t>(j.surface->h) * 4;
    if (textBytes_ + bytes > textBudget(scale_)) return false;
    TextEntry e;
    keepLabel(e, j);
    if (!e.tex) return false;
    // As if drawn in the last frame: among the first to go when the budget is tight.
    e.used = frameNo_ > 0 ? frameNo_ - 1 : 0;
    texts_.emplace(j.key, e);
    ++textsMadeAhead_;
    return true;
}

std::vector<LabelJob> labelsOf(DisplayObject& root, double outputScale) {
    std::vector<LabelJob> out;
    collectLabels(root, Matrix{}, outputScale, out);
    return out;
}

void renderLabels(Fonts& fonts, std::vector<LabelJob>& jobs) {
    for (auto& j : jobs)
        if (TTF_Font* f = fonts.get(j.font, j.px)) renderLabel(f, j);
}

void Renderer::adoptLabels(std::vector<LabelJob>& jobs, Fonts& fonts) {
    fonts_.take(fonts);
    for (auto& j : jobs) {
        if (!j.surface || texts_.count(j.key)) continue;
        TextEntry e;
        keepLabel(e, j);
        if (!e.tex) continue;  // made again when drawn
        e.used = frameNo_;
        texts_.emplace(j.key, e);
    }
    jobs.clear();
}

void Renderer::keepLabel(TextEntry& e, const LabelJob& j) {
    if (!j.surface) return;
    e.tex = SDL_CreateTextureFromSurface(r_, j.surface.get());
    if (!e.tex) return;
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    e.tw = j.surface->w;
    e.th = j.surface->h;
    e.boxW = j.boxW;
    e.boxH = j.boxH;
    e.left = j.left;
    e.top = j.top;
    textBytes_ += textBytesOf(e);
}

void Renderer::lookForLabel(const TextField& t, const Matrix& m) {
    if (t.text.empty()) return;
    const double s = m.scaleMagnitude() * scale_;
    labelKey(textKey_, t, labelPx(t, s));
    if (texts_.count(textKey_) ||
        std::any_of(missingLabels_.begin(), missingLabels_.end(), [&](const LabelJob& j) { return j.key == textKey_; }))
        return;
    missingLabels_.push_back(labelJob(t, s));
}

void Renderer::makeMissing() {
    if (missingLabels_.empty()) {
        if (cache_.anyMissing()) cache_.makeMissing();
        return;
    }
    // The frame's new labels are rendered together, beside its new pictures:
    // labels of different fonts or sizes on threads of their own (a font is
    // used by one thread at a time). A screen seen again at 2560x1440 could
    // bring 20 to 40 labels back in one frame.
    std::map<TTF_Font*, std::vector<LabelJob*>> byFont;
    for (auto& j : missingLabels_)
        if (TTF_Font* f = fonts_.get(j.font, j.px)) byFont[f].push_back(&j);
    std::vector<decltype(byFont)::value_type*> groups;
    for (auto& g : byFont) groups.push_back(&g);
    auto renderGroups = [&](std::atomic<size_t>& next) {
        for (size_t i = next++; i < groups.size(); i = next++)
            for (LabelJob* j : groups[i]->second) renderLabel(groups[i]->first, *j);
    };
    std::atomic<size_t> next{0};
    const unsigned helpers = !kThreads || groups.size() < 2 || missingLabels_.size() < 3
                                 ? 0
                                 : std::min<unsigned>(labelThreads_ - 1, static_cast<unsigned>(groups.size()) - 1);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < helpers; ++i) pool.emplace_back(renderGroups, std::ref(next));
    if (cache_.anyMissing()) cache_.makeMissing();
    renderGroups(next);
    for (auto& t : pool) t.join();
    for (auto& j : missingLabels_) {
        auto [it, added] = texts_.emplace(j.key, TextEntry{});
        if (!added) continue;
        ++textsMade_;
        TextEntry& e = it->second;
        keepLabel(e, j);  // nothing to show when its font cannot be opened (reported)
    }
    missingLabels_.clear();
}

void Renderer::drawText(TextField& t, const Matrix& m, double alpha) {
    if (t.text.empty()) return;
    double s = m.scaleMagnitude() * scale_;
    labelKey(textKey_, t, labelPx(t, s));
    auto found = texts_.find(textKey_);
    if (found == texts_.end()) return;  // every label of the frame was made after the look pass
    TextEntry& e = found->second;
    e.used = frameNo_;
    if (!e.tex) return;
    double w = e.tw / s, h = e.th / s, boxW = e.boxW / s;
    double ox = (t.align == Align::Center ? (t.w - boxW) / 2 : t.align == Align::Right ? t.w - boxW : 0) + e.left / s;
    double oy = std::max(0.0, (t.h - e.boxH / s) / 2) + e.top / s;
    Matrix at = m * Matrix{1, 0, 0, 1, ox, oy};
    drawTexture(e.tex, at, w, h, alpha * t.color.a / 255.0, e.tw, e.th);
}

void Renderer::drawRect(const RectShape& r, const Matrix& m, double alpha) {
    std::vector<Vec2> pts;
    double rad = std::min({r.radius, r.w / 2, r.h / 2});
    if (rad <= 0) {
        pts = {{0, 0}, {r.w, 0}, {r.w, r.h}, {0, r.h}};
    } else {
        const Vec2 centres[4] = {{r.w - rad, rad}, {r.w - rad, r.h - rad}, {rad, r.h - rad}, {rad, rad}};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i <= 6; ++i) {
                double a = (-90 + c * 90 + i * 15) * M_PI / 180;
                pts.push_back({centres[c].x + rad * std::cos(a), centres[c].y + rad * std::sin(a)});
            }
    }
    std::vector<SDL_Vertex> v;
    for (auto& p : pts) v.push_back(vert(m.apply(p), r.fill, alpha));
    std::vector<int> idx;
    for (int i = 1; i + 1 < static_cast<int>(v.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
    SDL_RenderGeometry(r_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

void Renderer::drawObject(DisplayObject& o, const Matrix& parent, double alpha) {
    if (!o.visible || (o.keyHint && !keyHints_)) return;
    alpha *= std::clamp(o.alpha, 0.0, 1.0);
    if (alpha <= 0) return;
    Matrix m = parent * o.drawMatrix();
    switch (o.kind()) {
        case Kind::Picture: {
            auto& p = static_cast<Picture&>(o);
            if (p.w <= 0 || p.h <= 0) break;
            if (drawSliced(p, m, alpha)) break;
            double s = m.scaleMagnitude() * scale_;
            auto last = scales_.find(o.serial());
            bool still = last == scales_.end() || std::fabs(last->second - s) < 1e-9;
            nextScales_[o.serial()] = s;
            auto [pw, ph] = pixelSize(p.w, p.h, still ? s : scaleOfBucket(bucketOf(s)));
            bool sharp = false;
            const TileMap* tiles = nullptr;
            SDL_Texture* tex = cache_.find(p.path, pw, ph, &sharp, &tiles);
            const SDL_Rect at = still && sharp ? exactAt(tex, m, p.w, p.h, pw, ph, scale_) : SDL_Rect{0, 0, 0, 0};
            if (lookOnly_) {
                noteDrawn(tex, at, at.w > 0, tiles, alpha);
                break;
            }
            if (!tex && !cache_.broken(p.path)) ++holes_;
            const Drawn* d = nextDrawn();
            const bool same = cutting_ && d && at.w > 0 && SDL_RectEquals(&at, &d->at);
            if (same && d->allHidden) {
                ++hiddenLeftOut_;
                break;
            }
            if (same && d->exact && (tiles || d->hidden != SIZE_MAX))
                drawTiles(tex, *d, tiles, alpha);
            else
                drawTexture(tex, m, p.w, p.h, alpha, still && sharp ? pw : 0, ph);
            break;
        }
        case Kind::Text:
            if (lookOnly_)
                lookForLabel(static_cast<TextField&>(o), m);
            else
                drawText(static_cast<TextField&>(o), m, alpha);
            break;
        case Kind::Rect:
            if (!lookOnly_) drawRect(static_cast<RectShape&>(o), m, alpha);
            break;
        case Kind::Clip:
            if (lookOnly_) break;
            for (auto& t : static_cast<Clip&>(o).triangles()) {
                SDL_Vertex v[3] = {vert(m.apply(t.p[0]), t.color, alpha), vert(m.apply(t.p[1]), t.color, alpha),
                                   vert(m.apply(t.p[2]), t.color, alpha)};
                SDL_RenderGeometry(r_, nullptr, v, 3, nullptr, 0);
            }
            break;
        default:
            break;
    }
    for (auto& c : o.children()) drawObject(*c, m, alpha);
}

void Renderer::drawFrame(DisplayObject& root, DisplayObject* edge) {
    holes_ = 0;
    clearLeftOut_ = hiddenLeftOut_ = 0;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, 24, 16, 12, 255);
    SDL_RenderClear(r_);
    const Matrix origin{1, 0, 0, 1, originX_, originY_};
    if (originX_ < 0.5 && originY_ < 0.5) edge = nullptr;  // the stage fills the area
    // The pictures first, without drawing: those new to this frame are
    // rasterised together, in parallel, before anything is drawn, so the
    // renderer never gets a frame's work twice.
    lookOnly_ = true;
    drawn_.clear();
    if (edge) drawObject(*edge, origin, 1);
    drawObject(root, origin, 1);
    lookOnly_ = false;
    makeMissing();
    findHidden();
    drawnAt_ = 0;
    if (edge) drawObject(*edge, origin, 1);
    drawObject(root, origin, 1);
    scales_.swap(nextScales_);
    nextScales_.clear();
    cache_.endFrame();
    // Texts not drawn this frame go, least recently drawn first, beyond their
    // budget (and any not drawn for a minute).
    const size_t textBytesKept = textBudget(scale_);
    for (auto it = texts_.begin(); it != texts_.end();) {
        if (it->second.used + 1800 < frameNo_) {
            if (it->second.tex) SDL_DestroyTexture(it->second.tex), textBytes_ -= textBytesOf(it->second);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
    while (textBytes_ > textBytesKept) {
        auto oldest = texts_.end();
        for (auto it = texts_.begin(); it != texts_.end(); ++it)
            if (it->second.used < frameNo_ && it->second.tex &&
                (oldest == texts_.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == texts_.end()) break;
        SDL_DestroyTexture(oldest->second.tex);
        textBytes_ -= textBytesOf(oldest->second);
        texts_.erase(oldest);
    }
    ++frameNo_;
}

std::string saveScreenshot(DisplayObject& root, const AssetLibrary& lib, const std::string& file) {
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kStageWidth), static_cast<int>(kStageHeight),
                                                       32, SDL_PIXELFORMAT_RGBA32);
    if (!surf) return std::string("cannot make a picture: ") + SDL_GetError();
    SDL_Renderer* sr = SDL_CreateSoftwareRenderer(surf);
    if (!sr) {
        SDL_FreeSurface(surf);
        return std::string("cannot draw: ") + SDL_GetError();
    }
    std::string err;
    {
        Renderer r(sr, lib);
        r.pictures().setBackground(false);  // a screenshot shows every picture sharp
        r.drawFrame(root);
        SDL_RenderPresent(sr);
    }
    if (IMG_SavePNG(surf, file.c_str()) != 0) err = "cannot write " + file + ": " + IMG_GetError();
    SDL_DestroyRenderer(sr);
    SDL_FreeSurface(surf);
    return err;
}

void checkPicturesDraw(AssetLibrary& lib) {
    std::vector<std::pair<std::string, std::string>> pics;  // file, symbol
    for (auto& [name, s] : lib.symbols())
        for (auto& it : s.items)
            if (it.kind == ItemKind::Picture && it.w > 0) pics.emplace_back(it.ref, name);
    std::sort(pics.begin(), pics.end());
    pics.erase(std::unique(pics.begin(), pics.end(), [](auto& a, auto& b) { return a.first == b.first; }), pics.end());
    for (auto& [path, sym] : pics) {
        const auto text = readFile(lib.fullPath(path));
        if (!text) continue;  // already reported as missing
        // One already refused for its cost is not drawn to find it out again.
        if (!pictureCostProblem(*text, 4096, 4096).empty()) continue;
        SDL_Surface* s = drawSvgText(*text, 32, 32);
        if (!s)
            lib.addProblem(path, "picture in symbol '" + sym + "'", std::string("cannot be drawn: ") + IMG_GetError());
        else
            SDL_FreeSurface(s);
    }
}

}  // namespace gk
