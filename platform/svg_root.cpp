#include "svg_root.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gk {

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

}  // namespace gk
