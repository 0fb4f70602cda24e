/*
 * Tests the row-tiling scheduler of the blocked kernel. `blockable` decides, from a simulation's
 * grid and stencils, whether a grid may be tiled at all. The pure helpers (`boundaries`,
 * `tiles_between`, `midpoints`, `clipped`, `tile_count`, `chunks`) build tile rows and time
 * chunks, which `schedule` composes into phases of tasks holding tile and seam segments. The last
 * test checks the schedule's invariants for several sizes, depths and chunk counts, with and
 * without pipelining.
 */
#include "fdtd/kernel/blocked.hpp"

#include <gtest/gtest.h>

#include <set>

#include "../helpers.hpp"

namespace quarnelite::fdtd::kernel::blocked {
namespace {

using fdfd::three::Grid3d;
using namespace fdtd::testing;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
using Rows = std::vector<std::size_t>;

TEST(Blocked, Blockable) {
  struct Case {
    const char* name;
    Grid3d grid;
    std::array<Boundary, 3> axes;
    bool expected;
  };
  // In these cases, periodic x is accepted, while periodic y, or periodic z, is accepted only when
  // that axis is one cell long.
  const Case cases[] = {
      {"walls", {5, 6, 4, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), wall(), wall()}, true},
      {"cpml on every axis", {12, 12, 12, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(3, 3), cpml(3, 3), cpml(3, 3)}, true},
      {"periodic x", {5, 6, 4, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), wall(), cpml(1, 1)}, true},
      {"periodic y of one cell", {5, 1, 4, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), periodic(), wall()}, true},
      {"periodic z of one cell", {5, 6, 1, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), wall(), periodic()}, true},
      {"periodic y", {5, 6, 4, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), periodic(), wall()}, false},
      {"periodic y of two cells", {5, 2, 4, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), periodic(), wall()}, false},
      {"periodic z", {5, 6, 4, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), wall(), periodic()}, false},
  };
  for (const Case& c : cases) {
    const Simulation s = make(c.grid, uniform(1), c.axes);
    EXPECT_EQ(blockable(s.grid, s.e_stencil, s.h_stencil), c.expected) << c.name;
  }
}

TEST(Blocked, Tilings) {
  // The second argument is a tile count: 10 rows in 3 tiles split at 3 and 6, that is 10·1/3 and
  // 10·2/3 rounded down, and one tile has no inner boundary.
  EXPECT_EQ(boundaries(10, 1), Rows{});
  EXPECT_EQ(boundaries(10, 3), (Rows{3, 6}));
  EXPECT_EQ(tiles_between({}, 7), (Ranges{{0, 7}}));
  EXPECT_EQ(tiles_between({3, 6}, 10), (Ranges{{0, 3}, {3, 6}, {6, 10}}));
  // Midpoints of neighbouring boundaries: (16+32)/2 = 24 and (32+48)/2 = 40.
  EXPECT_EQ(midpoints({16, 32, 48}), (Rows{24, 40}));
  EXPECT_EQ(midpoints({5}), Rows{});
  // Each range is shifted down by 4 and clamped to [0, 5]: {3, 6} becomes {-1, 2} and then {0, 2},
  // and {12, 14} becomes {8, 10} and then {5, 5}.
  EXPECT_EQ(clipped({{0, 3}, {3, 6}, {6, 10}, {12, 14}}, 4, 5), (Ranges{{0, 0}, {0, 2}, {2, 5}, {5, 5}}));

  // ny 10, rows 2, depth 1: two tiles split at 5, one seam owning [3, 6).
  const Blocking two{2, 1, false};
  EXPECT_EQ(tile_count(10, 1, 2), 2u);
  using Tile = Segment::Tile;
  using Seam = Segment::Seam;
  const Chunk c{0, 1};
  // The first phase runs both tiles side by side; the second runs the seam at row 5 in a task
  // owning rows 3 to 5.
  const std::vector<Phase> expected{
      {{{{Segment{Tile{0, 5, c}}}, 0, 5}, {{Segment{Tile{5, 10, c}}}, 5, 10}}, 0, 1},
      {{{{Segment{Seam{5, c}}}, 3, 6}}, 0, 1},
  };
  EXPECT_EQ(schedule(two, 10, 1), expected);
  // With one chunk the pipelined schedule runs the same two phases.
  EXPECT_EQ(schedule({2, 1, true}, 10, 1), expected);

  // ny 64, rows 16: four tiles.
  const auto b = boundaries(64, tile_count(64, 1, 16));
  EXPECT_EQ(b, (Rows{16, 32, 48}));
  EXPECT_EQ(midpoints(b), (Rows{24, 40}));

  // Fewer than 2a + 2 rows, or rows >= ny: one task over everything, no seam.
  for (const auto& [ny, rows] : std::vector<std::pair<std::size_t, std::size_t>>{{1, 1}, {3, 1}, {10, 10}, {10, 50}})
    EXPECT_EQ(schedule({rows, 1, false}, ny, 1), (std::vector<Phase>{{{{{Segment{Tile{0, ny, c}}}, 0, ny}}, 0, 1}}))
        << ny << " rows " << rows;
  // rows and depth 0 count as 1.
  EXPECT_EQ(schedule({0, 0, true}, 64, 3), schedule({1, 1, true}, 64, 3));
  // No time steps give no phases.
  EXPECT_TRUE(schedule(two, 10, 0).empty());
  // Steps are cut into chunks of `depth` steps, each given as {start, steps}; the last chunk keeps
  // the remainder, 2 here, and a depth above the count gives a single chunk.
  EXPECT_EQ(chunks({0, 4, false}, 10), (std::vector<Chunk>{{0, 4}, {4, 4}, {8, 2}}));
  EXPECT_EQ(chunks({0, 9, false}, 3), (std::vector<Chunk>{{0, 3}}));
}

