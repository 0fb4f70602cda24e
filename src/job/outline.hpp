#pragma once
// Outline polygons of drawn shapes, as the "scene" events list them for
// plotting: points [x, y] in um. Pure functions; any thread.
#include <vector>

#include "geometry/shape.hpp"
#include "job/event.hpp"

namespace quarnelite::stack {
class Structure;
}

namespace quarnelite::job {

// 64 points on a circle: point i at theta = i * (direction * 2 pi) / 64 (in
// that order of operations), (cx + r cos theta, cy + r sin theta). Starts at
// (cx + r, cy), counter-clockwise for direction +1, clockwise for -1; the
// first point is not repeated.
std::vector<Pair> polygon64(Pair centre, double radius, int direction);

// A rectangle: its four corners counter-clockwise from the lower left. A
// circle: polygon64(centre, radius, +1). A ring: 130 points, the outer
// circle counter-clockwise and closed, then the inner one clockwise and
// closed. Other kinds: each contour of the shape's polygons at 0.001 um, the
// outer loop (closed again when holes follow), then each hole closed.
std::vector<Pair> outline(const geometry::Shape& shape);

// Every drawn shape with its layer's name and outline: layers bottom up,
// each layer's shapes in drawing order.
std::vector<SceneShape> scene_shapes(const stack::Structure& structure);

}  // namespace quarnelite::job
