#include "assets.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "stage.hpp"
#include "svg_cost.hpp"
#include "threads.hpp"

namespace gk {

using nlohmann::json;

std::optional<std::string> readFile(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return std::nullopt;
    std::string out;
    char buf[16384];
    for (;;) {
        size_t n = SDL_RWread(rw, buf, 1, sizeof buf);
        if (n == 0) break;
        out.append(buf, n);
    }
    SDL_RWclose(rw);
    return out;
}

namespace {

constexpr const char* kMissing = "is missing or unreadable";

// What a font or sound file's first bytes say it is: an empty or garbage
// file is refused here rather than leaving the game without text or sound.
// A WAV's header is read through: one the mixer cannot play (or that would
// crash it: no channels) is refused before anything plays it.
std::string badFileKind(const std::string& path, bool font) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return kMissing;
    unsigned char b[12] = {};
    const size_t got = SDL_RWread(rw, b, 1, sizeof b);
    auto is = [&](size_t at, const char* magic) { return std::memcmp(b + at, magic, std::strlen(magic)) == 0; };
    std::string bad;
    if (font) {
        const bool ok = got >= 4 && ((b[0] == 0 && b[1] == 1 && b[2] == 0 && b[3] == 0) || is(0, "OTTO") ||
                                     is(0, "true") || is(0, "ttcf"));
        if (!ok) bad = "is not a TrueType or OpenType font";
    } else if (got >= 12 && is(0, "RIFF") && is(8, "WAVE")) {
        SDL_RWseek(rw, 0, RW_SEEK_SET);
        bad = wavProblem(rw);
    } else if (got < 4 || !is(0, "OggS")) {
        bad = "is not a WAV or Ogg Vorbis sound";
    }
    SDL_RWclose(rw);
    return bad;
}

}  // namespace

