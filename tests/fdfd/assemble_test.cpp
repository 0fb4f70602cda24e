#include "fdfd/assemble.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "fdfd/stretch.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd {
namespace {

AxisBoundary pml(std::size_t lo, std::size_t hi) { return {AxisBoundary::Pml{lo, hi}}; }
AxisBoundary bloch(double k) { return {AxisBoundary::Bloch{k}}; }

std::vector<Complex> filled(std::size_t n, Complex v) { return std::vector<Complex>(n, v); }

// The triplets of one row, in list order.
std::vector<backend::Triplet> row(const std::vector<backend::Triplet>& a, std::size_t r) {
  std::vector<backend::Triplet> out;
  for (const auto& t : a)
    if (t.row == r) out.push_back(t);
  return out;
}

TEST(Assemble, OneCellBetweenWalls) {
  const Grid2d g{1, 1, 0.1, 0.2, 0, 0};
  const Boundaries2d b{pml(0, 0), pml(0, 0), 1e-8, 3};
  const Complex eps{2.25, 0.1};
  const double k0 = 4.0;
  const auto a = assemble(g, false, std::vector<Complex>{eps}, {}, {}, k0, b);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].row, 0u);
  EXPECT_EQ(a[0].column, 0u);
  EXPECT_EQ(a[0].value, k0 * k0 * eps - 1 / (0.1 * 0.1) - 1 / (0.1 * 0.1) - 1 / (0.2 * 0.2) - 1 / (0.2 * 0.2));
}

TEST(Assemble, RowsListNeighboursThenDiagonalAndWallsStillSubtract) {
  const Grid2d g{4, 3, 0.5, 0.25, 0, 0};
  const Boundaries2d b{pml(0, 0), pml(0, 0), 1e-8, 3};
  // H along z with distinct face values: the wall faces enter the diagonal.
  std::vector<Complex> xf(5 * 3), yf(4 * 4);
  for (std::size_t k = 0; k < xf.size(); ++k) xf[k] = 1.0 + 0.1 * static_cast<double>(k);
  for (std::size_t k = 0; k < yf.size(); ++k) yf[k] = 2.0 + 0.1 * static_cast<double>(k);
  const double k0 = 3.0;
  const auto a = assemble(g, true, {}, xf, yf, k0, b);
  EXPECT_EQ(a.size(), 12u * 5 - 2 * 4 - 2 * 3);
  for (std::size_t r = 0; r < 12; ++r) {
    const auto t = row(a, r);
    EXPECT_EQ(t.back().column, r);
    EXPECT_EQ(t.size(), 5u - (r % 4 == 0) - (r % 4 == 3) - (r / 4 == 0) - (r / 4 == 2));
  }
  // Cell (0, 0): no west or south triplet, but 1/(eps dx^2) of both walls
  // leaves its diagonal.
  const auto t = row(a, 0);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].column, 1u);
  EXPECT_EQ(t[0].value, (1.0 / xf[1]) / (Complex(1) * Complex(1) * 0.25));
  EXPECT_EQ(t[1].column, 4u);
  EXPECT_EQ(t[1].value, (1.0 / yf[4]) / (Complex(1) * Complex(1) * 0.0625));
  const Complex w_w = (1.0 / xf[0]) / 0.25, w_s = (1.0 / yf[0]) / 0.0625;
  EXPECT_EQ(t[2].value, Complex(k0 * k0) - w_w - t[0].value - w_s - t[1].value);
}

