#include "geometry/region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/polygon.hpp"
#include "geometry/shape.hpp"

namespace quarnelite::geometry::region {
namespace {

using boundary::Loop;
using boundary::Piece;
using std::numbers::pi;
constexpr double two_pi = 6.283185307179586;

Loop circle(double r = 1.0, Point c = {0, 0}) { return {Piece::arc(c, {r, r}, {1, 0}, 0, two_pi)}; }

Loop square(double x0, double y0, double x1, double y1) {
  return {Piece::segment({x0, y0}, {x1, y0}), Piece::segment({x1, y0}, {x1, y1}),
          Piece::segment({x1, y1}, {x0, y1}), Piece::segment({x0, y1}, {x0, y0})};
}

bool on_grid(double v, double cell) { return v == std::round(v / cell) * cell; }

TEST(PolygonsOf, UnitCircleWithAndWithoutGrid) {
  const auto plain = polygons_of({circle()}, 0.01, 0.0);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->contours.size(), 1u);
  EXPECT_NEAR(signed_area(plain->contours[0].outer), pi, 1e-14);
  EXPECT_EQ(plain->error, boundary::polygon(circle(), 0.01)->error);
  EXPECT_EQ(plain->tolerance, 0.01);

  const auto snapped = polygons_of({circle()}, 0.01, 0.001);
  const auto flat = boundary::polygon(circle(), 0.01 - 0.001 * half_diagonal);
  EXPECT_EQ(snapped->error, flat->error + 0.001 * half_diagonal);
  EXPECT_EQ(snapped->cell, 0.001);
  EXPECT_LE(snapped->error, 0.01);
  for (const Point p : snapped->contours[0].outer) EXPECT_TRUE(on_grid(p.x, 0.001) && on_grid(p.y, 0.001));
  EXPECT_TRUE(polygons_of({}, 0.01, 0.0)->contours.empty());
}

TEST(PolygonsOf, RingHolesSurviveOrCollapseAlone) {
  const Loop hole{Piece::arc({0, 0}, {0.5, 0.5}, {1, 0}, two_pi, 0)};
  const auto ring = polygons_of({circle(), hole}, 0.01, 0.0);
  ASSERT_EQ(ring->contours.size(), 1u);
  ASSERT_EQ(ring->contours[0].holes.size(), 1u);
  EXPECT_NEAR(signed_area(ring->contours[0].holes[0]), -pi / 4, 1e-14);
  // A hole far smaller than the cell snaps to one point and is dropped.
  const Loop tiny{Piece::arc({0.3, 0.3}, {1e-4, 1e-4}, {1, 0}, two_pi, 0)};
  const auto kept = polygons_of({circle(), tiny}, 0.2, 0.1);
  ASSERT_EQ(kept->contours.size(), 1u);
  EXPECT_TRUE(kept->contours[0].holes.empty());
}

TEST(Assemble, SnapsCleansAndDropsCollapsedRings) {
  // The outer ring snaps to a line: dropped with its holes unexamined.
  std::vector<Group> groups;
  groups.push_back({{{0, 0}, {1, 0.01}, {2, 0}}, {{{0, 0}, {0, 1}, {1, 0}}}});
  // Kept: repeats and the closing repeat vanish; halves round away from zero.
  groups.push_back({{{0, 0}, {0.04, 0}, {1.05, 0}, {1, 1}, {0, 1}, {0.01, 0.02}}, {}});
  groups.push_back({{{-0.05, -0.05}, {1, 0}, {0, 1}}, {{{0.2, 0.2}, {0.2, 0.2}, {0.2, 0.21}}}});
  const auto contours = assemble(std::move(groups), 0.1);
  ASSERT_EQ(contours.size(), 2u);
  EXPECT_EQ(contours[0].outer, (Ring{{0, 0}, {1.1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(contours[1].outer[0], (Point{-0.1, -0.1}));
  EXPECT_TRUE(contours[1].holes.empty());
  // Without a grid nothing moves.
  std::vector<Group> plain{{{{0.123, 0}, {1, 0}, {0, 1}}, {}}};
  EXPECT_EQ(assemble(std::move(plain), 0.0)[0].outer[0], (Point{0.123, 0}));
}

TEST(Clip, KeepsWholeLoopsOrNothing) {
  const Loop sq = square(0, 0, 1, 1);
  EXPECT_EQ(boundary::clip(sq, 0, true, -1.0), sq);
  EXPECT_EQ(boundary::clip(sq, 0, false, 1.0), sq);  // the right edge lies on the line: inside
  // Only the edge on the line is kept (inside for both sides), closed back on itself.
  const Loop edge = boundary::clip(sq, 0, true, 1.0);
  ASSERT_EQ(edge.size(), 2u);
  EXPECT_EQ(edge[0], sq[1]);
  EXPECT_EQ(edge[1], Piece::segment({1, 1}, {1, 0}));
  EXPECT_EQ(boundary::area_integral(edge), 0.0);
  EXPECT_TRUE(boundary::clip(sq, 1, true, 2.0).empty());
}

TEST(Clip, WholeCircleToItsRightHalf) {
  const Loop half = boundary::clip(circle(1, {2, 3}), 0, true, 2.0);
  // The arcs from 3pi/2 to 2pi and from 0 to pi/2; P(2pi) and P(0) differ in
  // the last bit of y, so a tiny joining segment lies between them.
  std::vector<Piece::Arc> arcs;
  for (const Piece& p : half)
    if (const auto* a = std::get_if<Piece::Arc>(&p.kind)) arcs.push_back(*a);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_EQ(half[0], Piece{arcs[0]});
  EXPECT_DOUBLE_EQ(arcs[0].start, 3 * pi / 2);
  EXPECT_EQ(arcs[0].end, two_pi);
  EXPECT_EQ(arcs[1].start, 0.0);
  EXPECT_DOUBLE_EQ(arcs[1].end, pi / 2);
  const auto& closing = std::get<Piece::Segment>(half.back().kind);
  EXPECT_NEAR(closing.from.y, 4.0, 1e-15);
  EXPECT_NEAR(closing.to.y, 2.0, 1e-15);
  EXPECT_EQ(closing.from.x, 2.0);
  EXPECT_NEAR(boundary::area_integral(half), pi / 2, 1e-14);
}

TEST(FillOf, CasesWithKnownAreas) {
  const Loop c = circle();
  const Bounds cbox{-1, -1, 1, 1};
  const double area = pi;
  EXPECT_EQ(fill_of({c}, cbox, {-2, -2, 2, 2}, 123.0), 123.0);  // the caller's area, unchanged
  EXPECT_EQ(fill_of({c}, cbox, {1.5, 0, 2, 1}, area), 0.0);
  EXPECT_NEAR(fill_of({c}, cbox, {0, 0, 2, 2}, area), pi / 4, 1e-15);
  EXPECT_NEAR(fill_of({c}, cbox, {-2, 0, 2, 2}, area), pi / 2, 1e-15);
  EXPECT_NEAR(fill_of({square(0, 0, 1, 1)}, {0, 0, 1, 1}, {0.5, 0.5, 1.5, 1.5}, 1.0), 0.25, 1e-16);
  // A cell that only touches the box: a zero-width cut.
  EXPECT_EQ(fill_of({c}, cbox, {1, 0, 2, 1}, area), 0.0);
  // A ring: the hole is subtracted.
  const Loop hole{Piece::arc({0, 0}, {0.5, 0.5}, {1, 0}, two_pi, 0)};
  EXPECT_NEAR(fill_of({c, hole}, cbox, {0, 0, 2, 2}, 0.75 * pi), 0.75 * pi / 4, 1e-15);
  // A cell inside the hole.
  EXPECT_NEAR(fill_of({c, hole}, cbox, {-0.1, -0.1, 0.1, 0.1}, 0.75 * pi), 0.0, 1e-16);
  // A cell inside the disc.
  EXPECT_NEAR(fill_of({c}, cbox, {-0.1, -0.1, 0.1, 0.1}, area), 0.04, 1e-16);
}

}  // namespace
}  // namespace quarnelite::geometry::region
