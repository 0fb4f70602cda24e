/*
 * Implements the validated polygon. make normalizes and checks a vertex list, then stores it
 * counter-clockwise; contains, bounds and signed_area read the stored vertices without further
 * checks. The free signed_area is shared by make and by the member of the same name.
 */
#include "geometry/polygon.hpp"

#include <algorithm>
#include <cmath>

#include "units/units.hpp"

namespace quarnelite::geometry {

double signed_area(std::span<const Point> ring) noexcept {
  const std::size_t n = ring.size();
  double sum = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const Point& a = ring[k];
    // The last vertex pairs with the first, closing the ring.
    const Point& b = ring[k + 1 == n ? 0 : k + 1];
    sum += a.x * b.y - b.x * a.y;
  }
  return 0.5 * sum;
}

Result<Polygon> Polygon::make(std::vector<Point> vertices) {
  if (vertices.size() >= 2 && vertices.back() == vertices.front()) vertices.pop_back();
  const std::size_t n = vertices.size();
  if (n < 3) return error::invalid("polygon", "needs at least 3 vertices, got " + std::to_string(n));
  for (const Point& p : vertices) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      return error::invalid("polygon", "vertex (" + units::Length{p.x}.message() + ", " +
                                           units::Length{p.y}.message() + ") isn't finite");
  }
  // j == n compares the last vertex with the first.
  for (std::size_t j = 1; j <= n; ++j) {
    if (vertices[j - 1] == vertices[j % n]) return error::invalid("polygon", "has two consecutive equal vertices");
  }
  const double area = geometry::signed_area(vertices);
  if (area == 0.0) return error::invalid("polygon", "has zero area");
  // Reversing turns a clockwise list counter-clockwise: the area changes sign but not size.
  if (area < 0.0) std::reverse(vertices.begin(), vertices.end());
  return Polygon(std::move(vertices));
}

bool Polygon::contains(double x, double y) const noexcept {
  const std::size_t n = vertices_.size();
  bool inside = false;
  // j trails i and starts at the last vertex, so the closing edge is tested first.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& pi = vertices_[i];
    const Point& pj = vertices_[j];
    if ((y < pi.y) != (y < pj.y)) {
      // The straddle test guarantees pj.y != pi.y, so this never divides by zero. For the square
      // (0,0),(1,0),(1,1),(0,1) and point (0.5, 0.5), only the right edge crosses right of x (xc =
      // 1), so one flip gives inside.
      const double xc = (y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y) + pi.x;
      if (xc > x) inside = !inside;
    }
  }
  return inside;
}

Bounds Polygon::bounds() const noexcept {
  Bounds b;
  for (const Point& p : vertices_) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

double Polygon::signed_area() const noexcept { return geometry::signed_area(vertices_); }

}  // namespace quarnelite::geometry
