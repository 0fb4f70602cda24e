#pragma once
// Points and axis-aligned boxes of the plane, in um, y axis up.
#include <limits>

namespace quarnelite::geometry {

struct Point {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const Point&) const = default;  // exact, NaN equals nothing
};

// An axis-aligned box that includes its edges: (x0, y0) is the lower corner,
// (x1, y1) the upper one. The default box is the box of nothing.
struct Bounds {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = std::numeric_limits<double>::infinity();
  double x1 = -std::numeric_limits<double>::infinity();
  double y1 = -std::numeric_limits<double>::infinity();
  bool operator==(const Bounds&) const = default;
};

}  // namespace quarnelite::geometry
