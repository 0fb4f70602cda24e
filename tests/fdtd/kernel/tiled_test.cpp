#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "../helpers.hpp"
#include "driven.hpp"
#include "fdtd/kernel/blocked.hpp"
#include "fdtd/kernel/task.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Axis;
using fdfd::three::Grid3d;
using kernel::blocked::blockable;
using namespace testing;
using Complex = std::complex<double>;

struct Case {
  const char* name;
  Grid3d grid;
  std::array<Boundary, 3> axes;
  std::size_t rows;  // tile rows of tags 0 and 1
  bool blocks;       // whether blockable accepts it
};

// E, H, psi, probe samples and transforms of 50 blocked steps (through
// step() with every kernel tag, and through step_tiled at depths 0 to 4 with
// both schedules) equal 50 row-parallel steps to the last bit, on 1, 2 and 8
// threads.
TEST(Tiled, EqualsTheRowKernelBitForBit) {
  const Case cases[] = {
      {"ny 1, periodic y of one cell", {8, 1, 10, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), periodic(), cpml(2, 2)}, 2, true},
      {"ny 3", {7, 3, 9, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), wall(), cpml(2, 2)}, 1, true},
      {"ny 4", {6, 4, 8, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(2, 2), wall(), cpml(2, 2)}, 1, true},
      {"ny 10, CPML on every axis", {8, 10, 9, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(2, 2), cpml(2, 2), cpml(2, 2)}, 2, true},
      {"ny 64", {6, 64, 7, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), cpml(3, 3), cpml(2, 2)}, 16, true},
      {"ny 64, narrow tiles", {5, 64, 6, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(2, 1), cpml(3, 3), wall()}, 2, true},
      {"ny 65", {6, 65, 7, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(2, 3), cpml(3, 2), wall()}, 4, true},
      {"one z plane", {6, 12, 1, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), cpml(2, 2), periodic()}, 2, true},
      {"periodic y: row-parallel", {6, 6, 5, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), periodic(), wall()}, 2, false},
  };
  const Kernel tags[] = {Kernel::TwoPhase, Kernel::Pipelined, Kernel::RowParallel, Kernel::Automatic};
  constexpr std::size_t steps = 50;
  for (const Case& c : cases) {
    const Simulation start = driven(c.grid, c.axes);
    ASSERT_EQ(blockable(start.grid, start.e_stencil, start.h_stencil), c.blocks) << c.name;
    for (std::size_t threads : {1, 2, 8}) {
      pool::with_threads(threads, [&] {
        Simulation row = start;
        row.kernel = Kernel::RowParallel;
        for (std::size_t n = 0; n < steps; ++n) row.step();
        for (Kernel tag : tags) {
          Simulation blocked = start;
          blocked.kernel = tag;
          blocked.tile_rows = c.rows;
          for (std::size_t n = 0; n < steps; ++n) blocked.step();
          EXPECT_TRUE(same_state(row, blocked)) << c.name << ", tag " << int(tag) << ", " << threads << " threads";
          EXPECT_TRUE(same_samples(row, blocked)) << c.name << ", tag " << int(tag) << ", " << threads << " threads";
        }
        if (!c.blocks) return;
        // Depth 0 (with rows 0) counts as 1.
        for (std::size_t depth = 0; depth <= 4; ++depth)
          for (bool pipelined : {false, true}) {
            Simulation blocked = start;
            blocked.step_tiled({depth == 0 ? 0 : c.rows, depth, pipelined}, steps);
            const auto where = fmt::format("{}, depth {}, {}, {} threads", c.name, depth,
                                           pipelined ? "pipelined" : "two-phase", threads);
            EXPECT_TRUE(same_state(row, blocked)) << where;
            EXPECT_TRUE(same_samples(row, blocked)) << where;
          }
      });
    }
  }
}

// Just past 64 MiB of per-cell arrays the automatic choice blocks (ny 64
// gives every one of up to 16 workers four rows), and still equals the row
// kernel.
TEST(Tiled, AutomaticChoiceBlocksLargeGridsAndAgrees) {
  const Grid3d grid{96, 64, 114, 0.1, 0.1, 0.1, 0, 0, 0};
  ASSERT_GE(grid.cells() * 96, std::size_t{67'108'864});
  const Simulation start = driven(grid, {periodic(), cpml(3, 3), cpml(3, 3)}, uniform(2));
  for (std::size_t threads : {1, 8}) {
    pool::with_threads(threads, [&] {
      Simulation row = start, blocked = start;
      row.kernel = Kernel::RowParallel;
      ASSERT_TRUE(blocked.blocking(pool::threads()).has_value());
      for (std::size_t n = 0; n < 6; ++n) {
        row.step();
        blocked.step();
      }
      EXPECT_TRUE(same_state(row, blocked)) << threads << " threads";
      EXPECT_TRUE(same_samples(row, blocked)) << threads << " threads";
    });
  }
}

