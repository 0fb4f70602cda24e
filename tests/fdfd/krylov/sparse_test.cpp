#include "fdfd/krylov/sparse.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "panic.hpp"

namespace quarnelite::fdfd::krylov {
namespace {

using T = backend::Triplet;

bool same_bits(Complex a, Complex b) {
  return std::bit_cast<std::uint64_t>(a.real()) == std::bit_cast<std::uint64_t>(b.real()) &&
         std::bit_cast<std::uint64_t>(a.imag()) == std::bit_cast<std::uint64_t>(b.imag());
}

// The stored value at (i, j), found by walking row i.
std::optional<Complex> at(const Sparse& a, std::size_t i, std::size_t j) {
  const auto r = a.row(i);
  for (std::size_t k = 0; k < r.columns.size(); ++k)
    if (r.columns[k] == j) return r.values[k];
  return std::nullopt;
}

TEST(Sparse, MakeSumsDuplicatesAndKeepsBothOrientations) {
  const T triplets[] = {{0, 1, 2.0}, {0, 1, 3.0}, {1, 0, 4.0}, {1, 1, 0.0}};
  const auto a = Sparse::make(2, triplets);
  EXPECT_EQ(a.n(), 2u);
  EXPECT_EQ(a.row_starts(), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(a.cols(), (std::vector<std::size_t>{1, 0, 1}));
  EXPECT_EQ(a.values(), (std::vector<Complex>{5.0, 4.0, 0.0}));  // the zero stays an entry
  EXPECT_EQ(a.col_starts(), (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(a.rows(), (std::vector<std::size_t>{1, 0, 1}));
  EXPECT_EQ(a.col_values(), (std::vector<Complex>{4.0, 5.0, 0.0}));
}

TEST(Sparse, MakeSortsColumnsAndAddsInTripletOrder) {
  // 1e16 + 1 + 1 rounds differently from 1e16 + (1 + 1): the running sum
  // takes the triplets one by one in the given order.
  const T triplets[] = {{1, 2, 1e16}, {1, 0, {0, 1}}, {1, 2, 1.0}, {1, 2, 1.0}, {0, 2, 7.0}};
  const auto a = Sparse::make(3, triplets);
  const auto r = a.row(1);
  EXPECT_EQ(std::vector<std::size_t>(r.columns.begin(), r.columns.end()), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(r.values[1], Complex(1e16));
  EXPECT_EQ(a.col_starts(), (std::vector<std::size_t>{0, 1, 1, 3}));
  EXPECT_EQ(a.rows(), (std::vector<std::size_t>{1, 0, 1}));
}

TEST(Sparse, FromRowsKeepsTheGivenOrder) {
  const Complex x{1, 2}, y{3, 4};
  const auto a = Sparse::from_rows({{{1, x}, {0, y}}, {}});
  EXPECT_EQ(a.n(), 2u);
  EXPECT_EQ(a.row_starts(), (std::vector<std::size_t>{0, 2, 2}));
  EXPECT_EQ(a.cols(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(a.values(), (std::vector<Complex>{x, y}));
  EXPECT_EQ(a.col_starts(), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(a.rows(), (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(a.col_values(), (std::vector<Complex>{y, x}));
}

TEST(Sparse, IndicesBeyondTheMatrixPanic) {
  const T outside_row[] = {{2, 0, 1.0}};
  const T outside_column[] = {{0, 2, 1.0}};
  EXPECT_THROW(Sparse::make(2, outside_row), Panic);
  EXPECT_THROW(Sparse::make(2, outside_column), Panic);
  EXPECT_THROW(Sparse::from_rows({{{0, 1.0}}, {{2, 1.0}}}), Panic);
  const auto a = Sparse::make(2, {});
  EXPECT_THROW(a.row(2), Panic);
}

TEST(Symmetrized, DiagonalAndSymmetricMatricesNeedNoScaling) {
  const T diagonal[] = {{0, 0, {2, 1}}, {1, 1, -3.0}, {2, 2, {0.1, 0.3}}};
  const T symmetric[] = {{0, 0, 4.0}, {0, 1, {1, 2}}, {1, 0, {1, 2}}, {1, 1, 3.0}, {1, 2, 0.7}, {2, 1, 0.7}};
  for (auto triplets : {std::span<const T>(diagonal), std::span<const T>(symmetric)}) {
    const auto a = Sparse::make(3, triplets);
    const auto sym = a.symmetrized();
    ASSERT_TRUE(sym);
    EXPECT_EQ(sym->scale, std::vector<Complex>(3, 1.0));
    EXPECT_EQ(sym->matrix.row_starts(), a.row_starts());
    EXPECT_EQ(sym->matrix.cols(), a.cols());
    for (std::size_t k = 0; k < a.values().size(); ++k) EXPECT_TRUE(same_bits(sym->matrix.values()[k], a.values()[k]));
  }
}

TEST(Symmetrized, TwoByTwoScalesToTheMeanOfBothSides) {
  const T triplets[] = {{0, 0, 5.0}, {0, 1, 2.0}, {1, 0, 1.0}, {1, 1, 6.0}};
  const auto sym = Sparse::make(2, triplets).symmetrized();
  ASSERT_TRUE(sym);
  EXPECT_EQ(sym->scale[0], Complex(std::sqrt(0.5)));
  EXPECT_EQ(sym->scale[1], Complex(1.0));
  const Complex b01 = *at(sym->matrix, 0, 1), b10 = *at(sym->matrix, 1, 0);
  EXPECT_TRUE(same_bits(b01, b10));
  EXPECT_NEAR(b01.real(), std::sqrt(2.0), 4e-16);
  EXPECT_EQ(b01.imag(), 0.0);
}

TEST(Symmetrized, RefusesMissingPartnersZeroPairsAndMismatches) {
  const T missing[] = {{0, 0, 1.0}, {0, 1, 2.0}, {1, 1, 1.0}};
  const T zeros[] = {{0, 1, 0.0}, {1, 0, 0.0}};
  // A 3-cycle whose scaling can't close: d from 0->1->2 disagrees with 0->2.
  const T cycle[] = {{0, 1, 2.0}, {1, 0, 1.0}, {1, 2, 2.0}, {2, 1, 1.0}, {0, 2, 1.0}, {2, 0, 1.0}};
  // A pair just outside the relative tolerance; the same pair at 1e-13 passes.
  const T loose[] = {{0, 1, 1.0}, {1, 0, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {0, 2, 1.0}, {2, 0, 1.0 + 4e-12}};
  const T tight[] = {{0, 1, 1.0}, {1, 0, 1.0}, {1, 2, 1.0}, {2, 1, 1.0}, {0, 2, 1.0}, {2, 0, 1.0 + 1e-13}};
  EXPECT_FALSE(Sparse::make(2, missing).symmetrized());
  EXPECT_FALSE(Sparse::make(2, zeros).symmetrized());
  EXPECT_FALSE(Sparse::make(3, cycle).symmetrized());
  EXPECT_FALSE(Sparse::make(3, loose).symmetrized());
  EXPECT_TRUE(Sparse::make(3, tight).symmetrized());
  const auto empty = Sparse::make(0, {}).symmetrized();
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->scale.empty());
  EXPECT_EQ(empty->matrix.n(), 0u);
}

TEST(Symmetrized, ToleranceIsPerPairNotPerMatrix) {
  // A tiny exact pair beside huge ones: an absolute tolerance from the
  // largest entry would let a tiny wrong pair through; here it must fail.
  // Unknowns 1 and 2 get their factors through the huge pairs with 0; the
  // tiny pair between them is 10% off.
  const T wrong[] = {{0, 1, 1e20}, {1, 0, 1e20}, {0, 2, 1e20}, {2, 0, 1e20}, {1, 2, 1e-20}, {2, 1, 1.1e-20}};
  EXPECT_FALSE(Sparse::make(3, wrong).symmetrized());
}

// A = S^-1 C S with C complex symmetric: the scaling must recover a
// symmetric B close to C up to one common factor per connected group, and
// B must equal its transpose bit for bit.
TEST(Symmetrized, RecoversAScaledSymmetricMatrix) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  const std::size_t n = 30;
  std::vector<Complex> scale(n);
  for (auto& s : scale) s = {1 + u(rng) * 0.5, u(rng)};
  std::vector<T> triplets;
  for (std::size_t i = 0; i < n; ++i) {
    triplets.push_back({i, i, {4 + u(rng), u(rng)}});
    for (std::size_t j : {i + 1, i + 7}) {
      if (j >= n) continue;
      const Complex c{u(rng), u(rng)};
      triplets.push_back({i, j, c * scale[j] / scale[i]});
      triplets.push_back({j, i, c * scale[i] / scale[j]});
    }
  }
  const auto a = Sparse::make(n, triplets);
  const auto sym = a.symmetrized();
  ASSERT_TRUE(sym);
  const Sparse& b = sym->matrix;
  EXPECT_EQ(b.cols(), a.cols());
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = b.row(i);
    for (std::size_t k = 0; k < r.columns.size(); ++k) {
      const std::size_t j = r.columns[k];
      EXPECT_TRUE(same_bits(r.values[k], *at(b, j, i))) << i << " " << j;
      // B = S A S^-1 with this s.
      const Complex expected = sym->scale[i] * *at(a, i, j) / sym->scale[j];
      EXPECT_LT(std::abs(r.values[k] - expected), 1e-13 * std::abs(expected));
    }
  }
}

}  // namespace
}  // namespace quarnelite::fdfd::krylov
