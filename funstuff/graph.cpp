#include "funstuff/graph.hpp"

#include <algorithm>

#include "funstuff/rules.hpp"

namespace gk::fun {

namespace {
// Pandan green, the colour of fun stuff, at half opacity.
constexpr Color kFill{0x6D, 0xB5, 0x45, 128};
}  // namespace

Graph::Graph() {
    setTables();
    field("qualityX", &qualityX);
    field("qualityY", &qualityY);
    field("speedX", &speedX);
    field("speedY", &speedY);
    field("beautyX", &beautyX);
    field("beautyY", &beautyY);
    field("drawn", &drawn);
    field("vertexQuality", &vertexQuality);
    field("vertexSpeed", &vertexSpeed);
    field("vertexLooks", &vertexLooks);
    script(1, [this] {
        stop();
        setTables();
    });
}

// Vertex positions in the graph's own coordinates, by score 0 to 5. They are
// set as the graph is made as well as on its first frame, so a result frame
// that draws before the graph has been shown draws in the right places.
void Graph::setTables() {
    qualityX = {157.05, 157.6, 156.75, 154.95, 154.8, 154};
    qualityY = {123, 102.55, 79.5, 51.3, 26.8, -1.7};
    speedX = {126.25, 105.6, 83.95, 53.15, 30.4, -0.75};
    speedY = {176.05, 186.05, 196.2, 213.5, 223.75, 240.8};
    beautyX = {191.95, 210.05, 232.75, 259.02, 279.25, 305.3};
    beautyY = {176.05, 185.3, 196.2, 212.25, 225, 241.6};
}

void Graph::graphh(double quality, double speed, double looks) {
    vertexQuality = vertexIndex(quality);
    vertexSpeed = vertexIndex(speed);
    vertexLooks = vertexIndex(looks);
    auto at = [](const std::vector<double>& xs, const std::vector<double>& ys, int i) {
        const size_t n = std::min(xs.size(), ys.size());
        if (n == 0) return Vec2{};
        const size_t k = std::min(static_cast<size_t>(i), n - 1);  // a table a script cut short
        return Vec2{xs[k], ys[k]};
    };
    // Each call adds a shape of its own above everything drawn before; nothing is erased.
    auto shape = std::make_shared<Clip>();
    shape->name = "triangle" + std::to_string(++drawn);
    shape->mouseEnabled = false;
    shape->fillTriangle(at(qualityX, qualityY, vertexQuality), at(speedX, speedY, vertexSpeed),
                        at(beautyX, beautyY, vertexLooks), kFill);
    addChild(shape);
}

}  // namespace gk::fun
