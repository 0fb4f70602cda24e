/*
 * Checks how `Polygon::make` handles vertex lists. It refuses bad lists with exact messages and
 * the "polygon" InvalidValue kind, drops one closing repeat, and turns clockwise input
 * counter-clockwise. It also checks which edges `contains` counts as inside and that `bounds`
 * spans exactly the vertices.
 */
#include "geometry/polygon.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quarnelite::geometry {
namespace {

using Points = std::vector<Point>;
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Polygon, RefusesBadVertexListsWithTheFirstFailure) {
  // The first list has three entries, but the closing repeat of (0, 0) is dropped before counting,
  // which leaves 2.
  const std::pair<Points, const char*> cases[] = {
      {{{0, 0}, {1, 0}, {0, 0}}, "invalid polygon: needs at least 3 vertices, got 2"},
      {{}, "invalid polygon: needs at least 3 vertices, got 0"},
      {{{0, 0}, {1, 0}, {1, 0}, {0, 1}}, "invalid polygon: has two consecutive equal vertices"},
      // Only one closing repeat is dropped.
      {{{0, 0}, {1, 0}, {0, 1}, {0, 0}, {0, 0}}, "invalid polygon: has two consecutive equal vertices"},
      {{{0, 0}, {1, 1}, {2, 2}}, "invalid polygon: has zero area"},
      // Finiteness comes before repeats, and names the first bad vertex.
      {{{0, 0}, {nan, 1}, {2, std::numeric_limits<double>::infinity()}, {2, 2}, {2, 2}},
       "invalid polygon: vertex (NaN um, 1 um) isn't finite"},
  };
  for (const auto& [vertices, message] : cases) {
    const auto p = Polygon::make(vertices);
    ASSERT_FALSE(p.has_value()) << message;
    EXPECT_EQ(p.error().message(), message);
    EXPECT_EQ(p.error().get_if<error::InvalidValue>()->what, "polygon");
  }
}

TEST(Polygon, KeepsCounterClockwiseReversesClockwiseDropsClosingRepeat) {
  const Points ccw{{0, 0}, {1, 0}, {0, 1}};
  const auto kept = Polygon::make(ccw);
  EXPECT_EQ(Points(kept->vertices().begin(), kept->vertices().end()), ccw);
  // The clockwise input comes back in reversed order, (0, 0), (1, 0), (0, 1), matching the
  // counter-clockwise list above.
  const auto cw = Polygon::make({{0, 1}, {1, 0}, {0, 0}});
  EXPECT_EQ(Points(cw->vertices().begin(), cw->vertices().end()), (Points{{0, 0}, {1, 0}, {0, 1}}));
  // The closing copy of (0, 0) is removed, leaving 4 vertices, and the area comes out exactly +1.
  const auto closed = Polygon::make({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
  EXPECT_EQ(closed->vertices().size(), 4u);
  EXPECT_EQ(closed->signed_area(), 1.0);
}

TEST(Polygon, EvenOddRuleOwnsLowerAndLeftEdgesOnly) {
  const auto square = *Polygon::make({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // Points on the lower (y 0) and left (x 0) edges are inside, while the upper and right edges are
  // outside. Squares sharing an edge therefore never both claim a point. NaN coordinates are never
  // inside.
  const struct {
    Point p;
    bool inside;
  } cases[] = {
      {{0.5, 0.5}, true}, {{0.5, 0}, true},  {{0, 0.5}, true},  {{0.5, 1}, false},
      {{1, 0.5}, false},  {{2, 0.5}, false}, {{nan, 0.5}, false}, {{0.5, nan}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(square.contains(c.p.x, c.p.y), c.inside) << c.p.x << "," << c.p.y;
  // A concave polygon: the notch is outside.
  const auto u = *Polygon::make({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
  EXPECT_TRUE(u.contains(0.5, 2));
  EXPECT_FALSE(u.contains(1.5, 2));
  EXPECT_TRUE(u.contains(1.5, 0.5));
}

TEST(Polygon, BoxIsTheVertexExtent) {
  const auto p = *Polygon::make({{-1, 0.5}, {2, -3}, {4, 7}});
  EXPECT_EQ(p.bounds(), (Bounds{-1, -3, 4, 7}));
}

}  // namespace
}  // namespace quarnelite::geometry
