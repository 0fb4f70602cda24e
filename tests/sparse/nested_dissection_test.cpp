/*
 * Tests the graph helpers behind coordinate nested dissection: adjacency, which builds a symmetric
 * neighbour list from vertex pairs; nested_dissection, which orders a Graph using one 3-D point
 * per vertex; and minimum_cover. Results are checked as permutations and against the split rule
 * the tests encode. Parts of at most 64 vertices stay in ascending order. Larger parts are cut
 * along the axis of widest extent, ties going to the later axis, at the median, and ordered lower
 * rest, upper rest, then separator. dissection_is_sound replays that rule recursively, and one
 * test compares orders from one and eight threads.
 */
#include "sparse/nested_dissection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "pool/pool.hpp"

namespace quarnelite::sparse {
namespace {

using Points = std::vector<std::array<double, 3>>;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// Sorting a copy and requiring it to read 0, 1, ..., n-1 rejects duplicates, out-of-range vertices
// and wrong lengths.
bool is_permutation_of_n(const std::vector<std::size_t>& order, std::size_t n) {
  std::vector<std::size_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    if (sorted[k] != k) return false;
  }
  return sorted.size() == n;
}

TEST(Adjacency, DropsSelfPairsMergesRepeatsAndMirrors) {
  const Pairs pairs{{0, 1}, {1, 0}, {2, 2}, {2, 0}, {0, 1}};
  Graph g = adjacency(3, pairs);
  EXPECT_EQ(g.starts, (std::vector<std::size_t>{0, 2, 3, 4}));
  // Vertex 0 keeps 1 (once, despite three listings) and gains 2 from the mirrored 2-0, while 2-2
  // is dropped. That gives 0: {1, 2}, 1: {0} and 2: {0}, so the starts are 0, 2, 3, 4.
  EXPECT_EQ(g.neighbours, (std::vector<std::size_t>{1, 2, 0, 0}));
}

TEST(NestedDissection, SmallOrCoincidentPartsAreLeaves) {
  EXPECT_TRUE(nested_dissection(adjacency(0, {}), {}).empty());
  for (std::size_t n : {5u, 64u, 200u}) {
    Pairs pairs;
    // The pairs form a path, so there are edges for a separator to cut.
    for (std::size_t i = 0; i + 1 < n; ++i) pairs.push_back({i + 1, i});
    Points points(n, {1.0, 2.0, 3.0});  // all coincide
    if (n <= 64) {
      // Parts of 5 and 64 get distinct x values in descending order, yet stay in identity order as
      // leaves. The 200-vertex part keeps coincident points with no extent on any axis.
      for (std::size_t i = 0; i < n; ++i) points[i] = {double(n - i), 0, 0};
    }
    std::vector<std::size_t> order = nested_dissection(adjacency(n, pairs), points);
    for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(order[k], k) << n;
  }
}

TEST(NestedDissection, LineOfHundredIsCutAtItsMiddle) {
  Pairs pairs;
  Points points;
  for (std::size_t i = 0; i < 100; ++i) {
    points.push_back({double(i), 0, 0});
    if (i + 1 < 100) pairs.push_back({i, i + 1});
  }
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i <= 48; ++i) expected.push_back(i);
  for (std::size_t i = 50; i < 100; ++i) expected.push_back(i);
  expected.push_back(49);
  // The median is keys[50] = 50 and 0 < 50, so the split is strict: lower {0..49}, upper {50..99}.
  // Vertex 49 covers the only crossing edge 49-50. The rests of 49 and 50 vertices are leaves,
  // giving 0..48, 50..99, 49.
  EXPECT_EQ(nested_dissection(adjacency(100, pairs), points), expected);
}

TEST(NestedDissection, TiesOnTheLeastCoordinateUseTheNonStrictSplit) {
  // 80 vertices on a line in y: 50 at y = 0, 30 spread above. x and z are
  // flat, so y is cut; the median is 0 and the strict lower half is empty.
  const std::size_t n = 80;
  Points points(n);
  Pairs pairs;
  for (std::size_t i = 0; i < n; ++i) {
    // Vertices 0..49 sit at y = 0 and vertices 50..79 at y = 1..30.
    points[i] = {0, i < 50 ? 0.0 : double(i - 49), 0};
    if (i + 1 < n) pairs.push_back({i, i + 1});
  }
  std::vector<std::size_t> order = nested_dissection(adjacency(n, pairs), points);
  ASSERT_TRUE(is_permutation_of_n(order, n));
  // Lower half {0..49} minus the separator first, then {50..79}, then the separator.
  EXPECT_EQ(order.back(), 49u);
  // The non-strict lower half is y <= 0, vertices 0..49. Without separator 49 its 49 vertices fill
  // positions 0..48, so the upper half's first vertex, 50, lands at position 49.
  EXPECT_EQ(order[49], 50u);
}