// Whatever the schedule, tasks of a phase own disjoint ascending rows inside
// [0, J), each segment stays inside its task's rows, and every chunk runs each
// tile once and then each of its seams once.
TEST(Blocked, SchedulesCoverEveryChunk) {
  struct Case {
    std::size_t j, rows, depth, count;
  };
  for (const Case& k : {Case{64, 4, 2, 5}, Case{65, 1, 3, 7}, Case{10, 2, 1, 4}, Case{4, 1, 1, 3}, Case{200, 16, 4, 50}})
    for (bool pipelined : {false, true}) {
      const Blocking blocking{k.rows, k.depth, pipelined};
      const auto cs = chunks(blocking, k.count);
      // The effective chunk depth; tile_count and the chunk index below are derived from it.
      const std::size_t a = chunk_depth(blocking, k.count);
      const std::size_t l = tile_count(k.j, a, k.rows);
      std::vector<std::multiset<std::size_t>> tiles(cs.size()), seams(cs.size());
      std::vector<std::size_t> done(cs.size(), 0);  // rows of tiles finished
      for (const Phase& phase : schedule(blocking, k.j, k.count)) {
        std::size_t floor = 0;
        for (const Description& t : phase.tasks) {
          // `floor` is the previous task's top row, so the tasks of a phase must be disjoint and
          // ascending.
          ASSERT_LE(floor, t.lo);
          ASSERT_LT(t.lo, t.hi);
          ASSERT_LE(t.hi, k.j);
          floor = t.hi;
          for (const Segment& s : t.segments) {
            if (const auto* tile = std::get_if<Segment::Tile>(&s.kind)) {
              // This relies on every chunk starting at a multiple of `a`, which the next assertion
              // confirms.
              const std::size_t i = tile->chunk.start / a;
              ASSERT_EQ(cs[i], tile->chunk);
              EXPECT_TRUE(t.lo <= tile->lo && tile->hi <= t.hi);
              tiles[i].insert(tile->lo);
              done[i] += tile->hi - tile->lo;
            } else {
              const auto& seam = std::get<Segment::Seam>(s.kind);
              const std::size_t i = seam.chunk.start / a;
              ASSERT_EQ(cs[i], seam.chunk);
              // A seam needs steps + 1 owned rows below its row and steps rows above it; with one
              // step the seam at 5 needs a task spanning 3 to 6.
              EXPECT_TRUE(t.lo + seam.chunk.steps + 1 <= seam.row && seam.row + seam.chunk.steps <= t.hi);
              // A chunk's seams run after all of its tiles.
              EXPECT_EQ(done[i], k.j);
              seams[i].insert(seam.row);
            }
          }
        }
      }
      for (std::size_t i = 0; i < cs.size(); ++i) {
        EXPECT_EQ(done[i], k.j) << k.j << " chunk " << i;
        // The pipelined schedule tiles odd chunks between the midpoints.
        const std::size_t n = pipelined && i % 2 == 1 ? std::max<std::size_t>(l - 1, 1) : l;
        EXPECT_EQ(tiles[i].size(), n);
        // Seams fall on distinct rows, one between each pair of neighbouring tiles, so there are n
        // - 1 of them.
        EXPECT_EQ(std::set<std::size_t>(seams[i].begin(), seams[i].end()).size(), n - 1);
        EXPECT_EQ(seams[i].size(), n - 1);
      }
    }
}

}  // namespace
}  // namespace quarnelite::fdtd::kernel::blocked