std::string wavProblem(SDL_RWops* rw) {
    const Sint64 size = SDL_RWsize(rw);
    unsigned char head[12];
    if (size < 12 || SDL_RWread(rw, head, 1, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return "is not a WAV or Ogg Vorbis sound";
    auto le = [](const unsigned char* p, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
        return v;
    };
    // The file holds what its header says it does (the mixer reads past a shorter one).
    const Sint64 riffEnd = 8 + static_cast<Sint64>(le(head + 4, 4));
    if (riffEnd > size)
        return "is a WAV cut short: its header says " + std::to_string(riffEnd) + " bytes and the file holds " +
               std::to_string(size);
    bool haveFormat = false;
    Sint64 at = 12;
    for (int chunks = 0; chunks < 1000 && at + 8 <= riffEnd; ++chunks) {
        unsigned char c[8];
        if (SDL_RWseek(rw, at, RW_SEEK_SET) != at || SDL_RWread(rw, c, 1, 8) != 8) break;
        const Sint64 length = le(c + 4, 4), body = at + 8;
        if (std::memcmp(c, "fmt ", 4) == 0) {
            unsigned char f[16];
            if (length < 16 || body + 16 > riffEnd || SDL_RWread(rw, f, 1, 16) != 16)
                return "is a WAV with a broken format chunk";
            const uint32_t tag = le(f, 2), channels = le(f + 2, 2), rate = le(f + 4, 4), bits = le(f + 14, 2);
            if (channels < 1 || channels > 8) return "is a WAV with " + std::to_string(channels) + " channels";
            if (rate < 1000 || rate > 384000) return "is a WAV at " + std::to_string(rate) + " samples a second";
            // PCM, IEEE float or the extensible header (whose real format follows it).
            if ((tag != 1 && tag != 3 && tag != 0xFFFE) || bits < 8 || bits > 64 || bits % 8)
                return "is a WAV in a format the mixer cannot play (format " + std::to_string(tag) + ", " +
                       std::to_string(bits) + " bits)";
            haveFormat = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            if (!haveFormat) return "is a WAV with its sound before its format";
            if (length == 0) return "is a WAV that holds no sound";
            if (body + length > riffEnd)
                return "is a WAV cut short: it says " + std::to_string(length) + " bytes of sound and holds " +
                       std::to_string(riffEnd - body);
            return "";
        }
        at = body + length + (length & 1);
    }
    return haveFormat ? "is a WAV that holds no sound" : "is a WAV with no format chunk";
}

namespace {

std::optional<Color> parseColor(const std::string& s) {
    if (s.size() != 7 && s.size() != 9) return std::nullopt;
    if (s[0] != '#') return std::nullopt;
    auto hex = [&](size_t i) -> int {
        int v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            char c = s[k];
            v *= 16;
            if (c >= '0' && c <= '9')
                v += c - '0';
            else if (c >= 'a' && c <= 'f')
                v += c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v += c - 'A' + 10;
            else
                return -1;
        }
        return v;
    };
    int r = hex(1), g = hex(3), b = hex(5), a = s.size() == 9 ? hex(7) : 255;
    if (r < 0 || g < 0 || b < 0 || a < 0) return std::nullopt;
    return Color{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// A JSON text parsed without throwing (exceptions cost the browser build dearly,
// and it is built without them): the DOM builder hands each fault to us, worded
// as the parser words it when it throws.
struct QuietDom : nlohmann::detail::json_sax_dom_parser<json> {
    explicit QuietDom(json& into) : json_sax_dom_parser(into, false) {}
    template <class Fault>
    bool parse_error(std::size_t, const std::string&, const Fault& fault) {
        if (error.empty()) error = fault.what();
        return false;
    }
    std::string error;
};

// The value of `text`, or nullopt with what is wrong with it in `error`.
std::optional<json> parseJson(const std::string& text, std::string& error) {
    json j;
    QuietDom dom(j);
    json::sax_parse(text, &dom);
    if (!dom.error.empty()) {
        error = dom.error;
        return std::nullopt;
    }
    return j;
}

// Every file the library names lies inside the asset folder: a path that
// climbs out of it or starts at the top is refused before it is opened.
bool leavesFolder(const std::string& rel) {
    return rel.find("..") != std::string::npos || (!rel.empty() && (rel[0] == '/' || rel[0] == '\\'));
}

}  // namespace

std::string inspectSvg(const std::string& text, SvgInfo& out, bool cost) {
    if (text.size() > kMaxPictureBytes)
        return "the picture is larger than " + std::to_string(kMaxPictureBytes >> 10) + " KB";
    auto start = text.find("<svg");
    if (start == std::string::npos) return "not an SVG picture (no <svg> element)";
    auto end = text.find('>', start);
    if (end == std::string::npos) return "broken <svg> element";
    std::string tag = text.substr(start, end - start);
    auto attr = [&](const std::string& n) -> std::optional<double> {
        for (size_t at = tag.find(n); at != std::string::npos; at = tag.find(n, at + 1)) {
            if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
            size_t i = at + n.size();
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
            if (i >= tag.size() || tag[i] != '=') continue;
            ++i;
            while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
            if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
            ++i;
            char* stop = nullptr;
            double v = std::strtod(tag.c_str() + i, &stop);
            if (stop == tag.c_str() + i) return std::nullopt;
            std::string rest(stop, std::min<size_t>(3, tag.size() - static_cast<size_t>(stop - tag.c_str())));
            if (rest.empty() || (rest[0] != '"' && rest[0] != '\'' && rest.rfind("px", 0) != 0)) return std::nullopt;
            return v;
        }
        return std::nullopt;
    };
    auto w = attr("width"), h = attr("height");
    if (!w || !h || !std::isfinite(*w) || !std::isfinite(*h) || *w <= 0 || *h <= 0)
        return "the <svg> element needs a width and height in pixels";
    if (*w > kMaxPictureSide || *h > kMaxPictureSide)
        return "the <svg> element is larger than " + std::to_string(static_cast<int>(kMaxPictureSide)) +
               " pixels a side";
    out.w = *w;
    out.h = *h;
    if (const auto at = tag.find(" data-slice="); at != std::string::npos) {
        const std::string bad = "data-slice needs one or four insets in pixels, at least 0, leaving a middle";
        const size_t from = at + 12;
        const size_t to = from < tag.size() ? tag.find(tag[from], from + 1) : std::string::npos;
        if (to == std::string::npos || (tag[from] != '"' && tag[from] != '\'')) return bad;
        std::istringstream in(tag.substr(from + 1, to - from - 1));
        std::vector<double> v;
        for (double x; in >> x;) v.push_back(x);
        if (!in.eof() || (v.size() != 1 && v.size() != 4)) return bad;
        if (v.size() == 1) v.assign(4, v[0]);
        for (int i = 0; i < 4; ++i) out.slice[i] = v[static_cast<size_t>(i)];
        const bool fits = std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x) && x >= 0; }) &&
                          v[0] + v[2] < out.w && v[1] + v[3] < out.h;
        if (!fits) return bad;
        out.sliced = true;
    }
    // One pass over the elements; the first of this list that the picture uses is named.
    static constexpr std::string_view unsupported[] = {"text",  "clipPath", "mask",          "use",   "filter",
                                                       "image", "pattern",  "foreignObject", "style", "tspan"};
    size_t first = std::size(unsupported);
    const std::string_view all(text);
    for (size_t at = all.find('<'); at != std::string_view::npos && first > 0; at = all.find('<', at + 1)) {
        const std::string_view rest = all.substr(at + 1);
        for (size_t u = 0; u < first; ++u) {
            if (rest.substr(0, unsupported[u].size()) != unsupported[u]) continue;
            const char next = rest.size() > unsupported[u].size() ? rest[unsupported[u].size()] : '>';
            if (next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next))) first = u;
        }
    }
    if (first < std::size(unsupported))
        return "uses <" + std::string(unsupported[first]) + ">, which the picture renderer cannot draw";
    // Drawn at the largest size the game draws a picture, it stays within the renderer's memory.
    if (!cost) return {};
    if (auto why = pictureCostProblem(text, 4096, 4096); !why.empty()) return "the picture " + why;
    return {};
}

