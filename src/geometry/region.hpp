#pragma once
// Outlines (a shape's boundary flattened to polygons and snapped to a grid)
// and the exact area of a region's part inside a grid cell.
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "geometry/boundary.hpp"
#include "geometry/point.hpp"
#include "geometry/polygon.hpp"

namespace quarnelite::geometry::region {

// A closed polygon without a repeated closing point.
using Ring = std::vector<Point>;

struct Contour {
  Ring outer;               // counter-clockwise for the library's shapes
  std::vector<Ring> holes;  // clockwise
  bool operator==(const Contour&) const = default;
};

// The answer of every `polygons` operation.
struct Outline {
  std::vector<Contour> contours;
  double tolerance = 0.0;  // asked for, um
  double cell = 0.0;       // grid step the points were snapped to; <= 0: none
  double error = 0.0;      // bound on the distance to the exact boundary, um
};

// Half a cell diagonal per unit cell: the most that snapping moves a point.
inline constexpr double half_diagonal = 0.7071067811865476;

// An outer ring with its holes, before cleaning.
using Group = std::pair<Ring, std::vector<Ring>>;

// Snaps every point to multiples of `cell` when cell > 0 (halves away from
// zero), drops consecutive and closing repeats, and keeps a ring when it has
// 3 points and non-zero shoelace area (NaN survives). A group whose outer
// ring does not survive gives nothing; its holes are kept when they survive.
std::vector<Contour> assemble(std::vector<Group> groups, double cell);

// The loops (the first is the outer boundary, the rest its holes) flattened
// for tolerance - cell/sqrt(2), then assembled. `error` is the greatest
// flattening error plus cell/sqrt(2) when cell > 0. Fails only for an arc
// that cannot be flattened (boundary::flatten).
Result<Outline> polygons_of(const std::vector<boundary::Loop>& loops, double tolerance, double cell);

// The area of the part of the region bounded by `loops` inside `cell_box`:
// 0 when the boxes do not meet, `area` when the cell holds `shape_box`,
// otherwise the integral of x dy along each loop clipped to the four sides of
// the cell. `shape_box` must hold the region and `area` be its exact area.
double fill_of(const std::vector<boundary::Loop>& loops, const Bounds& shape_box, const Bounds& cell_box,
               double area);

// A polygon's outline: its vertices snapped and cleaned as one contour;
// nothing is flattened, so `error` is cell/sqrt(2) when cell > 0, else 0.
Outline polygon_outline(const Polygon& polygon, double tolerance, double cell);

}  // namespace quarnelite::geometry::region
