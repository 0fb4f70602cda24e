/*
 * Checks front elimination through the eliminate_symmetric and eliminate_general helpers, which
 * return the factors, the trailing update (read with at) and a count of replaced pivots. Small
 * fronts pin pivot replacement and the choice of pivot row. Two random fronts are multiplied back
 * from their factors plus the update and compared with the original entries.
 */
#include "sparse/multifrontal/front.hpp"

#include <gtest/gtest.h>

#include <random>

#include "../support/front_blocks.hpp"

namespace quarnelite::sparse::multifrontal {
namespace {

using C = std::complex<double>;
using testing::eliminate_general;
using testing::eliminate_symmetric;

TEST(FrontElimination, SymmetricTinyPivotKeepsItsPhase) {
  auto e = eliminate_symmetric({C(3, 4)}, {}, 1, 0, 10.0, false);
  // Pivot 3+4i has modulus 5, below tau 10, so it is scaled to modulus 10 along its own direction:
  // (3, 4) / 5 * 10 = (6, 8).
  EXPECT_EQ(e.factors.lower[0], C(6, 8));
  EXPECT_EQ(e.replaced, 1u);
  // A zero pivot has no phase, so it becomes (tau, 0); with no trailing rows, the update and upper
  // block stay empty.
  auto z = eliminate_symmetric({C(0, 0)}, {}, 1, 0, 10.0, false);
  EXPECT_EQ(z.factors.lower[0], C(10, 0));
  EXPECT_EQ(z.replaced, 1u);
  EXPECT_TRUE(z.update.empty());
  EXPECT_TRUE(z.factors.upper.empty());
}

TEST(FrontElimination, GeneralPivotingSwapsWithoutReplacing) {
  // [[0, 1], [1, 0]] as its two columns.
  auto e = eliminate_general({0.0, 1.0, 1.0, 0.0}, {}, 2, 0, 0.5, false);
  EXPECT_EQ(e.replaced, 0u);
  EXPECT_EQ(e.factors.pivots, (std::vector<std::size_t>{1, 0}));
}

TEST(FrontElimination, ZeroColumnFallsBackToTheOwnLu) {
  // [[1, 0], [2, 0]]: the second column is zero; its pivot becomes (tau, 0).
  auto e = eliminate_general({1.0, 2.0, 0.0, 0.0}, {}, 2, 0, 0.25, false);
  EXPECT_EQ(e.replaced, 1u);
  // Column 0 takes row 1, whose 2 beats 1; lower[3] is entry (1, 1) of the two-row front, where
  // the zero pivot was replaced.
  EXPECT_EQ(e.factors.pivots, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(e.factors.lower[3], C(0.25, 0));
}

TEST(FrontElimination, EqualLargestModuliPickTheUpperRow) {
  // Column (1, 3i, -3) with tau large enough to force the own LU.
  std::vector<C> f{1.0, C(0, 3), -3.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  auto e = eliminate_general(f, {}, 3, 0, 100.0, false);
  // Rows 1 and 2 both have modulus 3, and the row with the smaller index wins.
  EXPECT_EQ(e.factors.pivots[0], 1u);
}

// An LDL^T of a random symmetric dominant front of 65 pivot columns and 30
// rows reproduces the front: the second panel has one column.
TEST(FrontElimination, SymmetricPanelsReproduceTheFront) {
  const std::size_t d = 65, r = 30, m = d + r;
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<C> full(m * m);
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = j; i < m; ++i) {
      // Diagonal entries get 30 added, and each value is mirrored into both triangles so the front
      // is symmetric.
      const C v = i == j ? C(30 + u(rng), u(rng)) : C(u(rng), u(rng));
      full[i + j * m] = full[j + i * m] = v;
    }
  }
  // left holds the lower triangle of the d pivot columns, m rows each; right holds the lower
  // triangle of the r by r trailing block, r rows per column.
  std::vector<C> left(m * d), right(r * r);
  for (std::size_t j = 0; j < d; ++j) {
    for (std::size_t i = j; i < m; ++i) left[i + j * m] = full[i + j * m];
  }
  for (std::size_t j = 0; j < r; ++j) {
    for (std::size_t i = j; i < r; ++i) right[i + j * r] = full[d + i + (d + j) * m];
  }
  auto e = eliminate_symmetric(left, right, d, r, 1e-8, false);
  EXPECT_EQ(e.replaced, 0u);
  const auto& lo = e.factors.lower;
  auto l = [&](std::size_t i, std::size_t k) { return i == k ? C(1, 0) : (i > k ? lo[i + k * m] : C(0, 0)); };
  double worst = 0;
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = j; i < m; ++i) {
      C sum = 0;
      // Entry (i, j) of L D L^T for i >= j: l(j, k) is zero past k = j, and D sits on the diagonal
      // of lower.
      for (std::size_t k = 0; k < std::min<std::size_t>(j + 1, d); ++k) sum += l(i, k) * lo[k + k * m] * l(j, k);
      // Trailing rows and columns add the update left after the d eliminations.
      if (i >= d && j >= d) sum += e.at(i - d, j - d);
      worst = std::max(worst, std::abs(sum - full[i + j * m]));
    }
  }
  EXPECT_LT(worst, 1e-12);
}

// A general front of 150 pivot columns and 40 rows reproduces P F.
TEST(FrontElimination, GeneralBlocksReproduceTheFront) {
  const std::size_t d = 150, r = 40, m = d + r;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<C> full(m * m);
  for (auto& x : full) x = C(u(rng), u(rng));
  // left is the first d columns of the column-major front, and right is the remaining r columns.
  std::vector<C> left(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(m * d));
  std::vector<C> right(full.begin() + static_cast<std::ptrdiff_t>(m * d), full.end());
  auto e = eliminate_general(left, right, d, r, 1e-8, false);
  EXPECT_EQ(e.replaced, 0u);
  const auto& lo = e.factors.lower;
  const auto& up = e.factors.upper;
  // Row i of P F: block row pivots[i] for i < d, row i otherwise.
  auto row = [&](std::size_t i) { return i < d ? e.factors.pivots[i] : i; };
  auto l = [&](std::size_t i, std::size_t k) { return i == k ? C(1, 0) : (i > k ? lo[i + k * m] : C(0, 0)); };
  // For pivot columns U shares lower's array on and above the diagonal; past them it comes from
  // upper, a d by r block with leading dimension d.
  auto uu = [&](std::size_t k, std::size_t j) {
    if (j < d) return k <= j ? lo[k + j * m] : C(0, 0);
    return up[k + (j - d) * d];
  };
  double worst = 0;
  for (std::size_t j = 0; j < m; ++j) {
    for (std::size_t i = 0; i < m; ++i) {
      C sum = 0;
      for (std::size_t k = 0; k < d; ++k) sum += l(i, k) * uu(k, j);
      if (i >= d && j >= d) sum += e.at(i - d, j - d);
      worst = std::max(worst, std::abs(sum - full[row(i) + j * m]));
    }
  }
  EXPECT_LT(worst, 1e-11);
}

}  // namespace
}  // namespace quarnelite::sparse::multifrontal
