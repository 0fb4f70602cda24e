#include "geometry/boundary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/polygon.hpp"

namespace quarnelite::geometry::boundary {
namespace {

using std::numbers::pi;
constexpr double two_pi = 6.283185307179586;

Piece::Arc unit_circle(double start = 0.0, double end = two_pi) { return {{0, 0}, {1, 1}, {1, 0}, start, end}; }

TEST(Flatten, UnitCircleCountsErrorsAndArea) {
  // Oracle: the radius factor sqrt(h / sin h) and its error, by hand.
  const struct {
    double tolerance;
    std::size_t points;
    double error;
  } cases[] = {
      {1.0, 3, 0.5551203015562141},
      {0.5, 4, std::sqrt(pi / 2) - 1},
      {0.001, 58, -1},
      {1e-6, 1814, -1},
  };
  for (const auto& c : cases) {
    const auto flat = flatten(unit_circle(), true, c.tolerance);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->points.size(), c.points) << c.tolerance;
    if (c.error >= 0) {
      EXPECT_NEAR(flat->error, c.error, 4e-16) << c.tolerance;
    }
    EXPECT_LE(flat->error, c.tolerance);
    // Area preserving.
    EXPECT_NEAR(signed_area(flat->points), pi, 1e-14) << c.tolerance;
  }
  const auto three = flatten(unit_circle(), true, 1.0);
  EXPECT_NEAR(std::hypot(three->points[0].x, three->points[0].y), 1.5551203015562141, 1e-15);
}

TEST(Flatten, OpenArcsKeepTheirStartAndNeedOneSegmentPerHalfTurn) {
  const auto quarter = flatten(unit_circle(0, pi / 2), false, 10.0);
  ASSERT_TRUE(quarter);
  ASSERT_EQ(quarter->points.size(), 2u);  // start point and one inner point, no end point
  EXPECT_EQ(quarter->points[0], (Point{1, 0}));
  // The inner point balances the sector area: triangles 0-P0-P1-end equal pi/4.
  const auto& q = quarter->points;
  const double area = 0.5 * (q[0].x * q[1].y - q[1].x * q[0].y) + 0.5 * (q[1].x * 1.0 - 0.0 * q[1].y);
  EXPECT_NEAR(area, pi / 4, 1e-15);
  EXPECT_EQ(flatten(unit_circle(0, pi), false, 100.0)->points.size(), 2u);
  EXPECT_EQ(flatten(unit_circle(0, two_pi), false, 100.0)->points.size(), 3u);
  EXPECT_EQ(flatten(unit_circle(0, 3 * pi), false, 100.0)->points.size(), 4u);
  const auto fine = flatten(unit_circle(0, 1.0), false, 1e-9);
  EXPECT_LE(fine->error, 1e-9);
}

TEST(Flatten, RefusesAnOpenArcOfTwoToTheTwentyHalfTurns) {
  const auto huge = flatten(unit_circle(0, 1048576 * pi), false, 0.1);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().get_if<error::InvalidValue>()->what, "arc");
  EXPECT_FALSE(flatten(unit_circle(0, INFINITY), false, 0.1));
  EXPECT_TRUE(flatten(unit_circle(0, 1048575 * pi), false, 1e9));
}

TEST(Flatten, NonPositiveToleranceUsesTheGreatestCount) {
  EXPECT_EQ(flatten(unit_circle(), true, 0.0)->points.size(), max_segments);
  EXPECT_EQ(flatten(unit_circle(), true, -1.0)->points.size(), max_segments);
}

