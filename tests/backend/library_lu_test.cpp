/*
 * Tests the library LU backend, which calls itself eigen in its messages. It solves A x = b and Aᵀ
 * x = b within a residual bound, refuses the symmetric form and mismatched sizes with exact
 * reasons, and reports singular matrices as errors. Each test follows the interface's order:
 * analyse, factorize, then solve.
 */
#include "backend/library_lu.hpp"

#include <gtest/gtest.h>

#include <random>

#include "../support/error_reason.hpp"
#include "../support/sparse_matrices.hpp"

namespace quarnelite::backend {
namespace {

using testing::reason;

using testing::multiply;
using testing::transposed;

// A random nonsymmetric n x n matrix with a dominant diagonal.
Columns random_matrix(std::size_t n, unsigned seed) { return testing::random_matrix(n, 3, 1.0, false, seed, 4.0); }

TEST(LibraryLu, SolvesPlainAndTransposed) {
  const std::size_t n = 60;
  const Columns a = random_matrix(n, 3), at = transposed(a);
  LibraryLu solver;
  auto analysis = solver.analyse(*a.matrix(Form::General));
  // The outer result must succeed and must also hold an analysis; an empty one means the backend
  // declined (see quarnelite_test).
  ASSERT_TRUE(analysis && *analysis);
  EXPECT_EQ((*analysis)->form(), Form::General);
  auto f = (*analysis)->factorize(*a.matrix(Form::General));
  ASSERT_TRUE(f) << reason(f.error());
  std::vector<Complex> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = Complex(double(i), 1.0);
  auto x = (*f)->solve(b);
  ASSERT_TRUE(x);
  auto ax = multiply(a, *x);
  // The bound scales with size: 1e-12 * 60 = 6e-11 per entry.
  for (std::size_t i = 0; i < n; ++i) EXPECT_LT(std::abs(ax[i] - b[i]), 1e-12 * double(n));
  auto xt = (*f)->solve_transpose(b);
  ASSERT_TRUE(xt);
  // The transposed solve is checked against an explicitly transposed copy of the matrix, not
  // against `a`.
  auto atx = multiply(at, *xt);
  for (std::size_t i = 0; i < n; ++i) EXPECT_LT(std::abs(atx[i] - b[i]), 1e-12 * double(n));
  const Report r = (*f)->report();
  // This backend gives no factor-entry or second count, and its analysis time is exactly 0, while
  // factorization time is measured.
  EXPECT_FALSE(r.factor_entries);
  EXPECT_FALSE(r.second_count);
  EXPECT_EQ(r.replaced_pivots, 0u);
  EXPECT_EQ(r.analysis_seconds, 0.0);
  EXPECT_GE(r.factorization_seconds, 0.0);
}

TEST(LibraryLu, RefusesWhatItCannotFactorize) {
  LibraryLu solver;
  const Columns a4 = random_matrix(4, 1), a5 = random_matrix(5, 1);
  auto sym = solver.analyse(*a4.matrix(Form::Symmetric));
  ASSERT_FALSE(sym);
  EXPECT_EQ(reason(sym.error()), "backend | eigen's sparse LU takes general matrices only");
  auto analysis = solver.analyse(*a4.matrix(Form::General));
  ASSERT_TRUE(analysis);
  // An analysis for 4 unknowns refuses a 5-unknown matrix at factorize time, before any factoring
  // happens.
  auto wrong = (*analysis)->factorize(*a5.matrix(Form::General));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(reason(wrong.error()), "backend | a matrix of 5 unknowns, analysed for 4");
  auto f = (*analysis)->factorize(*a4.matrix(Form::General));
  ASSERT_TRUE(f);
  // A 5-entry right-hand side for 4-unknown factors is refused with the same message in both
  // directions.
  const std::vector<Complex> b(5);
  for (bool transpose : {false, true}) {
    auto x = transpose ? (*f)->solve_transpose(b) : (*f)->solve(b);
    ASSERT_FALSE(x);
    EXPECT_EQ(reason(x.error()), "backend | a right-hand side of 5 for a matrix of 4 unknowns");
  }
}

TEST(LibraryLu, SingularMatrixIsAnErrorNotNanFactors) {
  // Rank one: [[1, 1], [1, 1]], and a structurally singular one.
  const std::vector<Triplet> rank_one{{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 1.0}};
  // Triplets are (row, column, value), so both entries sit in column 0 and column 1 is empty.
  const std::vector<Triplet> empty_column{{0, 0, 1.0}, {1, 0, 1.0}};
  for (const auto& t : {rank_one, empty_column}) {
    const Columns a = *Columns::from_triplets(2, t);
    // Analysis accepts both matrices; the singularity only shows up at factorize.
    auto analysis = LibraryLu().analyse(*a.matrix(Form::General));
    ASSERT_TRUE(analysis);
    auto f = (*analysis)->factorize(*a.matrix(Form::General));
    ASSERT_FALSE(f);
    // Only the prefix is pinned, since the quoted text after it comes from the library.
    EXPECT_TRUE(reason(f.error()).starts_with("backend | eigen's LU failed: \"")) << reason(f.error());
  }
}

}  // namespace
}  // namespace quarnelite::backend
