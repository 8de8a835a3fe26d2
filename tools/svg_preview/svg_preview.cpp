// svg_preview: a small artist's tool for Gesture Kitchen.
//
// It rasterises SVG pictures the same way the game does (nanosvg through
// SDL_image's IMG_LoadSizedSVG_RW) and saves PNG files, so that pictures and
// whole screens can be looked at before the game's renderer draws them.
//
// Usage:
//   svg_preview -o out.png [options] file.svg
//       one picture at its own size (times --scale)
//   svg_preview -o out.png [options] file.svg X Y [file.svg X Y ...]
//       pictures composited onto a stage-sized canvas at the given positions
//   svg_preview -o out.png [options] --clips DIR_OR_FILE --assets DIR
//               --symbol NAME [--frame N] [--origin X Y]
//       frame N of a clip symbol, drawn with its pictures, rects and text
//       fields placed (child clips show frame 1 unless --set says otherwise)
//
// Options:
//   --scale S          scale everything by S (default 1)
//   --canvas W H       canvas size in stage pixels (default 1280 720)
//   --bg #RRGGBB       canvas colour (default a light grey checker)
//   --fonts DIR        folder holding Loma-Bold.ttf and Loma.ttf; without it
//                      text fields are drawn as plain boxes
//   --hits             draw "hit" items as translucent magenta boxes
//   --boxes            also outline text field boxes
//   --set NAME=N       show frame N in the child clip named NAME
//   --origin X Y       where the symbol's origin goes on the canvas (default 0 0)

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Affine operator*(const Affine& o) const {
        Affine r;
        r.a = a * o.a + c * o.b;
        r.b = b * o.a + d * o.b;
        r.c = a * o.c + c * o.d;
        r.d = b * o.c + d * o.d;
        r.tx = a * o.tx + c * o.ty + tx;
        r.ty = b * o.tx + d * o.ty + ty;
        return r;
    }
};

Affine itemMatrix(double x, double y, double sx, double sy, double rotDeg) {
    const double r = rotDeg * M_PI / 180.0;
    Affine m;
    m.a = std::cos(r) * sx;
    m.b = std::sin(r) * sx;
    m.c = -std::sin(r) * sy;
    m.d = std::cos(r) * sy;
    m.tx = x;
    m.ty = y;
    return m;
}

struct Options {
    std::string out;
    double scale = 1.0;
    int canvasW = 1280, canvasH = 720;
    bool checker = true;
    SDL_Color bg{255, 255, 255, 255};
    std::string fonts;
    bool hits = false;
    bool boxes = false;
    std::map<std::string, int> childFrames;
    std::string clips, assets, symbol;
    int frame = 1;
    double originX = 0, originY = 0;
    std::vector<std::string> positional;
};

bool parseColor(const std::string& s, SDL_Color& c) {
    if (s.size() != 7 || s[0] != '#') return false;
    unsigned v = std::strtoul(s.c_str() + 1, nullptr, 16);
    c = SDL_Color{Uint8(v >> 16), Uint8(v >> 8), Uint8(v), 255};
    return true;
}

class Preview {
public:
    explicit Preview(const Options& o) : opt(o) {}