TEST(Assemble, BlochWrapsWithItsPhase) {
  const double k = 0.7, dx = 0.3;
  const Grid2d g{3, 2, dx, 0.4, 0, 0};
  const Boundaries2d b{bloch(k), pml(0, 0), 1e-8, 3};
  const auto a = assemble(g, false, filled(6, 2.0), {}, {}, 2.0, b);
  const double w = 1 / (dx * dx);
  const auto r0 = row(a, 0), r2 = row(a, 2);
  EXPECT_EQ(r0[0].column, 2u);
  EXPECT_EQ(r0[0].value, w * Complex(std::cos(-k * 3 * dx), std::sin(-k * 3 * dx)));
  EXPECT_EQ(r2[1].column, 0u);
  EXPECT_EQ(r2[1].value, w * Complex(std::cos(k * 3 * dx), std::sin(k * 3 * dx)));
  // The diagonal counts the weights without their phases.
  EXPECT_EQ(r0.back().value, Complex(4 * 2.0) - w - w - 1 / (0.4 * 0.4) - 1 / (0.4 * 0.4));
  // One column: both wraps land on the diagonal's column.
  const auto one = assemble(Grid2d{1, 2, dx, 0.4, 0, 0}, false, filled(2, 2.0), {}, {}, 2.0, b);
  const auto r = row(one, 0);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].column, 0u);
  EXPECT_EQ(r[1].column, 0u);
  EXPECT_EQ(r[2].column, 1u);
}

// Independent oracle: with Bloch axes a Bloch wave u = exp(i (kx x + ky y))
// satisfies A u = (k0^2 eps - (2 - 2 cos(kx dx))/dx^2 - (2 - 2 cos(ky dy))/dy^2) u
// in every cell, the wrapped ones included.
TEST(Assemble, BlochWaveIsAnEigenvector) {
  const double kx = 1.3, ky = -0.4, dx = 0.2, dy = 0.15, k0 = 2.5, eps = 3.0;
  const Grid2d g{5, 4, dx, dy, -0.3, 0.7};
  const Boundaries2d b{bloch(kx), bloch(ky), 1e-8, 3};
  const auto a = assemble(g, false, filled(20, eps), {}, {}, k0, b);
  std::vector<Complex> u(20), au(20);
  for (std::size_t j = 0; j < 4; ++j)
    for (std::size_t i = 0; i < 5; ++i) {
      const double x = static_cast<double>(i) * dx, y = static_cast<double>(j) * dy;
      u[j * 5 + i] = std::polar(1.0, kx * x + ky * y);
    }
  for (const auto& t : a) au[t.row] += t.value * u[t.column];
  const double lambda = k0 * k0 * eps - (2 - 2 * std::cos(kx * dx)) / (dx * dx) - (2 - 2 * std::cos(ky * dy)) / (dy * dy);
  for (std::size_t r = 0; r < 20; ++r) EXPECT_LT(std::abs(au[r] - lambda * u[r]), 1e-12 * 100) << r;
}

// In a PML the stretch enters each weight through the centre and the face.
TEST(Assemble, PmlWeightsUseTheStretchAtCentreAndFace) {
  const Grid2d g{10, 3, 0.1, 0.1, 0, 0};
  const Boundaries2d b{pml(3, 2), pml(0, 0), 1e-6, 2};
  const double k0 = 5.0;
  const auto a = assemble(g, false, filled(30, 1.0), {}, {}, k0, b);
  const Stretch sx(b.x, 10, 0.1, 0.0, k0, b);
  const auto r = row(a, 10 + 1);  // cell (1, 1)
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].value, Complex(1.0) / (sx.at(0.15000000000000002) * sx.at(0.1) * 0.010000000000000002));
  EXPECT_EQ(r[1].value, Complex(1.0) / (sx.at(0.15000000000000002) * sx.at(0.2) * 0.010000000000000002));
}

TEST(Assemble, VectorsOfTheWrongLengthPanic) {
  const Grid2d g{2, 2, 0.1, 0.1, 0, 0};
  const Boundaries2d b{pml(0, 0), pml(0, 0), 1e-8, 3};
  EXPECT_THROW(assemble(g, false, filled(3, 1.0), {}, {}, 1.0, b), Panic);
  EXPECT_THROW(assemble(g, true, {}, filled(6, 1.0), filled(5, 1.0), 1.0, b), Panic);
  EXPECT_THROW(assemble(g, true, {}, filled(5, 1.0), filled(6, 1.0), 1.0, b), Panic);
  EXPECT_NO_THROW(assemble(g, true, {}, filled(6, 1.0), filled(6, 1.0), 1.0, b));
}

}  // namespace
}  // namespace quarnelite::fdfd
