/*
 * Tests Quarnelite, the own multifrontal solver: its capabilities and its symmetric and general
 * factorizations. Together with the eigen library LU, it checks that transposed solves agree, that
 * right-hand-side lengths are checked, and that the empty matrix works. The Helmholtz case
 * attaches grid points and checks the relative residual in both forms.
 */
#include "backend/quarnelite.hpp"

#include <gtest/gtest.h>

#include <random>

#include "../support/error_reason.hpp"
#include "../support/sparse_matrices.hpp"
#include "backend/library_lu.hpp"
#include "backend/registry.hpp"

namespace quarnelite::backend {
namespace {

using testing::reason;
using testing::transposed;

// A diagonally dominant random matrix, symmetric when asked.
Columns random_matrix(std::size_t n, bool symmetric, unsigned seed) {
  return testing::random_matrix(n, 3, 1.0, symmetric, seed, 10.0);
}

TEST(Quarnelite, ReportsItsCapabilities) {
  const Capabilities c = Quarnelite().capabilities();
  EXPECT_EQ(c.name, "quarnelite");
  EXPECT_EQ(c.version, "0.5.3");
  EXPECT_EQ(c.licence, "BSD-3-Clause");
  // The own solver reports pool threading when no dense kernel is given.
  EXPECT_EQ(c.threading, Threading::pool());
  EXPECT_EQ(c.flags, (std::array<bool, 4>{true, true, true, true}));
}

TEST(Quarnelite, SymmetricFormDeclinesUnsymmetricMatrices) {
  const Columns a = random_matrix(50, false, 1);
  auto analysis = Quarnelite().analyse(*a.matrix(Form::Symmetric));
  ASSERT_TRUE(analysis);
  // Declining an unsymmetric matrix in symmetric form is not an error: the result succeeds but
  // holds no analysis.
  EXPECT_FALSE(*analysis);
}

TEST(Quarnelite, SymmetricFormFactorsAsLdlt) {
  const Columns a = random_matrix(80, true, 2);
  auto analysis = Quarnelite().analyse(*a.matrix(Form::Symmetric));
  ASSERT_TRUE(analysis && *analysis);
  EXPECT_EQ((*analysis)->form(), Form::Symmetric);
  auto f = (*analysis)->factorize(*a.matrix(Form::Symmetric));
  ASSERT_TRUE(f);
  const Report r = (*f)->report();
  ASSERT_TRUE(r.factor_entries);
  // An 80-unknown factor has more than 80 entries, i.e. more than one per unknown.
  EXPECT_GT(*r.factor_entries, 80u);
  EXPECT_EQ(r.replaced_pivots, 0u);
  EXPECT_FALSE(r.second_count);
  EXPECT_GE(r.analysis_seconds, 0.0);
}

// Both registered solvers: solve_transpose agrees with solve on the
// transposed matrix, and wrong lengths are refused in both directions.
TEST(DirectSolvers, TransposedSolvesAgreeAndLengthsAreChecked) {
  const Columns a = random_matrix(120, false, 3), at = transposed(a);
  std::vector<Complex> b(a.n());
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = Complex(std::sin(double(i)), 1.0);
  for (const char* name : {"quarnelite", "eigen"}) {
    auto solver = direct(*Choice::parse(name));
    ASSERT_TRUE(solver) << name;
    // A and Aᵀ are analysed and factorized separately; the dereferences rely on both analyses
    // succeeding for general form.
    auto fa = (*(*solver)->analyse(*a.matrix(Form::General)))->factorize(*a.matrix(Form::General));
    auto ft = (*(*solver)->analyse(*at.matrix(Form::General)))->factorize(*at.matrix(Form::General));
    ASSERT_TRUE(fa && ft) << name;
    auto x = (*fa)->solve_transpose(b);
    auto y = (*ft)->solve(b);
    ASSERT_TRUE(x && y);
    // solve_transpose on A's factors must match solve on Aᵀ's factors to 1e-12 in absolute terms.
    for (std::size_t i = 0; i < b.size(); ++i) EXPECT_LT(std::abs((*x)[i] - (*y)[i]), 1e-12) << name;
    const std::vector<Complex> longer(a.n() + 1);
    for (bool transpose : {false, true}) {
      auto bad = transpose ? (*fa)->solve_transpose(longer) : (*fa)->solve(longer);
      ASSERT_FALSE(bad);
      // 120 unknowns plus one gives 121, and both solvers word the refusal identically.
      EXPECT_EQ(reason(bad.error()), "backend | a right-hand side of 121 for a matrix of 120 unknowns") << name;
    }
  }
}

TEST(DirectSolvers, EmptyMatrixFactorsAndSolves) {
  // With zero unknowns and no triplets, both solvers analyse, factorize and solve, returning an
  // empty x.
  const Columns empty = *Columns::from_triplets(0, {});
  for (const char* name : {"quarnelite", "eigen"}) {
    auto solver = direct(*Choice::parse(name));
    ASSERT_TRUE(solver);
    auto analysis = (*solver)->analyse(*empty.matrix(Form::General));
    ASSERT_TRUE(analysis && *analysis) << name;
    auto f = (*analysis)->factorize(*empty.matrix(Form::General));
    ASSERT_TRUE(f) << name;
    auto x = (*f)->solve({});
    ASSERT_TRUE(x);
    EXPECT_TRUE(x->empty());
  }
}

TEST(Quarnelite, FactorizationOutlivesItsAnalysisAndChecksSize) {
  const Columns a = random_matrix(40, false, 4), b5 = random_matrix(41, false, 4);
  std::unique_ptr<Factorization> f;
  {
    auto analysis = Quarnelite().analyse(*a.matrix(Form::General));
    ASSERT_TRUE(analysis && *analysis);
    auto wrong = (*analysis)->factorize(*b5.matrix(Form::General));
    ASSERT_FALSE(wrong);
    // This size refusal comes from the multifrontal LU layer, so its prefix and wording differ
    // from the backend's own size messages.
    EXPECT_EQ(reason(wrong.error()), "the multifrontal LU | the matrix: 41 × 41, analysed 40 × 40");
    // The factorization is moved out before the analysis is destroyed at the end of this block.
    f = std::move(*(*analysis)->factorize(*a.matrix(Form::General)));
  }
  // It still solves after its analysis is gone.
  EXPECT_TRUE(f->solve(std::vector<Complex>(40, 1.0)));
}

TEST(Quarnelite, HelmholtzWithPointsSolvesInBothForms) {
  auto h = testing::helmholtz2d(50);
  std::vector<Complex> b(h.columns.n(), Complex(1.0, -0.5));
  for (Form form : {Form::General, Form::Symmetric}) {
    const Matrix m = *(*h.columns.matrix(form)).with_points(h.points);
    auto analysis = Quarnelite().analyse(m);
    ASSERT_TRUE(analysis && *analysis);
    EXPECT_EQ((*analysis)->form(), form);
    auto f = (*analysis)->factorize(m);
    ASSERT_TRUE(f);
    auto x = (*f)->solve(b);
    ASSERT_TRUE(x);
    // Residual against the matrix.
    std::vector<Complex> ax(b.size());
    const Columns& a = h.columns;
    for (std::size_t j = 0; j < a.n(); ++j) {
      // A x is formed straight from column storage: each stored entry of column j adds value *
      // x[j] to its row.
      for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) ax[a.rows()[p]] += a.values()[p] * (*x)[j];
    }
    double r = 0, bn = 0;
    for (std::size_t i = 0; i < b.size(); ++i) r = std::max(r, std::abs(ax[i] - b[i])), bn = std::max(bn, std::abs(b[i]));
    // The relative residual in the max norm, |Ax - b|∞ / |b|∞, must be below 1e-9.
    EXPECT_LT(r / bn, 1e-9);
  }
}

}  // namespace
}  // namespace quarnelite::backend
