/*
 * Checks the messages of check for a grid and its boundaries, compared as whole strings so the
 * order of the checks shows, then samples the absorption profile Stretch builds on each PML.
 */
#include "fdfd/grid2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fdfd/stretch.hpp"

namespace quarnelite::fdfd {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

// A passing status maps to the empty string, so passes and failures share one table.
std::string failure(const Status& s) { return s ? "" : s.error().message(); }

AxisBoundary pml(std::size_t lo, std::size_t hi) { return {AxisBoundary::Pml{lo, hi}}; }
AxisBoundary bloch(double k) { return {AxisBoundary::Bloch{k}}; }

TEST(Check2d, GridCellsStepsSizeAndCorner) {
  const Boundaries2d walls{pml(0, 0), pml(0, 0), 1e-8, 3};
  // The table shows the order: cells and steps come before the corner (the -0 step wins over the
  // infinite corner), a 5e-324 step is still positive, and each huge size overflows a count of
  // cells, faces or entries, while 1 x most/5 fits them all and so reaches the corner check.
  struct Case {
    Grid2d grid;
    const char* message;  // "" when the grid passes
  } cases[] = {
      {{1, 1, 0.1, 0.1, 0, 0}, ""},
      {{1, 1, 5e-324, 1, 0, 0}, ""},
      {{0, 3, 0.1, 0.2, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 0 x 3 cells of 0.1 x 0.2 um"},
      {{2, 3, 1, nan, 0, 0}, "invalid fdfd grid: needs cells and positive steps, got 2 x 3 cells of 1 x NaN um"},
      {{2, 3, -0.0, 1, inf, 0}, "invalid fdfd grid: needs cells and positive steps, got 2 x 3 cells of -0 x 1 um"},
      {{2, 3, 1, 1, inf, 0}, "invalid fdfd grid: its corner must be finite"},
      {{2, 3, 1, 1, 0, nan}, "invalid fdfd grid: its corner must be finite"},
      // Sizes whose cells, faces or five entries per cell a machine word can't count.
      {{std::size_t{1} << 32, std::size_t{1} << 32, 1, 1, 0, 0},
       "invalid fdfd grid: 4294967296 x 4294967296 cells are too many to hold"},
      {{most, 1, 1, 1, 0, 0}, "invalid fdfd grid: 18446744073709551615 x 1 cells are too many to hold"},
      {{std::size_t{1} << 62, 1, 1, 1, 0, 0}, "invalid fdfd grid: 4611686018427387904 x 1 cells are too many to hold"},
      {{1, most / 5, 1, 1, inf, 0}, "invalid fdfd grid: its corner must be finite"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(check(c.grid, walls)), c.message) << c.grid.nx << " " << c.grid.ny;
}

TEST(Check2d, BoundariesParametersThenXThenY) {
  const Grid2d g{40, 41, 0.05, 0.05, 0, 0};
  const std::string params = "invalid fdfd boundaries: the PML needs a target reflection in (0, 1) and an order >= 0, got ";
  // Parameters come first, then x, then y: an infinite Bloch x wavenumber is reported although the
  // y layers of 40 and 40 are too thick. An order of -0 is accepted, the layers must leave at
  // least one cell (20 + 19 of 40 passes), and 1 + most, which would wrap to 0 as a size_t, is
  // still refused.
  struct Case {
    Boundaries2d b;
    std::string message;
  } cases[] = {
      {{bloch(0), bloch(1), 1.0, 3}, params + "1 and 3"},  // checked even without a PML
      {{bloch(0), bloch(0), nan, 3}, params + "NaN and 3"},
      {{bloch(0), bloch(0), 0.0, 3}, params + "0 and 3"},
      {{bloch(0), bloch(0), 1e-8, -1}, params + "0.00000001 and -1"},
      {{bloch(0), bloch(0), 1e-8, inf}, params + "0.00000001 and inf"},
      {{bloch(0), bloch(0), 1e-8, 0.0}, ""},
      {{bloch(0), bloch(0), 1e-8, -0.0}, ""},
      {{pml(20, 20), pml(20, 20), 1e-8, 3}, "invalid fdfd boundaries: PMLs of 20 and 20 cells leave nothing of 40 cells"},
      {{pml(20, 19), pml(20, 20), 1e-8, 3}, ""},
      {{pml(40, 0), pml(0, 0), 1e-8, 3}, "invalid fdfd boundaries: PMLs of 40 and 0 cells leave nothing of 40 cells"},
      {{pml(1, most), pml(0, 0), 1e-8, 3},
       "invalid fdfd boundaries: PMLs of 1 and 18446744073709551615 cells leave nothing of 40 cells"},
      {{pml(0, 0), pml(21, 20), 1e-8, 3}, "invalid fdfd boundaries: PMLs of 21 and 20 cells leave nothing of 41 cells"},
      {{bloch(inf), pml(40, 40), 1e-8, 3}, "invalid fdfd boundaries: the Bloch wavenumber must be finite"},
      {{pml(0, 0), bloch(nan), 1e-8, 3}, "invalid fdfd boundaries: the Bloch wavenumber must be finite"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(check(g, c.b)), c.message) << c.message;
}

TEST(Stretch, GradedLayersAtBothEnds) {
  // The layers here span 1.0 to 1.5 and 2.7 to 3.0 of a domain from 1.0 to 3.0, and the expected
  // peaks are (order + 1) times -ln r / (2 k0 L) for a layer of thickness L.
  const double k0 = 4.0, h = 0.1, r = 1e-6;
  // Order 0: sigma0 everywhere strictly inside the layer, 0 at its inner face.
  const Boundaries2d flat{pml(5, 3), pml(0, 0), r, 0};
  const Stretch s0(flat.x, 20, h, 1.0, k0, flat);
  // L is 5 x 0.1 at the low end and 3 x 0.1, which rounds to 0.30000000000000004, at the high end.
  const double lo0 = -std::log(r) / (2 * k0 * 0.5), hi0 = -std::log(r) / (2 * k0 * 0.30000000000000004);
  EXPECT_EQ(s0.sigma(1.0), lo0);
  EXPECT_EQ(s0.sigma(1.49), lo0);
  EXPECT_EQ(s0.sigma(1.5), 0.0);
  EXPECT_EQ(s0.sigma(2.0), 0.0);
  EXPECT_EQ(s0.sigma(2.6), 0.0);
  EXPECT_EQ(s0.sigma(2.75), hi0);
  EXPECT_EQ(s0.sigma(3.0), hi0);
  EXPECT_EQ(s0.sigma(5.0), hi0);  // clamped beyond the end
  // The stretch factor is 1 + i sigma.
  EXPECT_EQ(s0.at(1.2), std::complex<double>(1.0, lo0));
  // Order 2: (t)^2 grading, t = 1 on the outer face.
  const Boundaries2d graded{pml(4, 0), pml(0, 0), r, 2};
  const Stretch s2(graded.x, 10, 0.25, 0.0, k0, graded);
  // Four cells of 0.25 give L = 1.0; at x = 0.5 the depth t is 0.5, so sigma falls to a quarter.
  const double sigma0 = 3 * -std::log(r) / (2 * k0 * 1.0);
  EXPECT_EQ(s2.sigma(0.0), sigma0);
  EXPECT_DOUBLE_EQ(s2.sigma(0.5), sigma0 * 0.25);
  EXPECT_EQ(s2.sigma(2.5), 0.0);  // no layer at the high end
  // A Bloch axis stretches nothing.
  const Boundaries2d periodic{bloch(1), pml(0, 0), r, 2};
  EXPECT_EQ(Stretch(periodic.x, 10, 0.25, 0.0, k0, periodic).sigma(0.0), 0.0);
}

}  // namespace
}  // namespace quarnelite::fdfd