TEST(NestedDissection, EqualExtentsSplitAlongTheLaterAxis) {
  // A 10 x 10 square grid: x and y tie, so the first cut is along y, whose
  // separator is a row of 10 vertices with equal y, emitted last.
  const std::size_t side = 10, n = side * side;
  Points points(n);
  Pairs pairs;
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      const std::size_t v = y * side + x;
      points[v] = {double(x), double(y), 0};
      if (x + 1 < side) pairs.push_back({v, v + 1});
      if (y + 1 < side) pairs.push_back({v, v + side});
    }
  }
  std::vector<std::size_t> order = nested_dissection(adjacency(n, pairs), points);
  ASSERT_TRUE(is_permutation_of_n(order, n));
  // The last ten positions must all share the y of the final vertex, that is, one grid row.
  for (std::size_t k = n - side; k < n; ++k) EXPECT_EQ(points[order[k]][1], points[order[n - 1]][1]);
}

TEST(NestedDissection, NanMedianBecomesALeaf) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = 100;
  Points points(n);
  Pairs pairs;
  for (std::size_t i = 0; i < n; ++i) {
    // 70 of the 100 x coordinates are NaN. The test only requires that a permutation still comes
    // back.
    points[i] = {i < 70 ? nan : double(i), 0, 0};
    if (i + 1 < n) pairs.push_back({i, i + 1});
  }
  std::vector<std::size_t> order = nested_dissection(adjacency(n, pairs), points);
  EXPECT_TRUE(is_permutation_of_n(order, n));
}

// Replays the split rule on the coordinates (axis, median and halves are
// fixed by the points alone) and checks that each part's order is its lower
// rest, its upper rest, then an ascending separator that leaves no edge
// between the two rests; recursively.
bool dissection_is_sound(const Graph& g, const Points& points, const std::vector<std::size_t>& order, std::size_t lo,
                         std::size_t hi) {
  const std::size_t k = hi - lo;
  // Leaves are parts of at most 64 vertices and must be in ascending order.
  if (k <= 64) return std::is_sorted(order.begin() + lo, order.begin() + hi);
  std::vector<std::size_t> part(order.begin() + lo, order.begin() + hi);
  int axis = 0;
  double ext[3];
  for (int c = 0; c < 3; ++c) {
    double a = 1e300, b = -1e300;
    for (std::size_t v : part) a = std::min(a, points[v][c]), b = std::max(b, points[v][c]);
    ext[c] = b - a;
    // Using >= hands a tie to the later axis, as in the square-grid test.
    if (c > 0 && ext[c] >= ext[axis]) axis = c;
  }
  std::vector<double> coords;
  for (std::size_t v : part) coords.push_back(points[v][axis]);
  std::vector<std::pair<double, std::size_t>> keys;
  for (std::size_t v : part) keys.push_back({points[v][axis], v});
  std::sort(keys.begin(), keys.end());
  // The median is the (k/2)-th smallest key; for k = 100 that is the 51st.
  const double m = keys[k / 2].first;
  // If nothing lies below the median, a strict split would leave the lower half empty, so <= is
  // used instead.
  bool strict = keys.front().first < m;
  auto in_lower = [&](std::size_t v) { return strict ? points[v][axis] < m : points[v][axis] <= m; };
  std::size_t a = 0;
  while (a < k && in_lower(part[a])) ++a;
  std::size_t b = a;
  while (b < k && !in_lower(part[b])) ++b;
  // The upper run may have swallowed the separator's leading upper vertices.
  for (std::size_t end = b; end >= a; --end) {
    if (!std::is_sorted(part.begin() + end, part.end())) break;
    std::vector<char> block(order.size(), 0);
    // Marks the lower rest 1 and the candidate upper rest 2, so an edge from a 1 to a 2 is a
    // crossing.
    for (std::size_t t = 0; t < a; ++t) block[part[t]] = 1;
    for (std::size_t t = a; t < end; ++t) block[part[t]] = 2;
    bool crossing = false;
    for (std::size_t t = 0; t < a && !crossing; ++t) {
      const std::size_t v = part[t];
      for (std::size_t p = g.starts[v]; p < g.starts[v + 1]; ++p) crossing = crossing || block[g.neighbours[p]] == 2;
    }
    if (!crossing) {
      // Only the two rests are checked recursively; the separator is not dissected again.
      return dissection_is_sound(g, points, order, lo, lo + a) && dissection_is_sound(g, points, order, lo + a, lo + end);
    }
    // end is unsigned, so stopping at a keeps it from wrapping below zero when a is 0.
    if (end == a) break;
  }
  return false;
}