const Symbol* AssetLibrary::symbol(const std::string& name) const {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : &it->second;
}

std::optional<std::string> AssetLibrary::fontPath(const std::string& name) const {
    auto it = fonts_.find(name);
    if (it == fonts_.end()) return std::nullopt;
    return fullPath(it->second);
}

std::optional<std::string> AssetLibrary::soundPath(const std::string& name) const {
    auto it = sounds_.find(name);
    if (it == sounds_.end()) return std::nullopt;
    return fullPath(it->second);
}

const SvgInfo* AssetLibrary::svg(const std::string& path) const {
    auto it = svgs_.find(path);
    return it == svgs_.end() ? nullptr : &it->second;
}

bool AssetLibrary::load(const std::string& root) {
    root_ = root;
    problems_.clear();
    symbols_.clear();
    clipFiles_.clear();
    loadLibraryFile();
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    fs::path clips = fs::path(root) / "clips";
    if (!clipFiles_.empty()) {
        files = clipFiles_;  // listed in library.json (a package whose folders cannot be listed)
    } else if (fs::is_directory(clips, ec)) {
        for (auto& e : fs::directory_iterator(clips, ec))
            if (e.path().extension() == ".json") files.push_back("clips/" + e.path().filename().string());
    } else {
        addProblem(root, "clips", "the folder of clip symbols is missing");
    }
    std::sort(files.begin(), files.end());
    for (auto& f : files) loadClipFile(f);
    checkReferences();
    return problems_.empty();
}

void AssetLibrary::loadTexts(const std::string& library,
                             const std::vector<std::pair<std::string, std::string>>& clips) {
    root_ = "/nonexistent-gesture-kitchen-assets";
    problems_.clear();
    symbols_.clear();
    clipFiles_.clear();
    parseLibrary(library);
    for (auto& [rel, text] : clips) parseClips(rel, text);
    checkReferences();
}

void AssetLibrary::loadLibraryFile() {
    auto text = readFile(fullPath("library.json"));
    if (!text) {
        addProblem("library.json", "library", "missing or unreadable");
        return;
    }
    parseLibrary(*text);
}

void AssetLibrary::parseLibrary(const std::string& text) {
    const std::string file = "library.json";
    std::string error;
    const auto parsed = parseJson(text, error);
    if (!parsed) {
        addProblem(file, "library", "not valid JSON: " + error);
        return;
    }
    const json& j = *parsed;
    if (j.contains("clips")) {
        if (!j["clips"].is_array())
            addProblem(file, "clips", "must be a list of clip files");
        else
            for (auto& f : j["clips"]) {
                if (!f.is_string())
                    addProblem(file, "clips", "each entry must be a file name");
                else if (leavesFolder(f.get<std::string>()))
                    addProblem(file, "clips",
                               "clip file '" + f.get<std::string>() + "' must stay inside the asset folder");
                else
                    clipFiles_.push_back(f.get<std::string>());
            }
    }
    for (const char* section : {"fonts", "sounds"}) {
        if (!j.contains(section)) continue;
        if (!j[section].is_object()) {
            addProblem(file, section, "must be an object of name: path");
            continue;
        }
        for (auto& [name, v] : j[section].items()) {
            if (!v.is_string()) {
                addProblem(file, std::string(section) + " '" + name + "'", "path must be a text");
                continue;
            }
            std::string rel = v.get<std::string>();
            if (leavesFolder(rel)) {
                addProblem(file, std::string(section) + " '" + name + "'", "path must stay inside the asset folder");
                continue;
            }
            const bool font = std::string(section) == "fonts";
            // A sound still to come is checked by checkSounds() when it has.
            const std::string bad = badFileKind(fullPath(rel), font);
            const bool toCome = !font && soundsLater_ && bad == kMissing;
            if (!bad.empty() && !toCome)
                addProblem(file, std::string(section) + " '" + name + "'", "file '" + rel + "' " + bad);
            else if (kFilesOnMainThread && font)
                if (auto bytes = readFile(fullPath(rel))) kept_[rel] = std::move(*bytes);
            (font ? fonts_ : sounds_)[name] = rel;
        }
    }
}

