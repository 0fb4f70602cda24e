#include "fdfd/three/lattice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "panic.hpp"

namespace quarnelite::fdfd::three {
namespace {

using Pml = AxisBoundary::Pml;
using Bloch = AxisBoundary::Bloch;

Boundaries3d closed_by(AxisBoundary x, AxisBoundary y, AxisBoundary z) {
  Boundaries3d b;
  b.axes = {x, y, z};
  b.reflection = 1e-6;
  b.order = 2;
  b.kappa = 1.5;
  return b;
}

std::vector<Complex> random_values(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Complex> v(n);
  for (auto& x : v) x = {u(gen), u(gen)};
  return v;
}

Complex dot(const Row& row, const std::vector<Complex>& x) {
  Complex sum{0, 0};
  for (const auto& [i, w] : row) sum += w * x[i];
  return sum;
}

// div(curl H) and curl(grad phi) vanish to rounding wherever the walls do not
// cut the stencils: on a Bloch box with k != 0 and on a box of PMLs.
TEST(Lattice, DivCurlAndCurlGradVanish) {
  const Grid3d grid{5, 4, 6, 0.1, 0.15, 0.12, -0.3, 0.2, 0.0};
  const Boundaries3d cases[] = {
      closed_by({Bloch{1.3}}, {Bloch{-2.0}}, {Bloch{0.7}}),
      closed_by({Pml{2, 1}}, {Pml{1, 1}}, {Pml{1, 2}}),
  };
  for (const auto& boundaries : cases) {
    const auto lattice = Lattice::make(grid, boundaries, 6.0);
    const std::size_t n3 = 3 * grid.cells();
    const auto h = random_values(n3, 1);
    std::vector<Complex> curl(n3);
    for (std::size_t u = 0; u < n3; ++u) curl[u] = dot(lattice.curl_h(u), h);
    for (std::size_t node = 0; node < grid.cells(); ++node) {
      if (lattice.wall_node(node)) continue;
      EXPECT_LT(std::abs(dot(lattice.divergence(node), curl)), 1e-10 * 100) << node;
    }
    auto phi = random_values(grid.cells(), 2);
    for (std::size_t node = 0; node < grid.cells(); ++node)
      if (lattice.wall_node(node)) phi[node] = 0;
    std::vector<Complex> grad(n3);
    for (std::size_t u = 0; u < n3; ++u) grad[u] = dot(lattice.gradient(u), phi);
    for (std::size_t u = 0; u < n3; ++u) {
      if (lattice.wall_unknown(u)) continue;
      EXPECT_LT(std::abs(dot(lattice.curl_e(u), grad)), 1e-10 * 100) << u;
    }
  }
}

// A transverse plane wave of a uniform Bloch box is an eigenvector of the
// curl-curl rows with eigenvalue -sum_a (2/d_a sin(K_a d_a / 2))^2.
TEST(Lattice, UniformBlochBoxCurlCurlEigenvalues) {
  const Grid3d grid{4, 5, 3, 0.1, 0.2, 0.15, 0, 0, 0};
  const std::array<double, 3> k{0.9, -1.7, 2.3};
  const auto lattice = Lattice::make(grid, closed_by({Bloch{k[0]}}, {Bloch{k[1]}}, {Bloch{k[2]}}), 5.0);
  const std::array<double, 3> d{grid.dx, grid.dy, grid.dz};
  const std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  for (const std::array<int, 3> m : {std::array{0, 0, 0}, std::array{1, -2, 1}, std::array{-1, 2, 0}}) {
    std::array<double, 3> K{}, kappa{};
    for (int a = 0; a < 3; ++a) {
      K[a] = k[a] + 2 * std::numbers::pi * m[a] / (static_cast<double>(n[a]) * d[a]);
      kappa[a] = 2 / d[a] * std::sin(K[a] * d[a] / 2);
    }
    // e perpendicular to kappa: kappa x (an arbitrary vector).
    const std::array<double, 3> v{0.3, 1.0, -0.4};
    const std::array<double, 3> e{kappa[1] * v[2] - kappa[2] * v[1], kappa[2] * v[0] - kappa[0] * v[2],
                                  kappa[0] * v[1] - kappa[1] * v[0]};
    const std::size_t N = grid.cells();
    std::vector<Complex> field(3 * N);
    for (std::size_t u = 0; u < 3 * N; ++u) {
      const auto at = grid.at(u);
      const std::size_t c = index(at.axis);
      std::array<double, 3> p{static_cast<double>(at.i) * d[0], static_cast<double>(at.j) * d[1],
                              static_cast<double>(at.k) * d[2]};
      p[c] += d[c] / 2;
      const double phase = K[0] * p[0] + K[1] * p[1] + K[2] * p[2];
      field[u] = e[c] * Complex{std::cos(phase), std::sin(phase)};
    }
    const double eigenvalue = -(kappa[0] * kappa[0] + kappa[1] * kappa[1] + kappa[2] * kappa[2]);
    Row row;
    for (std::size_t u = 0; u < 3 * N; ++u) {
      row.clear();
      lattice.curl_curl_into(u, row);
      EXPECT_LT(std::abs(dot(row, field) - eigenvalue * field[u]), 1e-10 * std::abs(eigenvalue)) << u;
    }
  }
}

TEST(Lattice, BlochNeighboursCarryThePeriodPhase) {
  const Grid3d grid{3, 1, 2, 0.1, 0.2, 0.3, 0, 0, 0};
  const double k = 1.1;
  const auto lattice = Lattice::make(grid, closed_by({Bloch{k}}, {Bloch{0.0}}, {Pml{0, 0}}), 4.0);
  std::array<std::size_t, 3> cell{2, 0, 1};
  const auto up = lattice.neighbour(Axis::Y, cell, Axis::X, +1);
  ASSERT_TRUE(up);
  EXPECT_EQ(cell, (std::array<std::size_t, 3>{0, 0, 1}));
  EXPECT_EQ(up->index, grid.cells() + 0 + 3 * 1);
  EXPECT_EQ(up->phase, Complex(std::cos(k * 3 * 0.1), std::sin(k * 3 * 0.1)));
  cell = {0, 0, 0};
  const auto down = lattice.neighbour(Axis::X, cell, Axis::X, -1);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->phase, Complex(std::cos(-k * 3 * 0.1), std::sin(-k * 3 * 0.1)));
  cell = {0, 0, 0};
  EXPECT_FALSE(lattice.neighbour(Axis::X, cell, Axis::Z, -1));
  cell = {0, 0, 1};
  EXPECT_FALSE(lattice.neighbour(Axis::X, cell, Axis::Z, +1));
  // One periodic cell along Y with k = 0: curl_e of H along Z lists E along X
  // of the same cell twice, unmerged, with weights -w and +w... and of Hx
  // lists Ez twice with w1 and -w1.
  const auto row = lattice.curl_e(0 * grid.cells() + 1);  // H along X at (1, 0, 0)
  ASSERT_EQ(row.size(), 4u);
  EXPECT_EQ(row[0].first, row[1].first);
  EXPECT_EQ(row[0].second, -row[1].second);
}

TEST(Lattice, WallsHoldTangentialUnknowns) {
  // A single closed cell: every E unknown is a wall unknown.
  const Grid3d one{1, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0};
  const auto closed = Lattice::make(one, closed_by({Pml{0, 0}}, {Pml{0, 0}}, {Pml{0, 0}}), 3.0);
  const std::vector<Complex> eps(3, Complex{2.0, 0.0});
  const auto identity = closed.assemble_with(eps, -1.0);
  ASSERT_EQ(identity.size(), 3u);
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(identity[t].row, t);
    EXPECT_EQ(identity[t].column, t);
    EXPECT_EQ(identity[t].value, Complex(1.0, 0.0));
  }
  EXPECT_EQ(closed.node_eps(eps, 0), Complex(1.0, 0.0));

