#pragma once
// The result graph `graph_169`: three axes (quality up, speed to the lower
// left, looks to the lower right) with a vertex for each score 0 to 5 on
// each, and the triangles drawn between them.
#include <vector>

#include "platform/stage.hpp"

namespace gk::fun {

class Graph : public Clip {
public:
    Graph();
    // Adds a half-opacity triangle on top of the graph from the three scores'
    // vertices (each score taken to the nearest whole number, halves up).
    void graphh(double quality, double speed, double looks);

    std::vector<double> qualityX, qualityY, speedX, speedY, beautyX, beautyY;
    int drawn = 0;  // triangles drawn so far
    // The vertices the newest triangle used (none drawn: -1).
    int vertexQuality = -1, vertexSpeed = -1, vertexLooks = -1;

private:
    void setTables();
};

}  // namespace gk::fun