void AssetLibrary::loadSvg(const std::string& file, const std::string& item, const std::string& rel) {
    if (svgs_.count(rel)) return;
    if (leavesFolder(rel)) {
        addProblem(file, item, "picture path '" + rel + "' must stay inside the asset folder");
        svgs_[rel] = {};
        return;
    }
    auto text = readFile(fullPath(rel));
    SvgInfo info;
    if (!text) {
        addProblem(file, item, "picture '" + rel + "' is missing or unreadable");
    } else if (auto err = inspectSvg(*text, info, !costLater_); !err.empty()) {
        addProblem(rel, item, err);
    } else if (kFilesOnMainThread) {
        kept_[rel] = std::move(*text);
    }
    svgs_[rel] = info;
}

std::vector<Problem> AssetLibrary::checkSounds() const {
    std::vector<Problem> out;
    for (auto& [name, rel] : sounds_)
        if (auto bad = badFileKind(fullPath(rel), false); !bad.empty())
            out.push_back({"library.json", "sounds '" + name + "'", "file '" + rel + "' " + bad});
    return out;
}

const std::string* AssetLibrary::keptFile(const std::string& rel) const {
    auto it = kept_.find(rel);
    return it == kept_.end() ? nullptr : &it->second;
}

const std::string* AssetLibrary::keptFont(const std::string& name) const {
    auto it = fonts_.find(name);
    return it == fonts_.end() ? nullptr : keptFile(it->second);
}

void AssetLibrary::loadClipFile(const std::string& rel) {
    auto text = readFile(fullPath(rel));
    if (!text) {
        addProblem(rel, "file", "missing or unreadable");
        return;
    }
    parseClips(rel, *text);
}

// Reads one clip file's symbols into the library, a step for each part of a
// symbol. Every fault is one problem line naming the file and the item; a
// symbol or item with a fault that leaves it unusable is left out.
class ClipFileReader {
public:
    ClipFileReader(AssetLibrary& lib, const std::string& rel) : lib_(lib), rel_(rel) {}

    void read(const std::string& text) {
        std::string error;
        const auto parsed = parseJson(text, error);
        if (!parsed) {
            problem("file", "not valid JSON: " + error);
            return;
        }
        const json& j = *parsed;
        if (!j.is_object() || !j.contains("symbols") || !j["symbols"].is_array()) {
            problem("file", "must hold { \"symbols\": [ ... ] }");
            return;
        }
        int index = 0;
        for (auto& js : j["symbols"]) symbol(js, ++index);
    }

private:
    // Once a symbol has a value of the wrong kind, nothing more of it is said or read.
    void problem(const std::string& at, const std::string& what) {
        if (malformed_.empty()) lib_.addProblem(rel_, at, what);
    }

    // A value of the wrong kind: the symbol it is in is left out, with one line
    // in the JSON library's own words (as it throws them, which we never let it).
    void wrongKind(const json& v, const char* want) {
        if (malformed_.empty())
            malformed_ = json::type_error::create(
                             302, std::string("type must be ") + want + ", but is " + v.type_name(), nullptr)
                             .what();
    }
    bool flag(const json& o, const char* key, bool def) {
        const auto at = o.find(key);
        if (at == o.end()) return def;
        if (!at->is_boolean()) {
            wrongKind(*at, "boolean");
            return def;
        }
        return at->get<bool>();
    }
    std::string text(const json& o, const char* key, std::string def) {
        const auto at = o.find(key);
        if (at == o.end()) return def;
        if (!at->is_string()) {
            wrongKind(*at, "string");
            return def;
        }
        return at->get<std::string>();
    }

    double num(const json& o, const char* key, double def, const std::string& at) {
        if (!o.contains(key)) return def;
        if (!o[key].is_number()) {
            problem(at, std::string("\"") + key + "\" must be a number");
            return def;
        }
        return o[key].get<double>();
    }

