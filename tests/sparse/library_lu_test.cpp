/*
 * Tests the library-backed sparse LU on random matrices. It checks plain and transposed solves of
 * one or two right-hand sides against b = A x. It also checks bit-for-bit agreement when a
 * precomputed ordering is reused or the arrays move in memory, and the error for a singular
 * matrix. Matrix keeps the columns and n together so that view can give a square Csc.
 */
#include "sparse/library_lu.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "../support/sparse_matrices.hpp"
#include "sparse/assembly.hpp"

namespace quarnelite::sparse {
namespace {

using C = std::complex<double>;

using testing::multiply;

// A diagonally dominant random matrix, as the library LU sees it.
struct Matrix {
  backend::Columns columns;
  std::size_t n;
  Csc view() const { return Csc{n, n, columns.starts(), columns.rows(), columns.values()}; }
};

Matrix random_matrix(std::size_t n, unsigned seed) { return {testing::random_matrix(n, 3, 1.0, false, seed, 4.0), n}; }

// Largest entrywise modulus of the difference; y must be at least as long as x.
double error(std::span<const C> x, std::span<const C> y) {
  double worst = 0;
  for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(x[i] - y[i]));
  return worst;
}

// Oracle: b = A x for a chosen x; the matrices are diagonally dominant, so
// the error stays within a few hundred ulps.
TEST(LibraryLu, SolvesPlainTransposedAndManyColumns) {
  const std::size_t n = 40;
  const Matrix a = random_matrix(n, 5);
  auto lu = LibraryLu::factor(a.view());
  ASSERT_TRUE(lu.has_value()) << lu.error();
  EXPECT_TRUE(std::isfinite(lu->log_abs_determinant()));
  std::vector<C> x(2 * n);
  // Two right-hand sides of n entries each; the imaginary parts 1/(1+i) make every entry distinct.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = C(static_cast<double>(i % 7) - 3.0, 1.0 / (1.0 + i));
  const std::span<const C> x0(x.data(), n), x1(x.data() + n, n);
  for (const bool transposed : {false, true}) {
    std::vector<C> b = multiply(a.columns, x0, transposed), got(n);
    if (transposed)
      lu->solve_transposed(b, got);
    else
      lu->solve(b, got);
    EXPECT_LT(error(got, x0), 1e-12) << "transposed " << transposed;
    const std::vector<C> b1 = multiply(a.columns, x1, transposed);
    // b now holds the right-hand side for x0 followed by the one for x1, back to back, and
    // solve_columns is asked for 2 columns.
    b.insert(b.end(), b1.begin(), b1.end());
    std::vector<C> both(2 * n);
    if (transposed)
      lu->solve_columns_transposed(b, both, 2);
    else
      lu->solve_columns(b, both, 2);
    EXPECT_LT(error(both, x), 1e-12) << "transposed " << transposed;
  }
}

bool same_bits(std::span<const C> x, std::span<const C> y) {
  // Compares bit patterns, not values, so +0 against -0 or two different NaNs count as different.
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::bit_cast<std::uint64_t>(x[i].real()) != std::bit_cast<std::uint64_t>(y[i].real()) ||
        std::bit_cast<std::uint64_t>(x[i].imag()) != std::bit_cast<std::uint64_t>(y[i].imag()))
      return false;
  return true;
}

// The shared ordering only skips work: the factors are the same bits.
TEST(LibraryLu, AGivenOrderingGivesTheSameBits) {
  const Matrix a = random_matrix(60, 9);
  // The ordering is computed once from a and reused both for a and for a copy with the same
  // pattern and every value times (0.5, 2). Reuse is therefore also checked on values other than
  // those it was computed from.
  const auto ordering = LibraryLu::order(a.view());
  Compressed scaled{a.n, a.columns.starts(), a.columns.rows(), a.columns.values()};
  for (C& v : scaled.values) v *= C(0.5, 2.0);
  for (const Csc& m : {a.view(), scaled.view()}) {
    auto fresh = LibraryLu::factor(m);
    auto reused = LibraryLu::factor(m, ordering.get());
    ASSERT_TRUE(fresh && reused);
    std::vector<C> b(m.columns, C(1.0, -1.0)), x(m.columns), y(m.columns);
    fresh->solve(b, x);
    reused->solve(b, y);
    EXPECT_TRUE(same_bits(x, y));
  }
}

// The library's vector loops peel by alignment: a solve from and into
// arrays shifted by one element must still give the same bits.
TEST(LibraryLu, SolvesAreTheSameBitsWhereverTheArraysLie) {
  const Matrix a = random_matrix(200, 9);
  auto lu = LibraryLu::factor(a.view());
  ASSERT_TRUE(lu);
  std::vector<C> b(a.n + 1), x(a.n + 1), y(a.n + 1);
  // n + 1 slots so that a window starting one element in still fits.
  for (std::size_t i = 0; i <= a.n; ++i) b[i] = C(std::sin(1.0 + i), std::cos(2.0 * i));
  const std::span<const C> at0(b.data(), a.n);
  std::vector<C> shifted_b(b.begin(), b.begin() + a.n);
  // shifted_b holds b's first n values one element later, so b1 reads the same values as at0 from
  // another address; y1 likewise writes one element into y.
  shifted_b.insert(shifted_b.begin(), C(0.0));
  for (const bool transposed : {false, true}) {
    const std::span<C> x0(x.data(), a.n), y1(y.data() + 1, a.n);
    const std::span<const C> b1(shifted_b.data() + 1, a.n);
    if (transposed) {
      lu->solve_transposed(at0, x0);
      lu->solve_transposed(b1, y1);
    } else {
      lu->solve(at0, x0);
      lu->solve(b1, y1);
    }
    EXPECT_TRUE(same_bits(x0, y1)) << "transposed " << transposed;
  }
}

TEST(LibraryLu, ASingularMatrixGivesTheLibrarysReason) {
  // Column 0 has two entries and column 1 none, so factor returns the library's non-empty message
  // instead of factors.
  const Compressed a = assemble(2, std::vector<Triplet>{{0, 0, C(1.0)}, {1, 0, C(1.0)}});
  const auto lu = LibraryLu::factor(a.view());
  ASSERT_FALSE(lu.has_value());
  EXPECT_FALSE(lu.error().empty());
}

}  // namespace
}  // namespace quarnelite::sparse
