#include "fdfd/three/solver3d.hpp"

#include <gtest/gtest.h>

#include "fdfd/three/iterative.hpp"

namespace quarnelite::fdfd::three {
namespace {

Boundaries3d pmls(std::size_t cells) {
  Boundaries3d b;
  for (auto& axis : b.axes) axis.kind = AxisBoundary::Pml{cells, cells};
  return b;
}

TEST(Solver3d, SetupChecksGridFirstThenSamplesEveryUnknown) {
  const Grid3d bad_grid{0, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0};
  Boundaries3d bad = pmls(1);
  bad.reflection = 2;
  const auto uniform = [](double, double, double) { return 2.25; };
  const auto refused = Solver3d::setup(bad_grid, uniform, bad, 1.55);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "invalid fdfd grid: needs cells and positive steps, got 0 x 1 x 1 cells of 0.1 x 0.1 x 0.1 um");
  const Grid3d grid{5, 6, 7, 0.1, 0.1, 0.1, 0, 0, 0};
  EXPECT_EQ(Solver3d::setup(grid, uniform, pmls(4), 1.55).error().message().substr(0, 23), "invalid fdfd boundaries");

  // E along X of cell (i, j, k) sits at x = (i + 1/2) dx: a half space x > 0.25
  // gives 12 on cells i >= 2 and the harmonic mean on the edge through it.
  const auto half = [](double x, double, double) { return x > 0.25 ? 12.0 : 1.0; };
  const auto solver = Solver3d::setup(grid, half, pmls(1), 1.55);
  ASSERT_TRUE(solver);
  EXPECT_EQ(solver->lattice.k0(), 6.283185307179586 / 1.55);
  ASSERT_EQ(solver->eps.size(), 3 * grid.cells());
  EXPECT_NEAR(solver->eps[1].real(), 1.0, 1e-12);
  EXPECT_NEAR(solver->eps[2].real(), 2 / (1 + 1 / 12.0), 1e-12);  // the interface crosses the edge
  // E along Y sits on whole points of x: an interface there splits its lines.
  const auto whole = [](double x, double, double) { return x > 0.3 ? 12.0 : 1.0; };
  EXPECT_NEAR(Solver3d::setup(grid, whole, pmls(1), 1.55)->eps[grid.cells() + 3].real(), (1 + 12.0) / 2, 1e-12);
  EXPECT_EQ(solver->eps[3].imag(), 0.0);
}

TEST(IterativeSolver3d, NumbersObjectsAndSymmetrizesWithoutGradDiv) {
  const Grid3d grid{5, 5, 5, 0.1, 0.1, 0.1, 0, 0, 0};
  const auto uniform = [](double, double, double) { return 2.25; };
  const auto plain = iterative::IterativeSolver3d::make(grid, uniform, pmls(1), false, 1.55);
  const auto graded = iterative::IterativeSolver3d::make(grid, uniform, pmls(1), true, 1.55);
  ASSERT_TRUE(plain && graded);
  EXPECT_EQ(graded->id, plain->id + 1);
  EXPECT_TRUE(plain->scaling.has_value());
  EXPECT_FALSE(graded->scaling.has_value());
  EXPECT_EQ(plain->matrix.n(), 3 * grid.cells());
  EXPECT_TRUE(graded->grad_div);
  const auto refused = iterative::IterativeSolver3d::make(grid, uniform, pmls(3), false, 1.55);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "invalid fdfd boundaries: PMLs of 3 and 3 cells leave nothing of 5 cells");
}

}  // namespace
}  // namespace quarnelite::fdfd::three
