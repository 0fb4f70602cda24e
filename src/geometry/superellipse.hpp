#pragma once
// The superellipse |lx/a|^n + |ly/b|^n <= 1 in its turned frame (local
// coordinates as in primitives.hpp): a diamond at n = 1, the ellipse at
// n = 2, ever sharper rectangles above. Meant for a, b > 0 and n >= 1.
// Its curve point at parameter angle t is
//   p(t) = (a sgn(cos t) |cos t|^(2/n), b sgn(sin t) |sin t|^(2/n)).
#include <atomic>
#include <memory>
#include <mutex>

#include "geometry/boundary.hpp"
#include "geometry/polygon.hpp"
#include "geometry/region.hpp"

namespace quarnelite::geometry::primitives {

struct Superellipse final : region::Region {
  Point centre;
  Point axis{1.0, 0.0};
  double a = 0.0;
  double b = 0.0;
  double exponent = 2.0;  // n

  Superellipse() = default;
  Superellipse(Point centre, Point axis, double a, double b, double exponent)
      : centre(centre), axis(axis), a(a), b(b), exponent(exponent) {}
  // Copies share the fine polygon once it is built (it never changes).
  Superellipse(const Superellipse& other);
  Superellipse& operator=(const Superellipse& other);
  // Moves keep shapes cheap to move in containers; `other` keeps its fields.
  Superellipse(Superellipse&& other) noexcept : Superellipse(static_cast<const Superellipse&>(other)) {}
  Superellipse& operator=(Superellipse&& other) noexcept {
    return *this = static_cast<const Superellipse&>(other);
  }
  bool operator==(const Superellipse& o) const {
    return centre == o.centre && axis == o.axis && a == o.a && b == o.b && exponent == o.exponent;
  }

  region::Location locate(double x, double y) const override;
  bool contains(double x, double y) const override;
  // 512 samples of the curve, then golden sections around the nearest.
  region::Distance distance(double x, double y) const override;
  // The dual-norm extent of the turned curve.
  Bounds bounds() const override;
  // vertices(tolerance - cell/sqrt(2)) assembled; a flattening tolerance
  // that is not positive (the cell eats the whole tolerance) is raised to
  // the fine polygon's, 1e-7 max(a, b). Empty for a curve without an
  // outline (see vertices).
  region::Outline polygons(double tolerance, double cell) const override;
  // 4 a b Gamma(1 + 1/n)^2 / Gamma(1 + 2/n), Lanczos g = 7.
  double area() const override;
  // Arc length by the fixed quadrature with the u^4 substitution.
  std::optional<double> perimeter() const override;
  // 0 or `area` when the box misses or lies in the cell, else the fine
  // polygon's exact clipped area (0 without a fine polygon).
  double fill(const Bounds& cell) const override;

  // Counter-clockwise vertices in the plane, balanced to the exact area, and
  // the greatest measured deviation (um) of the curve from the edges.
  // Refines until the deviation meets `tolerance` (at most eleven attempts,
  // then answers with what it measured). A curve whose chord deviations are
  // not finite (a = b = 0, a NaN or overflowing parameter) has no outline:
  // no vertices, error 0. Refuses a tolerance that is not positive and
  // finite: "invalid superellipse: the tolerance must be positive, got {} um".
  Result<boundary::Flat> vertices(double tolerance) const;

  // The curve at tolerance 1e-7 max(a, b), built on first use by exactly one
  // thread while others wait, then shared; null for a curve without an
  // outline (or whose fine tolerance is not positive). Thread-safe.
  const Polygon* fine() const;

 private:
  mutable std::mutex fine_mutex_;
  mutable std::shared_ptr<const Polygon> fine_;
  mutable std::atomic<bool> fine_ready_{false};
};

}  // namespace quarnelite::geometry::primitives