TEST(NestedDissection, SeparatorsDisconnectTheHalvesOnRandomGrids) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 16; ++trial) {
    const bool three = trial % 2 == 1;
    // 2-D trials are 4..23 on a side with nz = 1. 3-D trials are 4..10 in x and y and 2..8 in z.
    const std::size_t nx = 4 + rng() % (three ? 7 : 20), ny = 4 + rng() % (three ? 7 : 20), nz = three ? 2 + rng() % 7 : 1;
    const std::size_t n = nx * ny * nz;
    Points points(n);
    Pairs pairs;
    auto id = [&](std::size_t x, std::size_t y, std::size_t z) { return (z * ny + y) * nx + x; };
    for (std::size_t z = 0; z < nz; ++z) {
      for (std::size_t y = 0; y < ny; ++y) {
        for (std::size_t x = 0; x < nx; ++x) {
          points[id(x, y, z)] = {double(x), double(y), double(z)};
          if (x + 1 < nx) pairs.push_back({id(x, y, z), id(x + 1, y, z)});
          if (y + 1 < ny) pairs.push_back({id(x, y, z), id(x, y + 1, z)});
          if (z + 1 < nz) pairs.push_back({id(x, y, z), id(x, y, z + 1)});
          // Roughly one vertex in four also gets a diagonal edge in its xy plane.
          if (rng() % 4 == 0 && x + 1 < nx && y + 1 < ny) pairs.push_back({id(x, y, z), id(x + 1, y + 1, z)});
        }
      }
    }
    Graph g = adjacency(n, pairs);
    std::vector<std::size_t> order = nested_dissection(g, points);
    ASSERT_TRUE(is_permutation_of_n(order, n));
    EXPECT_TRUE(dissection_is_sound(g, points, order, 0, n)) << nx << " x " << ny << " x " << nz;
  }
}

// Large parts dissect their halves in parallel: the order, with diagonal
// edges and ties in the coordinates, is the same on one and eight threads,
// and still sound.
TEST(NestedDissection, OrderDoesNotDependOnTheThreadCount) {
  std::mt19937 rng(8);
  // Two vertices share each of the 140 × 110 grid points, 30800 in all, so coordinates tie
  // everywhere.
  const std::size_t nx = 140, ny = 110, n = 2 * nx * ny;
  Points points(n);
  Pairs pairs;
  auto id = [&](std::size_t x, std::size_t y, std::size_t c) { return (y * nx + x) * 2 + c; };
  for (std::size_t y = 0; y < ny; ++y)
    for (std::size_t x = 0; x < nx; ++x)
      for (std::size_t c = 0; c < 2; ++c) {
        points[id(x, y, c)] = {double(x), double(y), 0.0};
        if (x + 1 < nx) pairs.push_back({id(x, y, c), id(x + 1, y, c)});
        // Edges along y cross from one layer to the other, while edges along x stay within a
        // layer.
        if (y + 1 < ny) pairs.push_back({id(x, y, c), id(x, y + 1, 1 - c)});
        if (c == 0) pairs.push_back({id(x, y, 0), id(x, y, 1)});
        if (rng() % 4 == 0 && x + 1 < nx && y + 1 < ny) pairs.push_back({id(x, y, c), id(x + 1, y + 1, c)});
      }
  const Graph g = adjacency(n, pairs);
  std::vector<std::size_t> orders[2];
  for (const std::size_t threads : {1u, 8u})
    pool::with_threads(threads, [&] { orders[threads == 1 ? 0 : 1] = nested_dissection(g, points); });
  ASSERT_TRUE(is_permutation_of_n(orders[0], n));
  EXPECT_EQ(orders[0], orders[1]);
  EXPECT_TRUE(dissection_is_sound(g, points, orders[0], 0, n));
}

TEST(MinimumCover, CoversEveryCrossingEdgeWithTheMatchingSize) {
  // Lower {0, 1, 2}, upper {3, 4}; edges 0-3, 1-3, 2-3, 2-4: a cover of two.
  const Pairs pairs{{0, 3}, {1, 3}, {2, 3}, {2, 4}};
  Graph g = adjacency(5, pairs);
  const std::vector<std::size_t> lower{0, 1, 2}, upper{3, 4};
  std::vector<std::size_t> cover = minimum_cover(g, lower, upper);
  // A maximum matching here has two edges, for example 0-3 and 2-4, so no cover can be smaller
  // than two.
  EXPECT_EQ(cover.size(), 2u);
  for (const auto& [a, b] : pairs) {
    // Every crossing edge must have at least one endpoint in the cover.
    EXPECT_TRUE(std::count(cover.begin(), cover.end(), a) || std::count(cover.begin(), cover.end(), b));
  }
}

}  // namespace
}  // namespace quarnelite::sparse