// A call whose captures would pass 64 MiB is cut into calls that stay
// within it, and loses no step, sample or sum.
TEST(Tiled, LongCallsOverLargeMonitorsAreCut) {
  EXPECT_EQ(kernel::blocked::capture_steps(0), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(kernel::blocked::capture_steps(1), std::size_t{1} << 23);
  EXPECT_EQ(kernel::blocked::capture_steps(std::size_t{1} << 24), 1u);
  // Three probes, the driven transforms and six series of 32 x 32 x 28
  // cells: fewer than 50 steps a call.
  const Grid3d grid{32, 32, 28, 0.1, 0.1, 0.1, 0, 0, 0};
  Simulation start = driven(grid, {wall(), cpml(2, 2), cpml(2, 2)}, uniform(2));
  const double f[] = {0.7};
  ASSERT_TRUE(start.add_dft({0, 0, 0}, {31, 31, 27}, f));
  std::size_t cells = 0;
  for (const auto& tap : start.monitors.taps()) cells += tap.cells();
  EXPECT_EQ(kernel::blocked::capture_steps(cells + start.probes.size()), 29u);
  Simulation row = start, blocked = start;
  row.kernel = Kernel::RowParallel;
  for (std::size_t n = 0; n < 50; ++n) row.step();
  blocked.step_tiled({4, 3, true}, 50);
  EXPECT_TRUE(same_state(row, blocked));
  EXPECT_TRUE(same_samples(row, blocked));
}

// Several steps in one call would skip the dispersive update between them:
// with a group, step_tiled steps one at a time and still agrees.
TEST(Tiled, DispersiveGroupsStepOneAtATime) {
  Simulation start = driven({6, 12, 6, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), cpml(2, 2), wall()});
  media::Group g;
  g.nodes = {{2, 40}, {2, 41}, {0, 200}};
  g.poles = {{0.9, -0.1, 0.5}, {0.3, 0.2, -0.4}};
  g.c = {0.5, 0.25, 0.75};
  g.previous = {0.1, -0.2, 0.3};
  g.snapshot.assign(3, 0);
  g.current = {0.2, 0.1, -0.3, 0.4, 0.05, 0.6};
  g.current_previous = {-0.4, 0.3, 0.2, -0.1, 0.7, 0.0};
  g.constant = 0.8;
  start.media.groups.push_back(g);
  Simulation row = start, blocked = start;
  row.kernel = Kernel::RowParallel;
  for (std::size_t n = 0; n < 20; ++n) row.step();
  blocked.step_tiled({2, 4, true}, 20);
  EXPECT_TRUE(same_state(row, blocked));
  EXPECT_TRUE(same_samples(row, blocked));
  EXPECT_TRUE(same_bits(row.media.groups[0].current, blocked.media.groups[0].current));
}

// No step is lost when a call is cut, and none is taken with zero steps.
TEST(Tiled, ZeroStepsAdvanceNothing) {
  Simulation s = driven({6, 10, 6, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), cpml(2, 2), wall()});
  const Simulation before = s;
  s.step_tiled({2, 1, true}, 0);
  EXPECT_TRUE(same_state(before, s));
  EXPECT_TRUE(same_samples(before, s));
  EXPECT_EQ(s.points.points.size(), 10 + 10 + 1 + 1 + 8u);  // rebuilt all the same
}

// Broken preconditions are internal faults: the kernel panics before it
// writes anything.
TEST(Tiled, BrokenPreconditionsPanic) {
  Simulation s = driven({6, 12, 5, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), periodic(), wall()});
  const Simulation before = s;
  kernel::blocked::State state{s.grid, s.e, s.h, s.multiplier, s.e_coefficient, s.slabs, s.e_stencil, s.h_stencil,
                               s.dt};
  const std::vector<kernel::blocked::Injection> none;
  kernel::blocked::Extras extras{{none}, {}, {}};
  // A periodic y of 12 cells is not blockable.
  EXPECT_THROW(kernel::blocked::step_blocked(state, {2, 1, true}, 1, extras), Panic);
  // One injection list for two steps.
  Simulation walls = driven({6, 12, 5, 0.1, 0.1, 0.1, 0, 0, 0}, {wall(), wall(), wall()});
  kernel::blocked::State walled{walls.grid,      walls.e,         walls.h,         walls.multiplier, walls.e_coefficient,
                                walls.slabs,     walls.e_stencil, walls.h_stencil, walls.dt};
  EXPECT_THROW(kernel::blocked::step_blocked(walled, {2, 1, true}, 2, extras), Panic);
  // Overlapping owned rows.
  kernel::blocked::Context context{6,           12, 5, walls.dt, walls.e, walls.h, walls.multiplier,
                                   walls.multiplier.unit_x(), walls.e_coefficient, walls.e_stencil,
                                   walls.h_stencil, {}, extras.injections, {}, {}, 0};
  using kernel::blocked::Segment;
  const kernel::blocked::Chunk chunk{0, 1};
  const std::vector<kernel::blocked::Description> overlapping{{{Segment{Segment::Tile{0, 7, chunk}}}, 0, 7},
                                                              {{Segment{Segment::Tile{6, 12, chunk}}}, 6, 12}};
  EXPECT_THROW(kernel::blocked::phase(context, overlapping, 0, 1), Panic);
  EXPECT_TRUE(same_state(before, s));
}

}  // namespace
}  // namespace quarnelite::fdtd
