#pragma once
// The validated vertex polygon: at least 3 finite vertices, no two
// consecutive equal (cyclically), non-zero area, counter-clockwise.
#include <span>
#include <vector>

#include "error/error.hpp"
#include "geometry/point.hpp"

namespace quarnelite::geometry {

class Polygon {
 public:
  // Checks in this order and reports the first failure as "invalid polygon:
  // {reason}": drops one closing repeat of the first vertex; "needs at least
  // 3 vertices, got {n}"; "vertex ({x} um, {y} um) isn't finite"; "has two
  // consecutive equal vertices"; "has zero area". A clockwise list is
  // reversed. Takes the list by value; on failure it is released.
  static Result<Polygon> make(std::vector<Point> vertices);

  std::span<const Point> vertices() const noexcept { return vertices_; }

  // Even-odd rule: an edge counts when it straddles the horizontal line
  // through the point ((y < yi) != (y < yj)) and crosses it strictly right of
  // x. The lower and left edges of a square are inside, the upper and right
  // ones outside; NaN is outside. One pass, no allocation.
  bool contains(double x, double y) const noexcept;

  // The least and greatest vertex coordinates.
  Bounds bounds() const noexcept;

  // Signed shoelace area 1/2 sum (x_k y_k+1 - x_k+1 y_k), summed from vertex 0.
  double signed_area() const noexcept;

  bool operator==(const Polygon&) const = default;

 private:
  explicit Polygon(std::vector<Point> vertices) : vertices_(std::move(vertices)) {}
  std::vector<Point> vertices_;
};

// The shoelace signed area of a closed point ring, summed in order from the
// first point (no repeated closing point).
double signed_area(std::span<const Point> ring) noexcept;

}  // namespace quarnelite::geometry
