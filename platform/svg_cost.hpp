#pragma once
// What a picture costs to draw. SDL_image's vector loader turns every path
// into points, widens every stroke and every dash of it into edges, and holds
// all the edges of a shape at once: one coordinate far off the picture, a
// stroke miles wide or a fine dash along a long line asks it for gigabytes.
// This reads the picture as the loader will, element by element, and bounds
// what the loader would make, before anything is drawn.
#include <string>
#include <string_view>

namespace gk {

// A picture file's size on disk: the game's largest are some 25 KB.
constexpr size_t kMaxPictureBytes = 1 << 20;
// The edges one shape may make when drawn (the loader's 32 bytes each, with room
// to grow: some 64 MB at most), and all of a picture's shapes together.
constexpr double kMaxShapeEdges = 1 << 20;
constexpr double kMaxPictureEdges = 1 << 23;
// How far from the raster any point may land, in its pixels.
constexpr double kMaxPictureReach = 1 << 22;

// Why the SVG text cannot be drawn at pw×ph (the size asked of the loader)
// within those bounds; "" when it can.
std::string pictureCostProblem(std::string_view svg, int pw, int ph);

// The same figures, for the benchmarks and tests: the most edges of one shape
// and of all of them (0 when there is a problem).
struct PictureCost {
    double shapeEdges = 0, edges = 0;
    std::string problem;
};
PictureCost pictureCost(std::string_view svg, int pw, int ph);

}  // namespace gk