    // Frame numbers are whole numbers within the timeline; anything else is
    // one problem line, never a cast or a huge allocation.
    int whole(const json& o, const char* key, int def, int lo, int hi, const std::string& at,
              const std::string& range) {
        double d = num(o, key, def, at);
        if (d != std::floor(d) || d < lo || d > hi) {
            problem(at, std::string("\"") + key + "\" " + formatNumber(d) + " is outside " + range);
            return std::clamp(def, lo, hi);
        }
        return static_cast<int>(d);
    }

    Props props(const json& o, Props p, const std::string& at) {
        p.x = num(o, "x", p.x, at);
        p.y = num(o, "y", p.y, at);
        p.sx = num(o, "scaleX", p.sx, at);
        p.sy = num(o, "scaleY", p.sy, at);
        if (o.contains("scale")) p.sx = p.sy = num(o, "scale", 1, at);
        p.rot = num(o, "rotation", p.rot, at);
        p.alpha = num(o, "alpha", p.alpha, at);
        return p;
    }

    void symbol(const json& js, int index) {
        if (!js.is_object() || !js.contains("name") || !js["name"].is_string()) {
            problem("symbol #" + std::to_string(index), "needs a \"name\"");
            return;
        }
        Symbol s;
        s.name = js["name"].get<std::string>();
        s.file = rel_;
        const std::string where = "symbol '" + s.name + "'";
        if (auto twice = lib_.symbols_.find(s.name); twice != lib_.symbols_.end()) {
            problem(where, "defined twice (also in " + twice->second.file + ")");
            return;
        }
        s.frames = whole(js, "frames", 1, 1, kMaxTimeline, where,
                         "1.." + std::to_string(kMaxTimeline) + " (a symbol needs at least one frame)");
        s.placeholder = flag(js, "placeholder", false);
        if (malformed_.empty() && js.contains("keyHint")) {
            if (js["keyHint"].is_boolean())
                s.keyHint = js["keyHint"].get<bool>();
            else
                problem(where, "\"keyHint\" must be true or false");
        }
        if (malformed_.empty()) labels(js, s, where);
        if (malformed_.empty()) layers(js, s, where);
        if (malformed_.empty()) sameNames(s, where);
        if (!malformed_.empty()) {
            const std::string what = "malformed: " + malformed_;
            malformed_.clear();
            problem(where, what);
            return;
        }
        lib_.symbols_[s.name] = std::move(s);
    }

    void labels(const json& js, Symbol& s, const std::string& where) {
        if (!js.contains("labels")) return;
        if (!js["labels"].is_object()) {
            problem(where, "\"labels\" must be an object");
            return;
        }
        for (auto& [l, f] : js["labels"].items()) {
            if (!f.is_number_integer() || f.get<double>() < 1 || f.get<double>() > s.frames) {
                problem(where + " label \"" + l + "\"", "frame outside 1.." + std::to_string(s.frames));
                continue;
            }
            s.labels[l] = f.get<int>();
        }
    }

    void layers(const json& js, Symbol& s, const std::string& where) {
        if (js.contains("layers") && !js["layers"].is_array()) problem(where, "\"layers\" must be a list");
        int layerNo = 0;
        static const json none;
        for (auto& layer : js.contains("layers") ? js["layers"] : none) {
            ++layerNo;
            std::string lname =
                layer.is_object() ? text(layer, "name", "#" + std::to_string(layerNo)) : "#" + std::to_string(layerNo);
            if (!malformed_.empty()) return;
            if (!layer.is_object() || !layer.contains("items") || !layer["items"].is_array()) {
                problem(where + " layer '" + lname + "'", "needs a list of \"items\"");
                continue;
            }
            int itemNo = 0;
            for (auto& ji : layer["items"]) {
                ++itemNo;
                const std::string name = ji.is_object() ? text(ji, "name", "") : "";
                if (!malformed_.empty()) return;
                const std::string at = where + " layer '" + lname + "' item " + std::to_string(itemNo) +
                                       (name.empty() ? "" : " '" + name + "'");
                if (auto it = item(ji, name, s.frames, at)) s.items.push_back(std::move(*it));
                if (!malformed_.empty()) return;
            }
        }
    }

