#include "geometry/superellipse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <numbers>
#include <random>
#include <thread>

#include "geometry/primitives.hpp"
#include "dense_outline.hpp"

namespace quarnelite::geometry::primitives {
namespace {

using region::Location;
using std::numbers::pi;

TEST(Superellipse, CircleAndDiamond) {
  const Superellipse circle({0, 0}, {1, 0}, 1, 1, 2);
  EXPECT_NEAR(circle.area(), pi, 1e-14);        // Lanczos accuracy
  EXPECT_NEAR(*circle.perimeter(), 2 * pi, 1e-13);  // quadrature accuracy
  EXPECT_EQ(circle.bounds(), (Bounds{-1, -1, 1, 1}));
  EXPECT_EQ(circle.locate(1, 0), Location::Boundary);
  EXPECT_EQ(circle.locate(0.5, 0.5), Location::Inside);
  auto d = circle.distance(2, 0);
  EXPECT_NEAR(d.distance, 1.0, 1e-15);
  EXPECT_NEAR(d.direction.x, 1.0, 1e-15);
  d = circle.distance(0, 0.5);
  EXPECT_NEAR(d.distance, -0.5, 1e-15);
  EXPECT_NEAR(d.direction.y, 1.0, 1e-15);
  const Superellipse diamond({0, 0}, {1, 0}, 1, 1, 1);
  EXPECT_NEAR(diamond.area(), 2.0, 1e-14);
  EXPECT_EQ(diamond.bounds(), (Bounds{-1, -1, 1, 1}));
  EXPECT_NEAR(*diamond.perimeter(), 4 * std::sqrt(2.0), 1e-13);
  EXPECT_EQ(Superellipse({1, 2}, {1, 0}, 2, 1, 6).locate(3, 2), Location::Boundary);
}

TEST(Superellipse, TurnedBoundsMatchTheEllipse) {
  const double h = std::sqrt(0.5);
  const Bounds s = Superellipse({0, 0}, {h, h}, 2, 1, 2).bounds();
  const Bounds e = Ellipse({0, 0}, {h, h}, 2, 1).bounds();
  EXPECT_NEAR(s.x0, e.x0, 1e-15);
  EXPECT_NEAR(s.y1, e.y1, 1e-15);
}

TEST(Superellipse, VerticesBalanceTheAreaAndMeetTheTolerance) {
  for (const double n : {1.0, 1.5, 2.0, 3.0, 5.0, 10.0}) {
    const Superellipse s({0.5, -1}, {std::cos(0.3), std::sin(0.3)}, 2, 1, n);
    const auto coarse = s.vertices(10.0);
    ASSERT_TRUE(coarse);
    EXPECT_GE(coarse->points.size(), 64u);  // the 64 starting intervals are never merged
    for (const double tol : {1e-2, 1e-4}) {
      const auto v = s.vertices(tol);
      ASSERT_TRUE(v);
      EXPECT_NEAR(signed_area(v->points), s.area(), 1e-12 * s.area()) << n << " " << tol;
      EXPECT_LE(v->error, tol) << n;
    }
  }
}

TEST(Superellipse, RefusesToleranceThatWouldNeverFinish) {
  const Superellipse s({0, 0}, {1, 0}, 1, 1, 4);
  for (const double t : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    const auto v = s.vertices(t);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().get_if<error::InvalidValue>()->what, "superellipse");
  }
  EXPECT_EQ(s.vertices(0.0).error().message(), "invalid superellipse: the tolerance must be positive, got 0 um");
  // polygons: the cell eats the whole tolerance; the flattening falls back to the fine tolerance.
  const auto outline = s.polygons(0.001, 0.01);
  ASSERT_EQ(outline.contours.size(), 1u);
  EXPECT_EQ(outline.tolerance, 0.001);
  EXPECT_LE(outline.error, 1e-7 + 0.01 * region::half_diagonal);
}

// Curves of no size or with a parameter that is not a number used to
// subdivide 40 levels deep (about 7e13 intervals) until memory ran out: they
// have no outline, and fill nothing.
TEST(Superellipse, DegenerateCurvesHaveNoOutline) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Superellipse cases[] = {
      {{0, 0}, {1, 0}, 0, 0, 2}, {{0, 0}, {1, 0}, nan, 1, 2}, {{0, 0}, {1, 0}, 1, nan, 3},
      {{0, 0}, {1, 0}, 1, 1, nan}, {{0, 0}, {1, 0}, nan, nan, 2}, {{0, 0}, {1, 0}, 1e308, 1e308, 4},
  };
  for (const Superellipse& s : cases) {
    const std::string name = std::to_string(s.a) + " " + std::to_string(s.b) + " " + std::to_string(s.exponent);
    const auto v = s.vertices(0.01);
    ASSERT_TRUE(v) << name;
    EXPECT_TRUE(v->points.empty()) << name;
    EXPECT_EQ(v->error, 0.0) << name;
    EXPECT_TRUE(s.polygons(0.01, 0.0).contours.empty()) << name;
    EXPECT_TRUE(s.polygons(0.001, 0.01).contours.empty()) << name;  // the fine tolerance
    EXPECT_EQ(s.fine(), nullptr) << name;
    EXPECT_EQ(s.fill({-1, -1, 0.5, 0.5}), 0.0) << name;
  }
}

