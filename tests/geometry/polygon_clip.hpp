#pragma once
// Test oracle: Sutherland-Hodgman clipping of a point polygon to a box and
// its shoelace area, independent of the library's boundary clipping.
#include <vector>

#include "geometry/polygon.hpp"

namespace quarnelite::geometry {

inline std::vector<Point> clip_half(const std::vector<Point>& poly, int axis, bool keep_greater, double value) {
  const auto in = [&](Point p) {
    const double c = axis == 0 ? p.x : p.y;
    return keep_greater ? c >= value : c <= value;
  };
  std::vector<Point> out;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point p = poly[i], q = poly[(i + 1) % poly.size()];
    if (in(p)) out.push_back(p);
    if (in(p) != in(q)) {
      const double pc = axis == 0 ? p.x : p.y, qc = axis == 0 ? q.x : q.y;
      const double t = (value - pc) / (qc - pc);
      out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
    }
  }
  return out;
}

inline double polygon_box(const std::vector<Point>& poly, const Bounds& c) {
  auto p = clip_half(poly, 0, true, c.x0);
  p = clip_half(p, 0, false, c.x1);
  p = clip_half(p, 1, true, c.y0);
  p = clip_half(p, 1, false, c.y1);
  return signed_area(p);
}

}  // namespace quarnelite::geometry