    // One item of a layer: its kind and what it shows, its frames, its
    // properties and its keyframes (nullopt: left out).
    std::optional<Item> item(const json& ji, const std::string& name, int frames, const std::string& at) {
        Item it;
        it.name = name;
        if (!ji.is_object()) {
            problem(at, "must be an object");
            return std::nullopt;
        }
        int kinds = 0;
        for (const char* k : {"symbol", "picture", "text", "rect", "hit"}) kinds += ji.contains(k);
        if (kinds != 1) {
            problem(at, "must have exactly one of symbol, picture, text, rect, hit");
            return std::nullopt;
        }
        const double from = num(ji, "from", 1, at), to = num(ji, "to", frames, at);
        if (from != std::floor(from) || to != std::floor(to) || from < 1 || to > frames || from > to) {
            problem(at, "frame range " + formatNumber(from) + ".." + formatNumber(to) + " is outside the timeline 1.." +
                            std::to_string(frames));
            it.from = 1;
            it.to = frames;
        } else {
            it.from = static_cast<int>(from);
            it.to = static_cast<int>(to);
        }
        it.base = props(ji, Props{}, at);
        if (!content(ji, it, at)) return std::nullopt;
        if (ji.contains("keys")) keys(ji, it, at);
        return it;
    }

    // What an item shows: a symbol, a picture, or a text, rectangle or hit
    // area with its box (false: left out).
    bool content(const json& ji, Item& it, const std::string& at) {
        if (ji.contains("symbol")) {
            it.kind = ItemKind::Symbol;
            it.ref = ji["symbol"].is_string() ? ji["symbol"].get<std::string>() : "";
            if (it.ref.empty()) problem(at, "\"symbol\" must name a symbol");
            return true;
        }
        if (ji.contains("picture")) {
            it.kind = ItemKind::Picture;
            it.ref = ji["picture"].is_string() ? ji["picture"].get<std::string>() : "";
            if (it.ref.empty()) {
                problem(at, "\"picture\" must name an SVG file");
            } else {
                lib_.loadSvg(rel_, at, it.ref);
                const SvgInfo& svg = lib_.svgs_[it.ref];
                it.w = svg.w;
                it.h = svg.h;
            }
            return true;
        }
        const char* key = ji.contains("text") ? "text" : ji.contains("rect") ? "rect" : "hit";
        const json& o = ji[key];
        if (!o.is_object()) {
            problem(at, std::string("\"") + key + "\" must be an object");
            return false;
        }
        it.kind = ji.contains("text") ? ItemKind::Text : ji.contains("rect") ? ItemKind::Rect : ItemKind::Hit;
        it.w = num(o, "width", 0, at);
        it.h = num(o, "height", 0, at);
        if (it.w <= 0 || it.h <= 0) problem(at, "needs a positive width and height");
        it.radius = num(o, "radius", 0, at);
        if (it.kind == ItemKind::Text) {
            it.font = text(o, "font", "main");
            it.size = num(o, "size", 24, at);
            it.value = o.contains("value") && o["value"].is_string() ? o["value"].get<std::string>() : "";
            std::string a = text(o, "align", "left");
            it.align = a == "center" ? Align::Center : a == "right" ? Align::Right : Align::Left;
            if (a != "left" && a != "center" && a != "right") problem(at, "align must be left, center or right");
            if (!lib_.fonts_.count(it.font)) problem(at, "unknown font '" + it.font + "'");
        }
        std::string c = text(o, it.kind == ItemKind::Text ? "color" : "fill", "#000000");
        if (auto col = parseColor(c))
            it.color = *col;
        else if (it.kind != ItemKind::Hit)
            problem(at, "colour '" + c + "' is not #RRGGBB");
        return true;
    }

