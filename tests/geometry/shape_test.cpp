/*
 * Checks how a Shape answers for each of its kinds, which are built from Rectangle, Circle and
 * Ring values or from a Polygon made from vertices. Four queries are covered: whether a point is
 * inside (edges and NaN points included), its bounding box, its boundary as loops of segment and
 * arc pieces, and its flattening into polygon contours with an optional snapping grid.
 */
#include "geometry/shape.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace quarnelite::geometry {
namespace {

using boundary::Piece;
// Written as a literal so that the expected arcs compare exactly, with EXPECT_EQ, against the ones
// loops() builds.
constexpr double two_pi = 6.283185307179586;
// A NaN coordinate must give false for every kind rather than slip past a comparison.
const double nan = std::numeric_limits<double>::quiet_NaN();

// Rectangles, discs and rings include their edges. A ring with inner radius 0 includes its centre.
// The polygon square includes its bottom and left edges but not its top and right ones.
TEST(Shape, ContainsHoldsBoundariesOfPlainKinds) {
  const Shape rect = Shape::Rectangle{{2, 1}, {1, 1}};  // [0, 2] x [0.5, 1.5]
  const Shape disc = Shape::Circle{1, {0, 0}};
  const Shape ring = Shape::Ring{1, 2, {0, 0}};
  const Shape solid_ring = Shape::Ring{0, 2, {0, 0}};
  // Zero width: the segment x = 1 for y in [-1, 1], which still contains its own points.
  const Shape line = Shape::Rectangle{{0, 2}, {1, 0}};
  const Shape square = *Polygon::make({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const struct {
    const Shape* shape;
    Point p;
    bool inside;
  } cases[] = {
      {&rect, {0, 0.5}, true},     {&rect, {2, 1.5}, true},     {&rect, {1, 1.5}, true},
      {&rect, {2.0000001, 1}, false}, {&rect, {nan, 1}, false},
      {&disc, {1, 0}, true},       {&disc, {0, -1}, true},      {&disc, {0.8, 0.61}, false},
      {&disc, {nan, 0}, false},
      {&ring, {2, 0}, true},       {&ring, {1, 0}, true},       {&ring, {0, 0}, false},
      {&ring, {1.5, 0}, true},     {&ring, {0, 2.0000001}, false},
      {&solid_ring, {0, 0}, true},
      {&line, {1, 0.3}, true},     {&line, {1.0000001, 0.3}, false}, {&line, {1, 1}, true},
      {&square, {0.5, 0}, true},   {&square, {0, 0.5}, true},   {&square, {0.5, 1}, false},
      {&square, {1, 0.5}, false},
  };
  // index() names the kind in the failure output.
  for (const auto& c : cases)
    EXPECT_EQ(c.shape->contains(c.p.x, c.p.y), c.inside) << c.shape->index() << " " << c.p.x << "," << c.p.y;
}

// The rectangle's box is its centre plus or minus half its size, as in (1, 1) ± (1, 0.5). The
// ring's box comes from its outer radius.
TEST(Shape, BoundsPerKind) {
  EXPECT_EQ(Shape(Shape::Rectangle{{2, 1}, {1, 1}}).bounds(), (Bounds{0, 0.5, 2, 1.5}));
  EXPECT_EQ(Shape(Shape::Circle{1, {3, 4}}).bounds(), (Bounds{2, 3, 4, 5}));
  EXPECT_EQ(Shape(Shape::Ring{1, 2, {0, 0}}).bounds(), (Bounds{-2, -2, 2, 2}));
  EXPECT_EQ(Shape(*Polygon::make({{0, 0}, {3, 1}, {1, 2}})).bounds(), (Bounds{0, 0, 3, 2}));
}

TEST(Shape, LoopsPerKind) {
  const auto rect = Shape(Shape::Rectangle{{2, 1}, {1, 1}}).loops();
  ASSERT_EQ(rect.size(), 1u);
  EXPECT_EQ(rect[0], (boundary::Loop{Piece::segment({0, 0.5}, {2, 0.5}), Piece::segment({2, 0.5}, {2, 1.5}),
                                     Piece::segment({2, 1.5}, {0, 1.5}), Piece::segment({0, 1.5}, {0, 0.5})}));
  const auto ring = Shape(Shape::Ring{1, 2, {3, 4}}).loops();
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_EQ(ring[0], (boundary::Loop{Piece::arc({3, 4}, {2, 2}, {1, 0}, 0, two_pi)}));
  // The inner loop runs from two_pi back to 0, turning the other way from the outer one so that it
  // bounds a hole.
  EXPECT_EQ(ring[1], (boundary::Loop{Piece::arc({3, 4}, {1, 1}, {1, 0}, two_pi, 0)}));
  const auto tri = Shape(*Polygon::make({{0, 0}, {3, 1}, {1, 2}})).loops();
  EXPECT_EQ(tri[0], (boundary::Loop{Piece::segment({0, 0}, {3, 1}), Piece::segment({3, 1}, {1, 2}),
                                    Piece::segment({1, 2}, {0, 0})}));
}

TEST(Shape, PolygonsFlattenArcsAndSnapPolygons) {
  const auto ring = Shape(Shape::Ring{0.5, 1, {0, 0}}).polygons(0.001, 0.001);
  ASSERT_EQ(ring.contours.size(), 1u);
  EXPECT_EQ(ring.contours[0].holes.size(), 1u);
  EXPECT_LE(ring.error, 0.001);
  const auto tri = Shape(*Polygon::make({{0, 0}, {3, 1}, {1, 2}})).polygons(0.5, 0.0);
  EXPECT_EQ(tri.contours[0].outer, (region::Ring{{0, 0}, {3, 1}, {1, 2}}));
  EXPECT_EQ(tri.error, 0.0);
  EXPECT_EQ(tri.tolerance, 0.5);
  const auto snapped = Shape(*Polygon::make({{0, 0}, {3, 1}, {1, 2}})).polygons(0.5, 0.25);
  // Snapping a vertex to a 0.25 grid can move it by up to half the cell's diagonal, so that amount
  // is added to the error.
  EXPECT_EQ(snapped.error, 0.25 * region::half_diagonal);
}

}  // namespace
}  // namespace quarnelite::geometry
