#pragma once
// Outlines (a shape's boundary flattened to polygons and snapped to a grid)
// and the exact area of a region's part inside a grid cell.
#include <compare>
#include <optional>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "geometry/boundary.hpp"
#include "geometry/point.hpp"
#include "geometry/polygon.hpp"

namespace quarnelite::geometry::region {

// Where a point lies relative to a region; the numbers are the kinds' order.
enum class Location { Inside = 0, Boundary = 1, Outside = 2 };

// A level q against the boundary's level in the IEEE total order: below is
// Inside, equal Boundary, above Outside.
inline Location by_total_order(double q, double limit) noexcept {
  const auto order = std::strong_order(q, limit);
  if (order < 0) return Location::Inside;
  if (order == 0) return Location::Boundary;
  return Location::Outside;
}

// The signed distance to a region's boundary (negative when the point is not
// outside) and the unit direction that always points out of the region.
struct Distance {
  Point direction;
  double distance = 0.0;
};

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

// The groups assembled as an outline whose flattening erred by at most
// `error`; snapping adds cell/sqrt(2) to it when cell > 0.
Outline outline_of(std::vector<Group> groups, double tolerance, double cell, double error);

// The loops (the first is the outer boundary, the rest its holes) flattened
// for tolerance - cell/sqrt(2), then assembled. `error` is the greatest
// flattening error plus cell/sqrt(2) when cell > 0. Fails only for an arc
// that cannot be flattened (boundary::flatten).
Result<Outline> polygons_of(const std::vector<boundary::Loop>& loops, double tolerance, double cell);

// polygons_of for loops whose arcs sweep at most a full turn, as every
// shape's and primitive's do: those always flatten, so a failure panics.
Outline flattened(const std::vector<boundary::Loop>& loops, double tolerance, double cell);

// The area of the part of the region bounded by `loops` inside `cell_box`:
// 0 when the boxes do not meet, `area` when the cell holds `shape_box`,
// otherwise the integral of x dy along each loop clipped to the four sides of
// the cell. `shape_box` must hold the region and `area` be its exact area.
double fill_of(const std::vector<boundary::Loop>& loops, const Bounds& shape_box, const Bounds& cell_box,
               double area);

// A planar region: the interface every primitive shape answers. All
// operations are read-only; any number of threads may call them at once.
class Region {
 public:
  virtual ~Region() = default;
  virtual Location locate(double x, double y) const = 0;
  // The location is not Outside: the boundary belongs to the region.
  virtual bool contains(double x, double y) const = 0;
  virtual Distance distance(double x, double y) const = 0;
  virtual Bounds bounds() const = 0;
  // The outline within `tolerance`, snapped to multiples of `cell` when > 0.
  virtual Outline polygons(double tolerance, double cell) const = 0;
  virtual double area() const = 0;
  virtual std::optional<double> perimeter() const = 0;
  // The exact area of the region's part inside `cell`.
  virtual double fill(const Bounds& cell) const = 0;

 protected:
  Region() = default;
  Region(const Region&) = default;
  Region& operator=(const Region&) = default;
};

// The distance to the boundary made of `loops`: the strictly nearest piece
// wins (Piece::nearest, in loop order). Beyond the boundary the direction is
// from the nearest point to the query; for points not outside both the
// distance and the direction change sign. On the boundary: distance 0 and
// the nearest piece's normal.
Distance boundary_distance(const std::vector<boundary::Loop>& loops, double x, double y, bool outside);

// The distance to the boundary point `nearest.point`, at `nearest.distance`
// from (x, y): beyond the boundary the direction is from that point to the
// query; for points not outside both change sign. At distance 0 (or NaN):
// distance 0 and `nearest.normal`.
Distance signed_distance(const boundary::Nearest& nearest, double x, double y, bool outside);

// A vertex polygon as a region. Boundary: on an edge (inside its box, zero
// cross product exactly); otherwise the even-odd rule.
Location locate(const Polygon& polygon, double x, double y);
// The boundary distance over the edges; inside means by the even-odd rule.
Distance distance(const Polygon& polygon, double x, double y);
// fill_of of its edge loop, its vertex box and its signed area.
double fill(const Polygon& polygon, const Bounds& cell);
// Its one loop: vertex i to vertex (i + 1) mod n.
boundary::Loop edges(const Polygon& polygon);

// A polygon's outline: its vertices snapped and cleaned as one contour;
// nothing is flattened, so `error` is cell/sqrt(2) when cell > 0, else 0.
Outline polygon_outline(const Polygon& polygon, double tolerance, double cell);

}  // namespace quarnelite::geometry::region
