// fill_of against independent areas on random shape/cell pairs: an analytic
// disc-box intersection (piecewise integral of the chord length), box
// overlap, and Sutherland-Hodgman polygon clipping with the shoelace sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "geometry/region.hpp"
#include "geometry/shape.hpp"
#include "polygon_clip.hpp"

namespace quarnelite::geometry {
namespace {

using std::numbers::pi;

// Area of the disc of radius r at the origin inside [x0, x1] x [y0, y1].
double disc_box(double r, double x0, double x1, double y0, double y1) {
  // The x range is clamped to the disc's span [-r, r]. If nothing is left, because the box lies
  // wholly beside the disc or a bound is NaN, the area is 0.
  const double a = std::max(x0, -r), b = std::min(x1, r);
  if (!(a < b)) return 0.0;
  // `s(x)` is the half-height of the chord at `x`. The max with 0 absorbs rounding that would make
  // the square root negative near ±r.
  const auto s = [r](double x) { return std::sqrt(std::max(0.0, r * r - x * x)); };
  // `G` is an antiderivative of `s`, so G(v) - G(u) is the area under the upper semicircle over
  // [u, v]. The clamp keeps asin inside its domain when x / r rounds past ±1.
  const auto G = [&](double x) { return 0.5 * (x * s(x) + r * r * std::asin(std::clamp(x / r, -1.0, 1.0))); };
  // These are the breakpoints. Between two neighbours, the upper bound min(s, y1) and the lower
  // bound max(-s, y0) are each a single function, so each slab is integrated exactly.
  std::vector<double> xs{a, b};
  for (const double y : {y0, y1}) {
    // Only box edges strictly inside the disc cross the circle. For r 1 and y1 0.6 the crossings
    // are x = ±0.8.
    if (std::fabs(y) < r) {
      const double x = std::sqrt(r * r - y * y);
      for (const double c : {-x, x})
        if (c > a && c < b) xs.push_back(c);
    }
  }
  std::sort(xs.begin(), xs.end());
  double area = 0.0;
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    const double u = xs[k], v = xs[k + 1], m = 0.5 * (u + v);
    // The test at the slab midpoint skips slabs where the disc's vertical chord misses the box
    // band entirely.
    if (std::min(s(m), y1) - std::max(-s(m), y0) <= 0.0) continue;
    // upper bound minus lower bound, each either the circle or the box edge
    area += s(m) < y1 ? G(v) - G(u) : y1 * (v - u);
    area -= -s(m) > y0 ? -(G(v) - G(u)) : y0 * (v - u);
  }
  return area;
}

// An overlap that is only touching or negative counts as 0.
double box_overlap(const Bounds& a, const Bounds& b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0 && h > 0 ? w * h : 0.0;
}

TEST(FillOracle, TenThousandRandomShapeCellPairs) {
  std::mt19937_64 rng(20261213);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double worst = 0.0;
  int cut = 0;
  for (int trial = 0; trial < 10000; ++trial) {
    const Point c{-5 + 10 * u(rng), -5 + 10 * u(rng)};
    const int kind = trial % 4;
    double area = 0.0;
    std::vector<Point> poly;
    // Besides the shape, `make` stores its exact area in `area` and, for polygons, the vertex list
    // in `poly` for the oracle.
    const auto make = [&]() -> std::optional<Shape> {
      switch (kind) {
        case 0: {
          const double r = 0.05 + 2 * u(rng);
          area = pi * r * r;
          return Shape::Circle{r, c};
        }
        case 1: {
          const double outer = 0.1 + 2 * u(rng), inner = outer * (0.05 + 0.9 * u(rng));
          area = pi * (outer * outer - inner * inner);
          return Shape::Ring{inner, outer, c};
        }
        case 2: {
          const Point size{0.1 + 3 * u(rng), 0.1 + 3 * u(rng)};
          area = size.x * size.y;
          return Shape::Rectangle{size, c};
        }
        default: {
          // A random star-shaped (often concave) polygon.
          const int n = 3 + static_cast<int>(u(rng) * 12);
          std::vector<double> angles(n);
          for (double& a : angles) a = 2 * pi * u(rng);
          std::sort(angles.begin(), angles.end());
          for (const double a : angles) {
            const double r = 0.2 + 2 * u(rng);
            poly.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
          }
          // `Polygon::make` may refuse the random vertices (repeats, zero area); such trials are
          // skipped. Copying back its stored vertices makes the oracle clip the same
          // counter-clockwise list, so the shoelace sum comes out positive.
          auto made = Polygon::make(poly);
          if (!made) return std::nullopt;
          poly.assign(made->vertices().begin(), made->vertices().end());
          area = made->signed_area();
          return Shape(std::move(*made));
        }
      }
    };
    const std::optional<Shape> made = make();
    if (!made) continue;
    const Shape& shape = *made;
    const Bounds box = shape.bounds();
    // Cells of random size around the shape's box, so that most cut its boundary.
    const double w = 0.01 + 2 * u(rng), h = 0.01 + 2 * u(rng);
    // The lower-left corner is drawn from [box.x0 - w, box.x1), so every cell overlaps or touches
    // the shape's box.
    const double x0 = box.x0 - w + (box.x1 - box.x0 + w) * u(rng);
    const double y0 = box.y0 - h + (box.y1 - box.y0 + h) * u(rng);
    const Bounds cell{x0, y0, x0 + w, y0 + h};
    // `fill_of` gets the shape's loops, its box, the cell and the precomputed total area.
    const double fill = region::fill_of(shape.loops(), box, cell, area);
    double oracle = 0.0;
    switch (kind) {
      case 0:
        // `disc_box` works about the origin, so the cell is shifted by the centre.
        oracle = disc_box(std::get<Shape::Circle>(shape.kind()).radius, x0 - c.x, x0 + w - c.x, y0 - c.y,
                          y0 + h - c.y);
        break;
      case 1: {
        const auto& r = std::get<Shape::Ring>(shape.kind());
        oracle = disc_box(r.outer, x0 - c.x, x0 + w - c.x, y0 - c.y, y0 + h - c.y) -
                 disc_box(r.inner, x0 - c.x, x0 + w - c.x, y0 - c.y, y0 + h - c.y);
        break;
      }
      case 2:
        // The rectangle's box is the rectangle itself, so the box overlap is its exact fill.
        oracle = box_overlap(box, cell);
        break;
      default:
        oracle = polygon_box(poly, cell);
    }
    // Counts the cells that are neither empty nor fully covered, that is, cells the boundary cuts.
    if (oracle > 0 && oracle < std::min(area, w * h)) ++cut;
    // The error is taken relative to the smaller of the shape area and the cell area, so tiny
    // cells or shapes are not judged against a large absolute scale.
    const double scale = std::min(area, w * h);
    const double rel = std::fabs(fill - oracle) / scale;
    worst = std::max(worst, rel);
    ASSERT_LE(rel, 1e-12) << "trial " << trial << " kind " << kind << " fill " << fill << " oracle " << oracle;
  }
  EXPECT_GT(cut, 5000);  // most pairs exercise the clipping path
  // Writes the worst ratio into gtest's output as a test property.
  RecordProperty("worst_relative_error", std::to_string(worst));
}

}  // namespace
}  // namespace quarnelite::geometry