    // The item's keyframes, sorted by frame, into its track of properties
    // for each of its frames (tweened between keys that ask for it).
    void keys(const json& ji, Item& it, const std::string& at) {
        if (!ji["keys"].is_array()) {
            problem(at, "\"keys\" must be a list");
            return;
        }
        struct Key {
            int frame;
            Props p;
            bool tween;
        };
        std::vector<Key> keys{{it.from, it.base, flag(ji, "tween", false)}};
        std::vector<const json*> sorted;
        for (const json& k : ji["keys"]) sorted.push_back(&k);
        auto keyFrame = [](const json& k) {
            const json* f = k.is_object() && k.contains("frame") ? &k["frame"] : nullptr;
            return f && f->is_number() ? f->get<double>() : 0.0;
        };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const json* a, const json* b) { return keyFrame(*a) < keyFrame(*b); });
        for (const json* key : sorted) {
            const json& k = *key;
            const double kf = keyFrame(k);
            if (kf != std::floor(kf) || kf < it.from || kf > it.to) {
                problem(at, "key at frame " + formatNumber(kf) + " is outside the item's frames " +
                                std::to_string(it.from) + ".." + std::to_string(it.to));
                continue;
            }
            const int f = static_cast<int>(kf);
            Props p = props(k, keys.back().p, at + " key " + std::to_string(f));
            bool tw = flag(k, "tween", false);
            if (f == keys.back().frame)
                keys.back() = {f, p, tw || keys.back().tween};
            else
                keys.push_back({f, p, tw});
        }
        it.track.resize(static_cast<size_t>(it.to - it.from + 1));
        size_t k = 0;
        for (int f = it.from; f <= it.to; ++f) {
            while (k + 1 < keys.size() && keys[k + 1].frame <= f) ++k;
            Props p = keys[k].p;
            if (keys[k].tween && k + 1 < keys.size()) {
                const Props& q = keys[k + 1].p;
                double t = double(f - keys[k].frame) / (keys[k + 1].frame - keys[k].frame);
                p = {lerp(p.x, q.x, t),   lerp(p.y, q.y, t),     lerp(p.sx, q.sx, t),
                     lerp(p.sy, q.sy, t), lerp(p.rot, q.rot, t), lerp(p.alpha, q.alpha, t)};
            }
            it.track[static_cast<size_t>(f - it.from)] = p;
        }
    }

    // Two children of one name on a frame they share.
    void sameNames(const Symbol& s, const std::string& where) {
        for (size_t a = 0; a < s.items.size(); ++a)
            for (size_t b = a + 1; b < s.items.size(); ++b) {
                const Item &A = s.items[a], &B = s.items[b];
                if (A.name.empty() || A.name != B.name) continue;
                if (A.from <= B.to && B.from <= A.to)
                    problem(where,
                            "two children named '" + A.name + "' on frame " + std::to_string(std::max(A.from, B.from)));
            }
    }

    AssetLibrary& lib_;
    const std::string& rel_;
    std::string malformed_;  // the symbol being read has a value of the wrong kind
};

void AssetLibrary::parseClips(const std::string& rel, const std::string& text) {
    ClipFileReader(*this, rel).read(text);
}

