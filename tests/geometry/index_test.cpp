/*
 * Tests a hierarchy of bounding boxes built from plain boxes or from shapes. The first tests read
 * its layout through `nodes()` and `ids()`: a leaf holds an id range via `first` and `count`, an
 * inner node has `count` 0 and `first` pointing at its two adjacent children, and splits go at the
 * median of box centres. The later tests call `visit` with a query box: it hands candidate ids to
 * a callback and returns true as soon as the callback does. A final test checks `visit` against a
 * brute-force containment scan over 1000 random shapes of nine kinds.
 */
#include "geometry/index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geometry/shape.hpp"

namespace quarnelite::geometry::index {
namespace {

// The visitor always returns false, so the walk never stops early and the list holds every
// candidate id. This is a superset of the boxes that really contain `p`.
std::vector<std::uint32_t> offered(const Index& index, Point p) {
  std::vector<std::uint32_t> ids;
  index.visit(p, p, [&](std::uint32_t id) {
    ids.push_back(id);
    return false;
  });
  return ids;
}

// A box of side 1 whose lower-left corner is (x, y).
Bounds unit_at(double x, double y) { return {x, y, x + 1, y + 1}; }

TEST(Index, EmptyIndexNeverCallsTheVisitor) {
  // Even with no boxes the index keeps a root node with count 0, so `nodes()` is never empty. A
  // NaN query also returns false without calling the visitor.
  const Index index = Index::make({});
  bool called = false;
  EXPECT_FALSE(index.visit({0, 0}, {0, 0}, [&](std::uint32_t) { return called = true; }));
  EXPECT_FALSE(index.visit({NAN, NAN}, {NAN, NAN}, [&](std::uint32_t) { return called = true; }));
  EXPECT_FALSE(called);
  ASSERT_EQ(index.nodes().size(), 1u);
  EXPECT_EQ(index.nodes()[0].count, 0u);
}

TEST(Index, UpToFourShapesMakeOneLeaf) {
  const std::vector<Bounds> boxes{unit_at(3, 0), unit_at(0, 0), unit_at(9, 9), unit_at(-5, 2)};
  // With four boxes there is no split: the single root leaf lists the ids in input order.
  const Index index = Index::make(boxes);
  ASSERT_EQ(index.nodes().size(), 1u);
  EXPECT_EQ(index.nodes()[0].count, 4u);
  EXPECT_EQ(std::vector<std::uint32_t>(index.ids().begin(), index.ids().end()), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  // The root's box is the union of the grown boxes.
  EXPECT_LT(index.nodes()[0].min.x, -5.0);
  EXPECT_GT(index.nodes()[0].max.y, 10.0);
}

TEST(Index, SplitsAtTheMedianAlongTheWiderSpread) {
  // Five in a row along x, given out of order: the 2 least centres go left.
  const Index row = Index::make({{unit_at(4, 0), unit_at(0, 0), unit_at(3, 0), unit_at(1, 0), unit_at(2, 0)}});
  ASSERT_EQ(row.nodes().size(), 3u);
  const Node root = row.nodes()[0], left = row.nodes()[1], right = row.nodes()[2];
  EXPECT_EQ(root.count, 0u);
  EXPECT_EQ(root.first, 1u);
  EXPECT_EQ(left.count, 2u);
  EXPECT_EQ(right.count, 3u);
  std::vector<std::uint32_t> l(row.ids().begin() + left.first, row.ids().begin() + left.first + 2);
  std::sort(l.begin(), l.end());
  EXPECT_EQ(l, (std::vector<std::uint32_t>{1, 3}));
  // Along y when y spreads wider.
  const Index column = Index::make({{unit_at(0, 4), unit_at(0.5, 0), unit_at(0, 3), unit_at(0, 1), unit_at(0, 2)}});
  std::vector<std::uint32_t> c(column.ids().begin() + column.nodes()[1].first,
                               column.ids().begin() + column.nodes()[1].first + 2);
  std::sort(c.begin(), c.end());
  EXPECT_EQ(c, (std::vector<std::uint32_t>{1, 3}));
  // Equal centres: ids decide, the least go left.
  const Index same = Index::make(std::vector<Bounds>(6, unit_at(0, 0)));
  std::vector<std::uint32_t> s(same.ids().begin() + same.nodes()[1].first,
                               same.ids().begin() + same.nodes()[1].first + 3);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s, (std::vector<std::uint32_t>{0, 1, 2}));
  // Equal spreads split along x: a 3 x 3 grid minus corners... a plus sign.
  const Index plus = Index::make({{unit_at(0, 1), unit_at(1, 0), unit_at(1, 1), unit_at(1, 2), unit_at(2, 1)}});
  const Node pl = plus.nodes()[1];
  EXPECT_LE(pl.max.x, 2.0 + 1e-8);  // the left child holds the 2 least x centres
  EXPECT_EQ(plus.ids()[pl.first] == 0 || plus.ids()[pl.first + 1] == 0, true);
}

TEST(Index, EdgesAndMarginsReachTheLeafButFarLeavesAreNeverOffered) {
  std::vector<Bounds> boxes;
  // Forty unit boxes at x 0, 2, …, 78 with gaps of 1, so the index needs several levels.
  for (int i = 0; i < 40; ++i) boxes.push_back(unit_at(2.0 * i, 0));
  const Index index = Index::make(boxes);
  EXPECT_EQ(offered(index, {10, 1}).size() > 0, true);
  // (10, 1) is the top-left corner of box 5, which is [10, 11] x [0, 1]. A point on a box edge
  // must still reach that box's leaf.
  const auto on_edge = offered(index, {10, 1});
  EXPECT_NE(std::find(on_edge.begin(), on_edge.end(), 5u), on_edge.end());
  // This point lies 5e-9 right of box 5, inside a margin that scales with the coordinate (1e-9 *
  // 11).
  const auto margin = offered(index, {11 + 5e-9, 0.5});  // within 1e-9 * 11 of box 5
  EXPECT_NE(std::find(margin.begin(), margin.end(), 5u), margin.end());
  // (40.5, 0.5) lies in box 20. Only leaves near it may be offered, so every candidate id lies
  // within 4 of 20.
  for (const auto id : offered(index, {40.5, 0.5})) EXPECT_LE(std::fabs(2.0 * id - 40), 8.0) << id;
  // y 5 is above every box, so no leaf may be offered.
  EXPECT_TRUE(offered(index, {40.5, 5}).empty());
  // Stops at the first yes.
  int calls = 0;
  // The visit stops at the first true from the visitor and returns true, so exactly three calls
  // happen.
  EXPECT_TRUE(index.visit({0, 0}, {80, 1}, [&](std::uint32_t) { return ++calls == 3; }));
  EXPECT_EQ(calls, 3);
}

// Index answers equal a brute-force scan for shapes of every kind.
TEST(Index, AgreesWithBruteForceOnRandomShapesOfEveryKind) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Shape> shapes;
  const double side = 60.0;
  for (int i = 0; i < 1000; ++i) {
    const Point c{side * u(rng), side * u(rng)};
    const double r = 0.2 + 1.5 * u(rng), t = 2 * std::numbers::pi * u(rng);
    const Point axis{std::cos(t), std::sin(t)};
    switch (i % 9) {
      case 0: shapes.push_back(Shape::Rectangle{{r, 0.5 * r}, c}); break;
      case 1: shapes.push_back(Shape::Circle{r, c}); break;
      case 2: shapes.push_back(*Polygon::make({{c.x, c.y}, {c.x + r, c.y + 0.3}, {c.x + 0.2, c.y + r}})); break;
      case 3: shapes.push_back(Shape::Ring{0.5 * r, r, c}); break;
      case 4: shapes.push_back(primitives::Ellipse(c, axis, r, 0.4 * r)); break;
      case 5: shapes.push_back(primitives::Sector(c, 0.2 * r, r, t, 1 + 4 * u(rng))); break;
      case 6: shapes.push_back(*primitives::RegularPolygon::make(c, r, 5, t)); break;
      case 7: shapes.push_back(primitives::Superellipse(c, axis, r, 0.6 * r, 1 + 5 * u(rng))); break;
      default: shapes.push_back(primitives::RoundedRect(c, axis, 2 * r, r, 0.3 * r)); break;
    }
  }
  // `Index::of` builds the index from the shapes' bounds, and the ids it hands out index `shapes`.
  const Index index = Index::of(shapes);
  std::vector<Point> points;
  for (int k = 0; k < 100000; ++k) points.push_back({side * u(rng), side * u(rng)});
  // Points on box edges and corners, where the margins matter.
  for (const Shape& s : shapes) {
    const Bounds b = s.bounds();
    points.push_back({b.x0, b.y0});
    points.push_back({b.x1, 0.5 * (b.y0 + b.y1)});
  }
  int covered = 0;
  for (const Point p : points) {
    bool brute = false;
    for (const Shape& s : shapes)
      if (s.contains(p.x, p.y)) {
        brute = true;
        break;
      }
    // `indexed` is true only if some offered candidate contains `p`. It matches `brute` only if no
    // containing shape is left out.
    const bool indexed = index.visit(p, p, [&](std::uint32_t id) { return shapes[id].contains(p.x, p.y); });
    ASSERT_EQ(indexed, brute) << p.x << "," << p.y;
    covered += brute;
  }
  // Ensures that a good share of the points fall inside some shape, so the test checks hits and
  // not just misses.
  EXPECT_GT(covered, 10000);
}

}  // namespace
}  // namespace quarnelite::geometry::index