TEST(Polygon, LoopsBecomeClosedPointLists) {
  const auto cw = polygon({Piece{unit_circle(two_pi, 0)}}, 0.01);
  ASSERT_TRUE(cw);
  EXPECT_NEAR(signed_area(cw->points), -pi, 1e-14);  // a clockwise full arc flattens clockwise
  const Loop square{Piece::segment({0, 0}, {1, 0}), Piece::segment({1, 0}, {1, 1}),
                    Piece::segment({1, 1}, {0, 1}), Piece::segment({0, 1}, {0, 0})};
  const auto flat = polygon(square, 0.1);
  EXPECT_EQ(flat->points, (std::vector<Point>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(flat->error, 0.0);
  // A half disc: its area survives flattening.
  const Loop half{Piece{unit_circle(0, pi)}, Piece::segment({-1, 0}, {1, 0})};
  EXPECT_NEAR(signed_area(polygon(half, 0.01)->points), pi / 2, 1e-14);
  EXPECT_TRUE(polygon({}, 0.1)->points.empty());
}

TEST(Nearest, SegmentsAndArcs) {
  const Piece seg = Piece::segment({0, 0}, {2, 0});
  auto n = seg.nearest(3, 1);
  EXPECT_EQ(n.point, (Point{2, 0}));
  EXPECT_DOUBLE_EQ(n.distance, std::sqrt(2.0));
  EXPECT_EQ(n.normal, (Point{0, -1}));
  n = seg.nearest(1, 2);
  EXPECT_EQ(n.point, (Point{1, 0}));
  EXPECT_EQ(n.distance, 2.0);
  n = Piece::segment({1, 1}, {1, 1}).nearest(4, 5);
  EXPECT_EQ(n.point, (Point{1, 1}));
  EXPECT_EQ(n.distance, 5.0);
  EXPECT_EQ(n.normal, (Point{1, 0}));

  const Piece quarter{unit_circle(0, pi / 2)};
  n = quarter.nearest(2, 2);
  EXPECT_NEAR(n.point.x, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(n.point.y, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(n.distance, 2 * std::sqrt(2.0) - 1, 1e-15);
  EXPECT_NEAR(n.normal.x, std::sqrt(0.5), 1e-15);  // outward for a counter-clockwise arc
  n = quarter.nearest(-1, -1);  // both ends equally far: the start wins
  EXPECT_EQ(n.point, (Point{1, 0}));
  EXPECT_EQ(n.normal, (Point{1, 0}));
  // A clockwise arc's normal points the other way.
  n = Piece{unit_circle(pi / 2, 0)}.nearest(2, 2);
  EXPECT_NEAR(n.normal.y, -std::sqrt(0.5), 1e-15);
  // An ellipse arc turned by 90 degrees: rx along y.
  const Piece turned = Piece::arc({1, 1}, {2, 1}, {0, 1}, 0, two_pi);
  n = turned.nearest(1, 4);
  EXPECT_NEAR(n.point.x, 1, 1e-15);
  EXPECT_NEAR(n.point.y, 3, 1e-15);
  EXPECT_NEAR(n.distance, 1, 1e-15);
}

TEST(EllipseNearest, AxisCasesAndGeneralPoints) {
  EXPECT_EQ(ellipse_nearest(2, 1, 3, 0), (Point{2, 0}));
  const Point q = ellipse_nearest(2, 1, 0.5, 0);
  EXPECT_DOUBLE_EQ(q.x, 2.0 / 3);
  EXPECT_DOUBLE_EQ(q.y, std::sqrt(1 - 1.0 / 9));
  EXPECT_EQ(ellipse_nearest(2, 1, 0, 0.5), (Point{0, 1}));
  EXPECT_EQ(ellipse_nearest(2, 1, 0, -3), (Point{0, -1}));
  EXPECT_EQ(ellipse_nearest(1, 2, 0.5, 0), (Point{1, 0}));  // roles exchanged
  // General points: on the ellipse, and the offset is along the normal.
  for (const Point p : {Point{3, 2}, Point{-0.3, 0.2}, Point{1.9, -0.01}, Point{-5, -7}}) {
    const Point e = ellipse_nearest(2, 1, p.x, p.y);
    EXPECT_NEAR(e.x * e.x / 4 + e.y * e.y, 1.0, 1e-14);
    const double nx = e.x / 4, ny = e.y;  // gradient direction
    EXPECT_NEAR((p.x - e.x) * ny - (p.y - e.y) * nx, 0.0, 1e-13);
  }
}

TEST(Integrate, TwentyPointRuleIsExactForDegree39) {
  EXPECT_NEAR(integrate([](double) { return 1.0; }), 1.0, 1e-15);
  // One panel is exact to degree 39, so the composite rule is too.
  EXPECT_NEAR(integrate([](double x) { return 40 * std::pow(x, 39); }), 1.0, 2e-15);
  // Degree 39 on the first panel alone (its nodes never reach 1/64): exact
  // only if all 20 nodes and weights are.
  EXPECT_NEAR(integrate([](double x) { return x < 1.0 / 64 ? 40 * std::pow(64 * x, 39) * 64 : 0.0; }), 1.0,
              4e-15);
  EXPECT_NEAR(integrate([](double x) { return std::exp(x); }), std::numbers::e - 1, 1e-15);
  EXPECT_NEAR(integrate([](double x) { return std::sqrt(x); }), 2.0 / 3, 1e-6);
}

}  // namespace
}  // namespace quarnelite::geometry::boundary