TEST(Superellipse, DistanceAgreesWithDenseSampling) {
  const Superellipse s({0.2, 0.1}, {std::cos(0.7), std::sin(0.7)}, 1.5, 0.8, 3.5);
  // Dense curve points, uniform in x and in y on each quadrant so that the
  // sharp corners are sampled as finely as the flat sides.
  std::vector<Point> dense;
  const int N = 50000;
  const double n = 3.5;
  for (int i = 0; i <= N; ++i)
    for (const int quadrant : {0, 1, 2, 3}) {
      const double sx = quadrant & 1 ? -1 : 1, sy = quadrant & 2 ? -1 : 1;
      const double fx = 1.5 * i / N, fy = 0.8 * std::pow(1 - std::pow(fx / 1.5, n), 1 / n);
      const double gy = 0.8 * i / N, gx = 1.5 * std::pow(1 - std::pow(gy / 0.8, n), 1 / n);
      for (const Point l : {Point{sx * fx, sy * fy}, Point{sx * gx, sy * gy}})
        dense.push_back({0.2 + l.x * std::cos(0.7) - l.y * std::sin(0.7), 0.1 + l.x * std::sin(0.7) + l.y * std::cos(0.7)});
    }
  expect_distances_follow_samples({"superellipse", &s, std::move(dense), 1e-12, 1e-7}, 5, 40);
}

TEST(Superellipse, FillsAgreeWithADenseOutline) {
  const Superellipse s({0.3, -0.2}, {std::cos(0.4), std::sin(0.4)}, 1.2, 0.9, 4.0);
  // The dense outline: the curve at 400000 parameter steps (inscribed).
  std::vector<Point> dense;
  const int N = 400000;
  for (int i = 0; i < N; ++i) {
    const double t = 2 * pi * i / N, c = std::cos(t), sn = std::sin(t);
    const double lx = 1.2 * std::copysign(std::pow(std::fabs(c), 0.5), c);
    const double ly = 0.9 * std::copysign(std::pow(std::fabs(sn), 0.5), sn);
    dense.push_back({0.3 + lx * std::cos(0.4) - ly * std::sin(0.4), -0.2 + lx * std::sin(0.4) + ly * std::cos(0.4)});
  }
  const Bounds box = s.bounds();
  EXPECT_EQ(s.fill({box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1}), s.area());
  EXPECT_EQ(s.fill({box.x1 + 0.1, 0, box.x1 + 1, 1}), 0.0);
  // The fine polygon strays up to 1e-7 max(a, b) from the curve along at
  // most the cell's perimeter; the dense outline much less.
  const OutlineCase cases[] = {{"superellipse", &s, std::move(dense), 0.0, 1.2e-7}};
  expect_fills_follow_outlines(cases, 9, 200);
}

TEST(Superellipse, FinePolygonIsBuiltOnceUnderConcurrentUse) {
  const Superellipse s({0, 0}, {1, 0}, 1, 0.5, 3);
  const Bounds cell{0, 0, 2, 2};
  std::vector<double> fills(16);
  std::vector<const Polygon*> polygons(16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t)
    threads.emplace_back([&, t] {
      fills[t] = s.fill(cell);
      polygons[t] = s.fine();
    });
  for (auto& t : threads) t.join();
  for (int t = 1; t < 16; ++t) {
    EXPECT_EQ(fills[t], fills[0]);
    EXPECT_EQ(polygons[t], polygons[0]);
  }
  EXPECT_NEAR(fills[0], s.area() / 4, 1e-6);
  // A copy shares the built polygon; a copy made before holds its own.
  const Superellipse copy = s;
  EXPECT_EQ(copy.fine(), s.fine());
}

}  // namespace
}  // namespace quarnelite::geometry::primitives
