#pragma once
// Editing an SVG's root element: where a picture can be cut into bands or
// parts by moving its view box, and the text with a new size and view box.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "assets.hpp"

namespace gk {

// The root element's size and view box, where a band of it can be cut out
// by moving the view box: a plain size in pixels and a view box of the same
// shape, with no other fitting asked for.
struct SvgRoot {
    std::size_t open = 0, close = 0;  // the root tag, '<' to '>'
    double w = 0, h = 0;              // its width and height
    double vx = 0, vy = 0, vw = 0, vh = 0;
};

// The root of an SVG text, when it is one that can be cut.
std::optional<SvgRoot> svgRoot(const std::string& svg);
// A picture's SVG text and its root, where the root can be cut (nullopt
// when the file cannot be read or its root is not one that can).
std::optional<std::pair<std::string, SvgRoot>> svgOf(const AssetLibrary& lib, const std::string& path);
// The SVG with its root's size and view box replaced by `head` ("<svg" and
// the new attributes); the root's other attributes are kept.
std::string withRoot(const std::string& svg, const SvgRoot& root, const char* head);

}  // namespace gk
