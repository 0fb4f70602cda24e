#pragma once
// Test oracle: a region against a dense sampling of its boundary. Fills of
// random cells are compared with the dense outline clipped by polygon_box,
// signed distances with the nearest boundary sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "geometry/region.hpp"
#include "polygon_clip.hpp"

namespace quarnelite::geometry {

// One region with its dense outline: a cell's fill may differ from the
// outline's by absolute + per_perimeter * (the cell's perimeter).
struct OutlineCase {
  std::string name;
  const region::Region* region;
  std::vector<Point> outline;
  double absolute;
  double per_perimeter = 0.0;
};

// `cells` random cells of sides 0.05 to 1.05 touching each region's bounds,
// drawn from one stream seeded with `seed`, case after case.
inline void expect_fills_follow_outlines(std::span<const OutlineCase> cases, std::uint64_t seed, int cells) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (const OutlineCase& c : cases) {
    const Bounds box = c.region->bounds();
    for (int k = 0; k < cells; ++k) {
      const double w = 0.05 + u(rng), h = 0.05 + u(rng);
      const double x0 = box.x0 - w + (box.x1 - box.x0 + w) * u(rng);
      const double y0 = box.y0 - h + (box.y1 - box.y0 + h) * u(rng);
      const Bounds cell{x0, y0, x0 + w, y0 + h};
      EXPECT_NEAR(c.region->fill(cell), polygon_box(c.outline, cell), c.absolute + c.per_perimeter * 2 * (w + h))
          << c.name;
    }
  }
}

// One region with samples on its boundary: |distance| is at most `nearer`
// below the nearest sample's distance (the samples lie on the curve) and at
// most `farther` above it (their spacing); its sign follows contains.
struct DistanceCase {
  std::string name;
  const region::Region* region;
  std::vector<Point> samples;
  double nearer, farther;
  // Moving by the distance against the direction lands on the boundary.
  bool check_direction = false;
};

// `points` random points in [-2.5, 2.5)², from one stream per case.
inline void expect_distances_follow_samples(const DistanceCase& c, std::uint64_t seed, int points) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-2.5, 2.5);
  for (int k = 0; k < points; ++k) {
    const double x = u(rng), y = u(rng);
    double best = INFINITY;
    for (const Point p : c.samples) best = std::min(best, std::hypot(p.x - x, p.y - y));
    const auto d = c.region->distance(x, y);
    EXPECT_LE(std::fabs(d.distance), best + c.nearer) << c.name;
    EXPECT_GE(std::fabs(d.distance), best - c.farther) << c.name << ": " << x << "," << y;
    EXPECT_EQ(d.distance < 0, c.region->contains(x, y)) << c.name;
    if (c.check_direction) {
      const double bx = x - d.distance * d.direction.x, by = y - d.distance * d.direction.y;
      EXPECT_NEAR(c.region->distance(bx, by).distance, 0.0, 1e-12) << c.name << ": " << x << "," << y;
    }
  }
}

}  // namespace quarnelite::geometry