void AssetLibrary::checkReferences() {
    for (auto& [name, s] : symbols_)
        for (auto& it : s.items)
            if (it.kind == ItemKind::Symbol && !it.ref.empty() && !symbols_.count(it.ref))
                addProblem(s.file, "symbol '" + name + "'" + (it.name.empty() ? "" : " child '" + it.name + "'"),
                           "unknown symbol '" + it.ref + "'");
    // A symbol that contains itself, directly or through others, never
    // finishes building. The symbols on a cycle are those of a strongly
    // connected part with more than one symbol, or one that holds itself:
    // Tarjan's walk finds them in time linear in the library, without recursion.
    std::vector<const Symbol*> syms;
    std::map<std::string, size_t> indexOf;
    for (auto& [name, s] : symbols_) {
        indexOf[name] = syms.size();
        syms.push_back(&s);
    }
    const size_t n = syms.size();
    std::vector<std::vector<size_t>> out(n);
    std::vector<bool> selfLoop(n, false);
    for (size_t v = 0; v < n; ++v)
        for (auto& it : syms[v]->items)
            if (it.kind == ItemKind::Symbol)
                if (auto f = indexOf.find(it.ref); f != indexOf.end()) {
                    out[v].push_back(f->second);
                    if (f->second == v) selfLoop[v] = true;
                }
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> index(n, kNone), low(n, 0);
    std::vector<bool> onStack(n, false), onCycle(n, false);
    std::vector<size_t> stack;
    std::vector<std::pair<size_t, size_t>> walk;  // (symbol, next edge)
    size_t counter = 0;
    for (size_t root = 0; root < n; ++root) {
        if (index[root] != kNone) continue;
        walk.push_back({root, 0});
        index[root] = low[root] = counter++;
        stack.push_back(root);
        onStack[root] = true;
        while (!walk.empty()) {
            auto& [v, e] = walk.back();
            if (e < out[v].size()) {
                size_t w = out[v][e++];
                if (index[w] == kNone) {
                    index[w] = low[w] = counter++;
                    stack.push_back(w);
                    onStack[w] = true;
                    walk.push_back({w, 0});
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            const size_t done = v;
            walk.pop_back();
            if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
            if (low[done] != index[done]) continue;
            std::vector<size_t> part;
            size_t w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[w] = false;
                part.push_back(w);
            } while (w != done);
            if (part.size() > 1 || selfLoop[done])
                for (size_t q : part) onCycle[q] = true;
        }
    }
    for (size_t v = 0; v < n; ++v)
        if (onCycle[v]) addProblem(syms[v]->file, "symbol '" + syms[v]->name + "'", "contains itself");
}

namespace {

// The item named `name` that a symbol shows on `frame` (0: on any frame).
const Item* namedItem(const Symbol& sym, const std::string& name, int frame) {
    for (const Item& it : sym.items)
        if (it.name == name && (frame == 0 || it.activeOn(frame))) return &it;
    return nullptr;
}

// What is missing of a child the code names on a frame of `sym`, or "".
std::string missingChild(const AssetLibrary& lib, const Symbol& sym, const ClassInfo::NamedChild& c) {
    const Symbol* in = &sym;
    int frame = c.frame;
    size_t start = 0;
    while (true) {
        const size_t dot = c.path.find('.', start);
        const std::string part = c.path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const Item* it = namedItem(*in, part, frame);
        if (!it) {
            if (in == &sym) return "names child '" + c.path + "', which that frame does not have";
            return "names child '" + c.path + "': '" + in->name + "' has no child '" + part + "'";
        }
        in = it->kind == ItemKind::Symbol ? lib.symbol(it->ref) : nullptr;
        if (dot == std::string::npos) {
            if (!c.cls.empty() && (it->kind != ItemKind::Symbol || it->ref != c.cls))
                return "names child '" + c.path + "' as a '" + c.cls + "', but that frame places a '" + it->ref + "'";
            if (c.label.empty() || (in && in->labels.count(c.label))) return "";
            return "sends child '" + c.path + "' to label '" + c.label + "', which '" + (in ? in->name : it->ref) +
                   "' does not have";
        }
        if (!in) return "names child '" + c.path + "': '" + c.path.substr(0, dot) + "' is no clip with children";
        frame = 0;  // a child's own children: on whichever of its frames
        start = dot + 1;
    }
}

}  // namespace

void checkClasses(const AssetLibrary& lib, const ClassRegistry& reg, AssetLibrary& report) {
    for (auto& [name, info] : reg.all()) {
        const Symbol* sym = lib.symbol(name);
        if (!sym) {
            report.addProblem("library", "class '" + name + "'", "has no symbol of its name");
        } else {
            if (sym->frames < info.minFrames)
                report.addProblem(sym->file, "symbol '" + name + "'",
                                  "has " + std::to_string(sym->frames) + " frames; its code needs at least " +
                                      std::to_string(info.minFrames));
            // The labels its code names, and those its children are found on.
            std::vector<std::string> labels = info.labels;
            for (const ClassInfo::NamedChild& c : info.children)
                if (!c.frameLabel.empty() && std::find(labels.begin(), labels.end(), c.frameLabel) == labels.end())
                    labels.push_back(c.frameLabel);
            for (const std::string& label : labels)
                if (!sym->labels.count(label))
                    report.addProblem(sym->file, "symbol '" + name + "'",
                                      "has no label '" + label + "', which its code needs");
            for (ClassInfo::NamedChild c : info.children) {
                if (!c.frameLabel.empty()) {
                    auto at = sym->labels.find(c.frameLabel);
                    if (at == sym->labels.end()) continue;  // said above
                    c.frame = at->second;
                }
                if (std::string what = missingChild(lib, *sym, c); !what.empty())
                    report.addProblem(sym->file, "symbol '" + name + "' frame " + std::to_string(c.frame), what);
            }
        }
        for (auto& need : info.needs)
            if (!lib.symbol(need) && !reg.find(need))
                report.addProblem("library", "class '" + name + "'", "needs symbol '" + need + "', which is missing");
    }
    // A control placed in a parent must find every callback it calls there.
    std::map<std::string, std::shared_ptr<Clip>> probes;
    for (auto& [pname, sym] : lib.symbols()) {
        for (auto& it : sym.items) {
            if (it.kind != ItemKind::Symbol) continue;
            const ClassInfo* child = reg.find(it.ref);
            if (!child || child->callbacks.empty()) continue;
            const ClassInfo* parent = reg.find(pname);
            std::shared_ptr<Clip> probe;
            if (parent) {
                auto& p = probes[pname];
                if (!p) p = parent->make();
                probe = p;
            }
            for (auto& cb : child->callbacks)
                if (!probe || !probe->answers(cb))
                    report.addProblem(sym.file,
                                      "symbol '" + pname + "' child '" + (it.name.empty() ? it.ref : it.name) + "'",
                                      "'" + it.ref + "' calls " + cb + ", which '" + pname + "' does not answer");
        }
    }
}

}  // namespace gk
