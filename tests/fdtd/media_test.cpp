#include <gtest/gtest.h>

#include "fdtd/media.hpp"
#include "fdtd/smoothing.hpp"
#include "fdtd/simulation.hpp"
#include "helpers.hpp"

namespace quarnelite::fdtd {
namespace {

using namespace testing;

// One node, one pole, hand-computed auxiliary-equation update.
TEST(Media, PoleUpdateFollowsTheAuxiliaryEquation) {
  media::Media m;
  media::Group g;
  g.nodes = {{1, 2}};
  g.poles = {{0.9, -0.1, 0.5}};
  g.c = {0.25};
  g.previous = {0.3};
  g.snapshot = {0};
  g.current = {0.2};
  g.current_previous = {-0.4};
  g.constant = 2;
  m.groups.push_back(g);
  kernel::Components e{std::vector<double>(4), std::vector<double>{0, 0, 0.7, 0}, std::vector<double>(4)};
  m.snapshot(e);
  EXPECT_EQ(m.groups[0].snapshot[0], 0.7);
  e[1][2] = 1.1;  // E* after the E half step
  const double dt = 0.05;
  m.update(e, dt);
  const double polarisation = 2 * 0.3 - 0.5 * (-0.1 * -0.4 + (1 + 0.9) * 0.2);
  const double next = 0.25 * polarisation + 1.1;
  EXPECT_EQ(e[1][2], next);
  EXPECT_EQ(m.groups[0].current[0], 0.9 * 0.2 + -0.1 * -0.4 + 0.5 * (next - 0.3) / (2 * dt));
  EXPECT_EQ(m.groups[0].current_previous[0], 0.2);
  EXPECT_EQ(m.groups[0].previous[0], 0.7);
}

// The end pass couples the components through the off-diagonal entries.
TEST(Smoothing, EndPassSetsMaskedNodesOnly) {
  const std::size_t nx = 3, ny = 3, nz = 1, N = 9;
  smoothing::Anisotropic a;
  for (std::size_t c = 0; c < 3; ++c) {
    a.e[c].assign(N, 0.0);
    a.coefficient[c].assign(N, 0.0);
    a.mask[c].assign(N, 0);
    a.diagonal[c].assign(N, 1.0);
    a.off[c].assign(N, {});
  }
  for (std::size_t i = 0; i < N; ++i) {
    a.e[0][i] = 1 + i;
    a.e[1][i] = 10 * (1.0 + i);
  }
  const std::size_t cell = 1 + 3 * 1;
  a.mask[0][cell] = 1;
  a.diagonal[0][cell] = 0.5;
  a.off[0][cell] = {0.2, 0.3};
  kernel::Components field{std::vector<double>(N, -1), std::vector<double>(N, -1), std::vector<double>(N, -1)};
  a.end(nx, ny, nz, field);
  // Ey around Ex of cell (1, 1): cells (1, 1), (2, 1), (1, 0), (2, 0); Ez reads 0 (its array is 0).
  const double ey = 10 * ((1.0 + 4) + (1.0 + 5) + (1.0 + 1) + (1.0 + 2));
  EXPECT_DOUBLE_EQ(field[0][cell], 0.5 * 5 + 0.2 * (0.25 * ey) + 0.3 * 0);
  for (std::size_t i = 0; i < N; ++i) {
    if (i != cell) {
      EXPECT_EQ(field[0][i], -1);
    }
    EXPECT_EQ(field[1][i], -1);
  }
}

// A smoothing whose arrays equal the simulation's and whose end pass acts
// nowhere leaves the step exactly as without it.
TEST(Smoothing, IdleSmoothingChangesNothing) {
  Simulation s = make({6, 5, 4, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(2), {cpml(1, 1), periodic(), wall()});
  scramble(s.e, 3);
  scramble(s.h, 4);
  Simulation t = s;
  smoothing::Anisotropic a;
  a.e = t.e;
  a.coefficient = t.e_coefficient;
  for (std::size_t c = 0; c < 3; ++c) {
    a.mask[c].assign(t.grid.cells(), 0);
    a.diagonal[c].assign(t.grid.cells(), 1.0);
    a.off[c].assign(t.grid.cells(), {});
  }
  t.smoothing = a;
  s.step();
  t.step();
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_TRUE(same_bits(s.h[c], t.h[c]));
    EXPECT_TRUE(same_bits(s.e[c], t.smoothing->e[c]));  // the advanced values live in the smoothing's arrays
  }
}

}  // namespace
}  // namespace quarnelite::fdtd