    bool init() {
        const int w = int(std::lround(opt.canvasW * opt.scale));
        const int h = int(std::lround(opt.canvasH * opt.scale));
        canvas = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!canvas) return fail("canvas");
        renderer = SDL_CreateSoftwareRenderer(canvas);
        if (!renderer) return fail("renderer");
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        if (opt.checker) {
            for (int y = 0; y < h; y += 16)
                for (int x = 0; x < w; x += 16) {
                    const bool dark = ((x / 16) + (y / 16)) % 2;
                    SDL_SetRenderDrawColor(renderer, dark ? 200 : 225, dark ? 200 : 225, dark ? 205 : 230, 255);
                    SDL_Rect r{x, y, 16, 16};
                    SDL_RenderFillRect(renderer, &r);
                }
        } else {
            SDL_SetRenderDrawColor(renderer, opt.bg.r, opt.bg.g, opt.bg.b, 255);
            SDL_RenderClear(renderer);
        }
        return true;
    }

    bool save() {
        SDL_RenderPresent(renderer);
        if (IMG_SavePNG(canvas, opt.out.c_str()) != 0) return fail("save");
        std::printf("wrote %s (%dx%d)\n", opt.out.c_str(), canvas->w, canvas->h);
        return true;
    }

    // Draws an SVG (from a file or from memory) with the given stage matrix.
    bool drawSvgData(const std::string& data, const std::string& what, const Affine& m, double alpha) {
        const double sx = std::hypot(m.a, m.b) * opt.scale;
        const double sy = std::hypot(m.c, m.d) * opt.scale;
        const double angle = std::atan2(m.b, m.a) * 180.0 / M_PI;
        SDL_Surface* native = IMG_LoadSVG_RW(SDL_RWFromConstMem(data.data(), int(data.size())));
        if (!native) {
            std::fprintf(stderr, "%s: cannot rasterise: %s\n", what.c_str(), IMG_GetError());
            ++problems;
            return false;
        }
        const int nw = native->w, nh = native->h;
        SDL_FreeSurface(native);
        if (nw <= 0 || nh <= 0) {
            std::fprintf(stderr, "%s: picture has no size\n", what.c_str());
            ++problems;
            return false;
        }
        const double s = std::max(sx, sy);
        SDL_Surface* surf =
            IMG_LoadSizedSVG_RW(SDL_RWFromConstMem(data.data(), int(data.size())),
                                std::max(1, int(std::lround(nw * s))), std::max(1, int(std::lround(nh * s))));
        if (!surf) {
            std::fprintf(stderr, "%s: cannot rasterise: %s\n", what.c_str(), IMG_GetError());
            ++problems;
            return false;
        }
        blit(surf, m, nw, nh, angle, alpha);
        SDL_FreeSurface(surf);
        return true;
    }

    bool drawSvgFile(const std::string& path, const Affine& m, double alpha) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: missing picture\n", path.c_str());
            ++problems;
            return false;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        return drawSvgData(ss.str(), path, m, alpha);
    }

    // Puts a surface whose stage size is w x h at the matrix m.
    void blit(SDL_Surface* surf, const Affine& m, double w, double h, double angle, double alpha) {
        SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, surf);
        if (!tex) return;
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(tex, Uint8(std::clamp(alpha, 0.0, 1.0) * 255));
        const double sx = std::hypot(m.a, m.b) * opt.scale;
        const double sy = std::hypot(m.c, m.d) * opt.scale;
        SDL_FRect dst{float(m.tx * opt.scale), float(m.ty * opt.scale), float(w * sx), float(h * sy)};
        SDL_FPoint centre{0, 0};
        SDL_RenderCopyExF(renderer, tex, nullptr, &dst, angle, &centre, SDL_FLIP_NONE);
        SDL_DestroyTexture(tex);
    }

    void drawText(const json& t, const Affine& m, double alpha) {
        const double w = t.value("width", 100.0), h = t.value("height", 40.0);
        if (!opt.fonts.empty()) {
            const std::string fontName = t.value("font", "main");
            const std::string file = opt.fonts + "/" + (fontName == "body" ? "Loma.ttf" : "Loma-Bold.ttf");
            const double s = std::hypot(m.a, m.b) * opt.scale;
            const int px = std::max(1, int(std::lround(t.value("size", 24.0) * s)));
            TTF_Font* font = TTF_OpenFont(file.c_str(), px);
            if (!font) {
                std::fprintf(stderr, "%s: %s\n", file.c_str(), TTF_GetError());
            } else {
                TTF_SetFontScriptName(font, "Thai");
                SDL_Color col{74, 44, 26, 255};
                parseColor(t.value("color", std::string("#4A2C1A")), col);
                const std::string value = t.value("value", std::string());
                SDL_Surface* surf = value.empty() ? nullptr : TTF_RenderUTF8_Blended(font, value.c_str(), col);
                if (surf) {
                    const double tw = surf->w / s, th = surf->h / s;
                    const std::string align = t.value("align", std::string("left"));
                    double ox = 0;
                    if (align == "center")
                        ox = (w - tw) / 2;
                    else if (align == "right")
                        ox = w - tw;
                    const double oy = (h - th) / 2;  // centred vertically in its box
                    Affine shifted = m * itemMatrix(ox, oy, 1, 1, 0);
                    blit(surf, shifted, tw, th, std::atan2(m.b, m.a) * 180.0 / M_PI, alpha);
                    SDL_FreeSurface(surf);
                }
                TTF_CloseFont(font);
            }
            if (opt.boxes) drawBox(w, h, "none", "#3F8FC0", 0.9, m, alpha);
        } else {
            drawBox(w, h, "#3F8FC0", "#2E6F99", 0.35, m, alpha);
        }
    }

    void drawBox(double w, double h, const std::string& fill, const std::string& stroke, double op, const Affine& m,
                 double alpha, double radius = 0) {
        std::ostringstream svg;
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "' viewBox='0 0 " << w
            << ' ' << h << "'><rect x='1' y='1' width='" << std::max(1.0, w - 2) << "' height='" << std::max(1.0, h - 2)
            << "' rx='" << radius << "' fill='" << fill << "' fill-opacity='" << op << "' stroke='" << stroke
            << "' stroke-width='2'/></svg>";
        drawSvgData(svg.str(), "box", m, alpha);
    }

    void drawRect(const json& r, const Affine& m, double alpha) {
        const double w = r.value("width", 10.0), h = r.value("height", 10.0);
        std::ostringstream svg;
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "' viewBox='0 0 " << w
            << ' ' << h << "'><rect x='0' y='0' width='" << w << "' height='" << h << "' rx='" << r.value("radius", 0.0)
            << "' fill='" << r.value("fill", std::string("#808080")) << "'/></svg>";
        drawSvgData(svg.str(), "rect", m, alpha);
    }

    bool loadClips(const std::string& where) {
        std::vector<fs::path> files;
        if (fs::is_directory(where)) {
            for (auto& e : fs::directory_iterator(where))
                if (e.path().extension() == ".json") files.push_back(e.path());
        } else {
            files.push_back(where);
        }
        std::sort(files.begin(), files.end());  // the game reads the clip files in name order
        for (auto& f : files) {
            std::ifstream in(f);
            json j;
            try {
                in >> j;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: not valid JSON: %s\n", f.string().c_str(), e.what());
                return false;
            }
            for (auto& s : j.at("symbols")) {
                const std::string name = s.at("name").get<std::string>();
                if (symbols.count(name)) {
                    std::fprintf(stderr, "%s: symbol %s defined twice; keeping the first\n", f.string().c_str(),
                                 name.c_str());
                    ++problems;
                    continue;
                }
                symbols[name] = s;
            }
        }
        return true;
    }

    // The properties of an item on frame f (keys and straight-line tweens).
    struct Props {
        double x = 0, y = 0, sx = 1, sy = 1, rot = 0, alpha = 1;
    };

    static void apply(Props& p, const json& k) {
        p.x = k.value("x", p.x);
        p.y = k.value("y", p.y);
        p.sx = k.value("scaleX", p.sx);
        p.sy = k.value("scaleY", p.sy);
        p.rot = k.value("rotation", p.rot);
        p.alpha = k.value("alpha", p.alpha);
    }

    static Props propsAt(const json& item, int f) {
        struct Key {
            int frame;
            Props p;
            bool tween;
        };
        std::vector<Key> keys;
        Props p;
        apply(p, item);
        keys.push_back({item.value("from", 1), p, item.value("tween", false)});
        if (item.contains("keys"))
            for (auto& k : item["keys"]) {
                apply(p, k);
                keys.push_back({k.at("frame").get<int>(), p, k.value("tween", false)});
            }
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.frame < b.frame; });
        size_t i = 0;
        while (i + 1 < keys.size() && keys[i + 1].frame <= f) ++i;
        if (!keys[i].tween || i + 1 >= keys.size() || f <= keys[i].frame) return keys[i].p;
        const double t = double(f - keys[i].frame) / double(keys[i + 1].frame - keys[i].frame);
        const Props &a = keys[i].p, &b = keys[i + 1].p;
        auto lerp = [t](double u, double v) { return u + (v - u) * t; };
        return Props{lerp(a.x, b.x),   lerp(a.y, b.y),     lerp(a.sx, b.sx),
                     lerp(a.sy, b.sy), lerp(a.rot, b.rot), lerp(a.alpha, b.alpha)};
    }

    void drawSymbol(const std::string& name, int frame, const Affine& m, double alpha, int depth) {
        auto it = symbols.find(name);
        if (it == symbols.end()) {
            std::fprintf(stderr, "symbol %s does not exist\n", name.c_str());
            ++problems;
            return;
        }
        if (depth > 16) return;
        const json& sym = it->second;
        const int frames = sym.value("frames", 1);
        frame = std::clamp(frame, 1, frames);
        for (auto& layer : sym.value("layers", json::array())) {
            for (auto& item : layer.value("items", json::array())) {
                const int from = item.value("from", 1), to = item.value("to", frames);
                if (frame < from || frame > to) continue;
                const Props p = propsAt(item, frame);
                const Affine cm = m * itemMatrix(p.x, p.y, p.sx, p.sy, p.rot);
                const double ca = alpha * p.alpha;
                if (item.contains("picture")) {
                    drawSvgFile(opt.assets + "/" + item["picture"].get<std::string>(), cm, ca);
                } else if (item.contains("rect")) {
                    drawRect(item["rect"], cm, ca);
                } else if (item.contains("text")) {
                    drawText(item["text"], cm, ca);
                } else if (item.contains("hit")) {
                    if (opt.hits)
                        drawBox(item["hit"].value("width", 10.0), item["hit"].value("height", 10.0), "#FF00FF",
                                "#AA00AA", 0.22, cm, 1.0);
                } else if (item.contains("symbol")) {
                    int childFrame = 1;
                    auto cf = opt.childFrames.find(item.value("name", std::string()));
                    if (cf != opt.childFrames.end()) childFrame = cf->second;
                    drawSymbol(item["symbol"].get<std::string>(), childFrame, cm, ca, depth + 1);
                }
            }
        }
    }

    int problems = 0;
    std::map<std::string, json> symbols;