  // X closed by walls, Y and Z periodic: E along X at i = 0 is a full row,
  // E along Y at i = 0 an identity row.
  const Grid3d grid{4, 3, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  const auto lattice = Lattice::make(grid, closed_by({Pml{0, 0}}, {Bloch{0.0}}, {Bloch{0.0}}), 3.0);
  for (const auto& s : lattice.stretch(Axis::X)) EXPECT_EQ(s, Complex(1.0, 0.0));
  Row row;
  lattice.curl_curl_into(0, row);
  EXPECT_FALSE(row.empty());
  row.clear();
  lattice.curl_curl_into(grid.cells(), row);
  EXPECT_TRUE(row.empty());
  const std::vector<Complex> eps3(3 * grid.cells(), Complex{2.25, 0.0});
  const auto triplets = lattice.assemble_with(eps3, 0.0);
  std::size_t ey0_row = 0;
  for (const auto& t : triplets) {
    if (t.row == grid.cells()) ++ey0_row;
    if (t.row != t.column) {
      EXPECT_NE(t.column, grid.cells());  // a wall unknown is in no other row
    }
  }
  EXPECT_EQ(ey0_row, 1u);
  // Rows are sorted with distinct columns.
  for (std::size_t i = 1; i < triplets.size(); ++i)
    if (triplets[i].row == triplets[i - 1].row) {
      EXPECT_LT(triplets[i - 1].column, triplets[i].column);
    }
  // The gradient of E along X at the last cell has only its own node.
  EXPECT_EQ(lattice.gradient(3 + 4 * 1).size(), 1u);
}

TEST(Lattice, StretchAndVolume) {
  const Grid3d grid{10, 1, 1, 0.1, 1, 1, 0, 0, 0};
  Boundaries3d b = closed_by({Pml{3, 2}}, {Bloch{0.0}}, {Bloch{0.0}});
  b.order = 0;
  const auto lattice = Lattice::make(grid, b, 2.0);
  const auto& s = lattice.stretch(Axis::X);
  const double f = 1 * (-std::log(b.reflection)) / (2 * 2.0 * 0.3);
  EXPECT_LT(std::abs(s[0] - Complex(1 + 1.5 * f, f)), 1e-12 * f);
  EXPECT_EQ(s[1], s[0]);  // order 0: uniform strength
  EXPECT_EQ(s[3], Complex(1.0, 0.0));  // on the inner edge: strict comparison
  const double f_hi = (-std::log(b.reflection)) / (2 * 2.0 * 0.2);  // the thinner high PML is stronger
  EXPECT_LT(std::abs(s[9] - Complex(1 + 1.5 * f_hi, f_hi)), 1e-12 * f_hi);
  EXPECT_EQ(lattice.stretch_half(Axis::X)[7], Complex(1.0, 0.0));
  EXPECT_EQ(lattice.stretch_half(Axis::X)[8], s[9]);
  EXPECT_EQ(lattice.volume(0), lattice.stretch_half(Axis::X)[0]);
  EXPECT_EQ(lattice.volume(grid.cells()), s[0]);
  EXPECT_THROW((void)lattice.curl_e(3 * grid.cells()), Panic);
  EXPECT_THROW((void)lattice.assemble_with(std::vector<Complex>(2), 0.0), Panic);
}

}  // namespace
}  // namespace quarnelite::fdfd::three
