/*
 * Checks the point lists that stand for drawn shapes: the 64-point circle from polygon64, the
 * outline of each shape kind, and scene_shapes, which gathers a structure's drawn shapes with
 * their layers and outlines.
 */
#include "job/outline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "stack/structure.hpp"

namespace quarnelite::job {
namespace {

using S = geometry::Shape;

TEST(Outline, Polygon64) {
  const Pair c{1.5, -2};
  const double r = 0.75;
  // The sign picks the turning direction; both lists start at angle 0, the point (c + r, c) right
  // of the centre.
  const auto ccw = polygon64(c, r, +1);
  const auto cw = polygon64(c, r, -1);
  ASSERT_EQ(ccw.size(), 64u);
  EXPECT_EQ(ccw[0], (Pair{c[0] + r, c[1]}));
  EXPECT_EQ(cw[0], (Pair{c[0] + r, c[1]}));
  const double step = 2 * std::numbers::pi / 64;
  EXPECT_EQ(ccw[1], (Pair{c[0] + r * std::cos(step), c[1] + r * std::sin(step)}));
  EXPECT_EQ(cw[1], (Pair{c[0] + r * std::cos(-step), c[1] + r * std::sin(-step)}));
  // Quarter turns land on the axes (to rounding).
  const std::pair<int, Pair> quarters[] = {{16, {c[0], c[1] + r}}, {32, {c[0] - r, c[1]}}, {48, {c[0], c[1] - r}}};
  for (const auto& [i, expected] : quarters) {
    EXPECT_NEAR(ccw[i][0], expected[0], 1e-15) << i;
    EXPECT_NEAR(ccw[i][1], expected[1], 1e-15) << i;
  }
  for (const Pair& p : polygon64(c, 0, +1)) EXPECT_EQ(p, c);
}

TEST(Outline, ShapesOfEachKind) {
  // A rectangle of size (2, 1) about (1, 1) gives its four corners anticlockwise from the lower
  // left.
  EXPECT_EQ(outline(S::Rectangle{{2, 1}, {1, 1}}), (std::vector<Pair>{{0, 0.5}, {2, 0.5}, {2, 1.5}, {0, 1.5}}));
  EXPECT_EQ(outline(S::Circle{1, {0, 0}}), polygon64({0, 0}, 1, +1));

  const auto ring = outline(S::Ring{0.5, 2, {1, 0}});
  // Each circle gives 64 points plus a repeat of its first, 130 in all; the outer passes (3, 0), 2
  // from the centre, the inner (1.5, 0), 0.5 from it.
  ASSERT_EQ(ring.size(), 130u);
  EXPECT_EQ(ring[64], ring[0]);
  EXPECT_EQ(ring[129], ring[65]);
  EXPECT_EQ(ring[0], (Pair{3, 0}));
  EXPECT_EQ(ring[65], (Pair{1.5, 0}));
  EXPECT_LT(ring[66][1], 0);  // the inner circle runs clockwise

  // Another kind: its polygon's contour, unclosed when it has no holes.
  auto triangle = geometry::Polygon::make({{0, 0}, {1, 0}, {0, 1}});
  ASSERT_TRUE(triangle);
  EXPECT_EQ(outline(S(*triangle)), (std::vector<Pair>{{0, 0}, {1, 0}, {0, 1}}));
}

TEST(Outline, SceneShapesLayerByLayerInDrawingOrder) {
  stack::Structure structure(stack::LayerStack::soi_220());
  EXPECT_TRUE(scene_shapes(structure).empty());
  ASSERT_TRUE(structure.draw("Si", S::Circle{1, {0, 0}}));
  ASSERT_TRUE(structure.draw("BOX", S::Rectangle{{1, 1}, {0, 0}}));
  ASSERT_TRUE(structure.draw("Si", S::Rectangle{{2, 2}, {0, 0}}));
  const auto shapes = scene_shapes(structure);
  // BOX comes out ahead of Si though drawn between the two Si shapes, which keep their drawing
  // order, circle then rectangle.
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0].layer, "BOX");
  EXPECT_EQ(shapes[1].layer, "Si");
  EXPECT_EQ(shapes[1].outline.size(), 64u);
  EXPECT_EQ(shapes[2].layer, "Si");
  EXPECT_EQ(shapes[2].outline.size(), 4u);
}

}  // namespace
}  // namespace quarnelite::job