private:
    bool fail(const char* what) {
        std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
        return false;
    }

    const Options& opt;
    SDL_Surface* canvas = nullptr;
    SDL_Renderer* renderer = nullptr;
};

int usage() {
    std::fprintf(stderr,
                 "usage: svg_preview -o out.png [--scale S] [--canvas W H] [--bg #RRGGBB] [--fonts DIR]\n"
                 "                   [--hits] [--boxes] file.svg [X Y [file.svg X Y ...]]\n"
                 "       svg_preview -o out.png --clips DIR_OR_FILE --assets DIR --symbol NAME\n"
                 "                   [--frame N] [--origin X Y] [--set CHILD=N] [other options]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto need = [&](int n) {
            if (i + n >= argc) {
                std::fprintf(stderr, "%s needs %d value(s)\n", a.c_str(), n);
                std::exit(usage());
            }
        };
        if (a == "-o") {
            need(1);
            opt.out = argv[++i];
        } else if (a == "--scale") {
            need(1);
            opt.scale = std::atof(argv[++i]);
        } else if (a == "--canvas") {
            need(2);
            opt.canvasW = std::atoi(argv[++i]);
            opt.canvasH = std::atoi(argv[++i]);
        } else if (a == "--bg") {
            need(1);
            opt.checker = !parseColor(argv[++i], opt.bg);
        } else if (a == "--fonts") {
            need(1);
            opt.fonts = argv[++i];
        } else if (a == "--hits")
            opt.hits = true;
        else if (a == "--boxes")
            opt.boxes = true;
        else if (a == "--clips") {
            need(1);
            opt.clips = argv[++i];
        } else if (a == "--assets") {
            need(1);
            opt.assets = argv[++i];
        } else if (a == "--symbol") {
            need(1);
            opt.symbol = argv[++i];
        } else if (a == "--frame") {
            need(1);
            opt.frame = std::atoi(argv[++i]);
        } else if (a == "--origin") {
            need(2);
            opt.originX = std::atof(argv[++i]);
            opt.originY = std::atof(argv[++i]);
        } else if (a == "--set") {
            need(1);
            const std::string v = argv[++i];
            const auto eq = v.find('=');
            if (eq == std::string::npos) return usage();
            opt.childFrames[v.substr(0, eq)] = std::atoi(v.c_str() + eq + 1);
        } else if (a == "-h" || a == "--help")
            return usage();
        else
            opt.positional.push_back(a);
    }
    if (opt.out.empty()) return usage();

    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        std::fprintf(stderr, "init: %s\n", SDL_GetError());
        return 1;
    }

    // A single picture is shown at its own size.
    if (opt.symbol.empty() && opt.positional.size() == 1) {
        SDL_Surface* probe = IMG_Load(opt.positional[0].c_str());
        if (!probe) {
            std::fprintf(stderr, "%s: %s\n", opt.positional[0].c_str(), IMG_GetError());
            return 1;
        }
        opt.canvasW = probe->w;
        opt.canvasH = probe->h;
        SDL_FreeSurface(probe);
        opt.positional.push_back("0");
        opt.positional.push_back("0");
    }

    Preview pv(opt);
    if (!pv.init()) return 1;

    if (!opt.symbol.empty()) {
        if (opt.clips.empty() || opt.assets.empty()) return usage();
        if (!pv.loadClips(opt.clips)) return 1;
        pv.drawSymbol(opt.symbol, opt.frame, itemMatrix(opt.originX, opt.originY, 1, 1, 0), 1.0, 0);
    } else {
        if (opt.positional.empty() || opt.positional.size() % 3 != 0) return usage();
        for (size_t i = 0; i < opt.positional.size(); i += 3)
            pv.drawSvgFile(
                opt.positional[i],
                itemMatrix(std::atof(opt.positional[i + 1].c_str()), std::atof(opt.positional[i + 2].c_str()), 1, 1, 0),
                1.0);
    }
    const bool ok = pv.save();
    TTF_Quit();
    SDL_Quit();
    return ok && pv.problems == 0 ? 0 : 1;
}
