/*
 * Tests Grid3d's validation, its numbering of unknowns and its text forms, and the validation of
 * Boundaries3d against a grid. Each check test runs a table of cases through check() and turns
 * each Status into its message with failure(), empty on a pass. The messages are compared as exact
 * strings, so their wording and number formatting are part of what is tested. The numbering test
 * fixes the order of unknowns: all x components, then all y, then all z, each block running i
 * fastest, then j, then k.
 */
#include "fdfd/three/grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnelite::fdfd::three {
namespace {

// NaN and infinity build the steps, corners and PML parameters that must be refused.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Returns an empty string for a passing Status, so each table row holds a single expected text;
// error() is read only when the Status is false.
std::string failure(const Status& s) { return s ? "" : s.error().message(); }

// The inf step beside an inf x0 reports the step, and 2^21 cubed (2^63 cells, whose 3N wraps) is
// too many. At 2^60 cells 3N still fits, so that row reaches the corner check.
TEST(Grid3d, CheckRefusesEmptyGridsBadStepsAndCorners) {
  struct Case {
    Grid3d grid;
    const char* message;  // "" when the grid passes
  } cases[] = {
      {{1, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0}, ""},
      {{1, 1, 1, 5e-324, 1, 1, 0, 0, 0}, ""},  // a positive subnormal step passes
      {{0, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 0 x 1 x 1 cells of 0.1 x 0.1 x 0.1 um"},
      {{2, 3, 4, nan, 1, 1, 0, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 2 x 3 x 4 cells of NaN x 1 x 1 um"},
      {{2, 3, 4, 1, 0, 1, 0, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 2 x 3 x 4 cells of 1 x 0 x 1 um"},
      {{2, 3, 4, 1, 1, -0.05, 0, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 2 x 3 x 4 cells of 1 x 1 x -0.05 um"},
      {{2, 3, 4, 1, 1, -0.0, 0, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 2 x 3 x 4 cells of 1 x 1 x -0 um"},
      {{2, 3, 4, 1, 1, inf, inf, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 2 x 3 x 4 cells of 1 x 1 x inf um"},
      {{2, 3, 4, 1, 1, 1, 0, -inf, 0}, "invalid fdfd grid: its corner must be finite"},
      // Products that wrap around (to 0 for the first) or whose 3N does.
      {{std::size_t{1} << 32, std::size_t{1} << 32, 1, 1, 1, 1, 0, 0, 0},
       "invalid fdfd grid: 4294967296 x 4294967296 x 1 cells are too many to hold"},
      {{std::size_t{1} << 22, 1, std::size_t{1} << 42, 1, 1, 1, 0, 0, 0},
       "invalid fdfd grid: 4194304 x 1 x 4398046511104 cells are too many to hold"},
      {{std::size_t{1} << 21, std::size_t{1} << 21, std::size_t{1} << 21, 1, 1, 1, 0, 0, 0},
       "invalid fdfd grid: 2097152 x 2097152 x 2097152 cells are too many to hold"},
      {{std::size_t{1} << 20, std::size_t{1} << 20, std::size_t{1} << 20, 1, 1, 1, 0, 0, nan},
       "invalid fdfd grid: its corner must be finite"},  // 2^60 cells: 3N still fits
      {{2, 3, 4, 1, 1, 1, 0, 0, nan}, "invalid fdfd grid: its corner must be finite"},
  };
  // The grid's debug text is streamed on failure so the failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(failure(c.grid.check()), c.message) << c.grid.debug();
}

TEST(Grid3d, AtInvertsTheNumbering) {
  // 2 x 3 x 4 gives 24 cells per axis block and 72 unknowns.
  const Grid3d g{2, 3, 4, 1, 1, 1, 0, 0, 0};
  EXPECT_EQ(g.at(0), (Grid3d::Unknown{Axis::X, 0, 0, 0}));
  // 23 = 1 + 2*(2 + 3*3), the last x unknown.
  EXPECT_EQ(g.at(23), (Grid3d::Unknown{Axis::X, 1, 2, 3}));
  // 24 is the first unknown of the y block.
  EXPECT_EQ(g.at(24), (Grid3d::Unknown{Axis::Y, 0, 0, 0}));
  // 71 = 2*24 + 23, the last z unknown.
  EXPECT_EQ(g.at(71), (Grid3d::Unknown{Axis::Z, 1, 2, 3}));
  // Rebuilding every u from at()'s answer shows at() exactly inverts index(axis)*nx*ny*nz + i +
  // nx*(j + ny*k).
  for (std::size_t u = 0; u < 72; ++u) {
    const auto [axis, i, j, k] = g.at(u);
    EXPECT_EQ(index(axis) * 24 + i + 2 * (j + 3 * k), u);
  }
}

TEST(Grid3d, DebugAndAxisText) {
  const Grid3d g{40, 30, 1, 0.05, 0.05, 1, 0, 0, 0};
  // Counts print without a decimal point, but whole doubles such as dz print as 1.0.
  EXPECT_EQ(g.debug(), "Grid3d { nx: 40, ny: 30, nz: 1, dx: 0.05, dy: 0.05, dz: 1.0, x0: 0.0, y0: 0.0, z0: 0.0 }");
  EXPECT_EQ(debug(Axis::X) + debug(Axis::Y) + debug(Axis::Z), "XYZ");
  // next cycles X to Y to Z and back to X; after_next steps twice, so from Z it gives Y.
  EXPECT_EQ(next(Axis::Z), Axis::X);
  EXPECT_EQ(after_next(Axis::Z), Axis::Y);
}

TEST(Boundaries3d, CheckParametersThenAxesInOrder) {
  using P = AxisBoundary::Pml;
  using B = AxisBoundary::Bloch;
  // PML widths are measured against 4 cells along x, 5 along y and 6 along z.
  const Grid3d g{4, 5, 6, 1, 1, 1, 0, 0, 0};
  // The expected text embeds a newline and padding, and the comparison is exact.
  const std::string pml =
      "invalid fdfd boundaries: the PML needs a target reflection in (0, 1), an order >= 0 and a real stretch \n"
      "                     >= 0, got ";
  struct Case {
    Boundaries3d b;
    std::string message;
  } cases[] = {
      {{{{{B{0}}, {B{0}}, {B{0}}}}, 1, 3, 1}, pml + "1, 3 and 1"},
      {{{{{B{0}}, {B{0}}, {B{0}}}}, 0, 3, 1}, pml + "0, 3 and 1"},
      {{{{{B{0}}, {B{0}}, {B{0}}}}, nan, 3, 1}, pml + "NaN, 3 and 1"},
      {{{{{B{0}}, {B{0}}, {B{0}}}}, 0.5, -1, 1}, pml + "0.5, -1 and 1"},
      {{{{{B{0}}, {B{0}}, {B{0}}}}, 0.5, 3, inf}, pml + "0.5, 3 and inf"},
      {{{{{B{0}}, {B{0}}, {B{0}}}}, 0.5, 0, 0}, ""},
      {{{{{B{0}}, {B{0}}, {B{0}}}}, 0.5, -0.0, -0.0}, ""},
      {{{{{P{0, 0}}, {P{0, 0}}, {P{0, 0}}}}, 1e-8, 3, 1}, ""},
      {{{{{P{2, 2}}, {P{2, 2}}, {P{2, 2}}}}, 1e-8, 3, 1},
       "invalid fdfd boundaries: PMLs of 2 and 2 cells leave nothing of 4 cells"},
      {{{{{P{1, 2}}, {P{2, 2}}, {P{2, 2}}}}, 1e-8, 3, 1}, ""},
      {{{{{P{1, 2}}, {B{inf}}, {P{9, 9}}}}, 1e-8, 3, 1}, "invalid fdfd boundaries: the Bloch wavenumber must be finite"},
      {{{{{P{1, 2}}, {B{1}}, {P{9, 9}}}}, 1e-8, 3, 1},
       "invalid fdfd boundaries: PMLs of 9 and 9 cells leave nothing of 6 cells"},
      {{{{{P{std::size_t(-1), 2}}, {B{1}}, {B{1}}}}, 1e-8, 3, 1},
       "invalid fdfd boundaries: PMLs of 18446744073709551615 and 2 cells leave nothing of 4 cells"},
  };
  // The reflection must lie strictly inside (0, 1), while -0 passes as an order and as a stretch.
  // Axes are checked x then y then z: y's infinite Bloch wavenumber is reported before z's 9+9
  // PMLs. On 5 and 6 cells, P{2, 2} leaves cells and passes. size_t(-1) + 2 would wrap to 1, which
  // is under 4, yet that row is refused.
  for (const auto& c : cases) EXPECT_EQ(failure(c.b.check(g)), c.message);
}

}  // namespace
}  // namespace quarnelite::fdfd::three
