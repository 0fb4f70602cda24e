/*
 * Tests the multifrontal sparse LU by building matrices, analysing them with Analysis::make or
 * Analysis::make_symmetric, factorising with Multifrontal::with_kernels against that analysis, and
 * checking the solves. The calls always come in that order: analysis, then factorisation of a
 * matrix that fits the analysed structure, then solves on the factorisation. Accuracy is measured
 * by the normwise backward error below. Determinism tests repeat the factorisation under
 * pool::with_threads at several thread counts, or under testing::IsaLimit at each instruction-set
 * level, and compare pivots, lower and upper factors and solutions byte for byte with memcmp.
 * Further tests cover analysis refusals, declined symmetric analyses, scaling, front coverage,
 * replaced pivots and the zero-tolerance refusal.
 */
#include "sparse/multifrontal/multifrontal.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <random>

#include "../support/error_reason.hpp"
#include "../support/isa_levels.hpp"
#include "../support/sparse_matrices.hpp"
#include "pool/pool.hpp"

namespace quarnelite::sparse::multifrontal {
namespace {

using backend::Columns;
using backend::Triplet;
using C = std::complex<double>;

using testing::multiply;
using testing::random_matrix;
using testing::reason;

// Builds a square Csc from the Columns' starts, rows and values, passing n() as both dimensions.
Csc csc(const Columns& a) { return Csc{a.n(), a.n(), a.starts(), a.rows(), a.values()}; }

// Normwise backward error |b - A x|_inf / (|A|_inf |x|_inf + |b|_inf).
double backward_error(const Columns& a, std::span<const C> x, std::span<const C> b, bool transpose = false) {
  // ax is A x, or A^T x when transpose is set, so the residual below matches the system that was
  // solved.
  const std::vector<C> ax = multiply(a, x, transpose);
  std::vector<double> row_sums(a.n(), 0.0);
  for (std::size_t j = 0; j < a.n(); ++j) {
    // In the plain case each entry adds to its own row's sum. The rows of A^T are the columns of
    // A, so for the transpose the entry adds to column j instead. The largest sum is then the
    // infinity norm of whichever matrix was solved.
    for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) row_sums[transpose ? j : a.rows()[p]] += std::abs(a.values()[p]);
  }
  double r = 0, an = 0, xn = 0, bn = 0;
  for (std::size_t i = 0; i < a.n(); ++i) {
    r = std::max(r, std::abs(b[i] - ax[i]));
    an = std::max(an, row_sums[i]);
    xn = std::max(xn, std::abs(x[i]));
    bn = std::max(bn, std::abs(b[i]));
  }
  // An exact solution gives r = 0 and an error of 0. If b is zero and either the matrix or x is
  // zero, the residual and the denominator are both 0, so the result is NaN and any EXPECT_LE on
  // it fails.
  return r / (an * xn + bn);
}

bool same_bits(std::span<const C> x, std::span<const C> y) {
  // Compares object bytes rather than values, so 0.0 and -0.0 differ while identical NaNs match.
  // Sizes are checked first, and empty spans count as equal without calling memcmp on their data
  // pointers.
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(C)) == 0);
}

// Whether two factorisations hold the same pivots and the same bits.
bool same_factors(const Multifrontal& x, const Multifrontal& y) {
  // The number of factor blocks and the replaced-pivot count must agree before the blocks are
  // compared one by one.
  if (x.factors.size() != y.factors.size() || x.replaced_pivots != y.replaced_pivots) return false;
  for (std::size_t s = 0; s < x.factors.size(); ++s) {
    const Factors &a = x.factors[s], &b = y.factors[s];
    if (a.pivots != b.pivots || !same_bits(a.lower, b.lower) || !same_bits(a.upper, b.upper)) return false;
  }
  return true;
}

// A fixed seed makes each call with the same n and seed return the same vector. Both parts of
// every entry are drawn from [-1, 1).
std::vector<C> random_vector(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<C> b(n);
  for (auto& x : b) x = C(u(rng), u(rng));
  return b;
}

struct SolveCase {
  const char* name;
  Columns a;
  std::vector<backend::Point> points;  // empty: AMD
  // Selects make_symmetric over make, and the test checks that the analysis reports the same flag.
  bool symmetric;
};

std::vector<SolveCase> solve_cases() {
  std::vector<SolveCase> cases;
  cases.push_back({"random general", random_matrix(300, 4, 0.1, false, 1), {}, false});
  cases.push_back({"random general, weak diagonal", random_matrix(500, 3, 1e-6, false, 2), {}, false});
  cases.push_back({"random symmetric as general", random_matrix(300, 4, 1.0, true, 3), {}, false});
  cases.push_back({"random symmetric, dominant", random_matrix(400, 3, 20.0, true, 4), {}, true});
  auto h = testing::helmholtz2d(60);
  cases.push_back({"helmholtz 60^2 general, dissection", h.columns, h.points, false});
  cases.push_back({"helmholtz 60^2 symmetric, dissection", h.columns, h.points, true});
  cases.push_back({"helmholtz 60^2 general, AMD", h.columns, {}, false});
  // h.columns is moved here, so this case must come after the three cases above that copy it.
  cases.push_back({"helmholtz 60^2 symmetric, AMD", std::move(h.columns), {}, true});
  return cases;
}

TEST(Multifrontal, SolvesToRoundOffPlainAndTransposed) {
  for (const SolveCase& c : solve_cases()) {
    Points points;
    // When a case has no points, Points stays default-constructed, which the SolveCase field
    // comment ties to AMD.
    if (!c.points.empty()) points = std::span<const backend::Point>(c.points);
    auto analysis = c.symmetric ? Analysis::make_symmetric(csc(c.a), points) : Analysis::make(csc(c.a), points);
    // The outer result carries an error, which is printed through reason(). The inner value is
    // empty when the analysis declines the matrix without an error.
    ASSERT_TRUE(analysis) << c.name << ": " << reason(analysis.error());
    ASSERT_TRUE(*analysis) << c.name << " declined";
    EXPECT_EQ((*analysis)->symmetric, c.symmetric);
    auto f = Multifrontal::with_kernels(*analysis, csc(c.a));
    ASSERT_TRUE(f) << c.name;
    const std::vector<C> b = random_vector(c.a.n(), 9);
    EXPECT_LE(backward_error(c.a, f->solve(b), b), 1e-12) << c.name;
    // With transpose set, backward_error measures the residual of A^T x = b.
    EXPECT_LE(backward_error(c.a, f->solve_transpose(b), b, true), 1e-12) << c.name;
  }
}

TEST(Multifrontal, FactorsAndSolutionsDoNotDependOnTheThreadCount) {
  auto h = testing::helmholtz2d(200);
  const std::vector<C> b = random_vector(h.columns.n(), 4);
  for (bool symmetric : {false, true}) {
    auto analysis = symmetric ? Analysis::make_symmetric(csc(h.columns), std::span<const backend::Point>(h.points))
                              : Analysis::make(csc(h.columns), std::span<const backend::Point>(h.points));
    ASSERT_TRUE(analysis && *analysis);
    std::vector<std::vector<C>> solutions;
    std::vector<Multifrontal> factors;
    for (std::size_t threads : {1u, 2u, 8u}) {
      // An ASSERT inside the lambda returns only from the lambda. A failed factorisation therefore
      // shows up through the factors.size() check after the loop.
      pool::with_threads(threads, [&] {
        auto f = Multifrontal::with_kernels(*analysis, csc(h.columns));
        ASSERT_TRUE(f);
        solutions.push_back(f->solve(b));
        // The factorisation is moved into the vector only after it has solved, so the bitwise
        // comparisons below see the same object that produced the solution.
        factors.push_back(std::move(*f));
      });
    }
    ASSERT_EQ(factors.size(), 3u);
    // Only the one-thread solution is checked for accuracy. The others must match it bit for bit.
    EXPECT_LE(backward_error(h.columns, solutions[0], b), 1e-12);
    for (std::size_t t = 1; t < 3; ++t) {
      EXPECT_TRUE(same_bits(solutions[t], solutions[0])) << symmetric << t;
      for (std::size_t s = 0; s < factors[0].factors.size(); ++s) {
        const auto& x = factors[0].factors[s];
        const auto& y = factors[t].factors[s];
        ASSERT_EQ(x.pivots, y.pivots);
        ASSERT_TRUE(same_bits(x.lower, y.lower)) << s;
        ASSERT_TRUE(same_bits(x.upper, y.upper)) << s;
      }
    }
  }
}

// A random matrix fills in to dense fronts of several hundred columns at the
// top, whose blocks are cut into tiles and assembled in column chunks, with
// row pivoting inside them.
TEST(Multifrontal, LargePivotingFrontsGiveTheSameBitsOnAnyThreadCount) {
  const Columns a = random_matrix(1500, 3, 0.3, false, 11);
  auto analysis = Analysis::make(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  std::size_t widest = 0;
  // A front's order is its pivot columns plus the rows below them. The widest front has to exceed
  // 300 to reach the tiled code the test comment describes.
  for (const Front& f : (*analysis)->fronts) widest = std::max(widest, f.size() + f.rows.size());
  EXPECT_GT(widest, 300u);
  const std::vector<C> b = random_vector(a.n(), 5);
  std::vector<Multifrontal> factors;
  std::vector<std::vector<C>> solutions;
  for (std::size_t threads : {1u, 2u, 3u, 8u}) {
    pool::with_threads(threads, [&] {
      auto f = Multifrontal::with_kernels(*analysis, csc(a));
      ASSERT_TRUE(f);
      solutions.push_back(f->solve(b));
      factors.push_back(std::move(*f));
    });
  }
  ASSERT_EQ(factors.size(), 4u);
  EXPECT_LE(backward_error(a, solutions[0], b), 1e-12);
  std::size_t pivoted = 0;
  for (const Factors& x : factors[0].factors) {
    // A pivot entry that differs from its own index marks a row exchange, and the bool adds 0 or
    // 1.
    for (std::size_t i = 0; i < x.pivots.size(); ++i) pivoted += x.pivots[i] != i;
  }
  // At least one row exchange must happen, so the pivoting path is really exercised by the bitwise
  // comparisons.
  EXPECT_GT(pivoted, 0u);
  for (std::size_t t = 1; t < 4; ++t) {
    EXPECT_TRUE(same_bits(solutions[t], solutions[0])) << t;
    for (std::size_t s = 0; s < factors[0].factors.size(); ++s) {
      const auto& x = factors[0].factors[s];
      const auto& y = factors[t].factors[s];
      ASSERT_EQ(x.pivots, y.pivots);
      ASSERT_TRUE(same_bits(x.lower, y.lower)) << s;
      ASSERT_TRUE(same_bits(x.upper, y.upper)) << s;
    }
  }
}

// Random fill-in makes top fronts of several hundred pivots, general ones
// with row pivoting and symmetric ones; odd sizes leave vector remainders
// everywhere.
struct LargeFronts {
  const char* name;
  Columns a;
  bool symmetric;
};

std::vector<LargeFronts> large_fronts() {
  std::vector<LargeFronts> cases;
  cases.push_back({"general", random_matrix(1499, 3, 0.3, false, 12), false});
  cases.push_back({"symmetric", random_matrix(1301, 3, 20.0, true, 13), true});
  return cases;
}

// The dense front kernels have a variant per instruction-set level
// (src/isa/isa.hpp). Large fronts factorised and solved at every level the
// processor runs, on one thread and on three (parallel kernels), give the
// bits of x86-64-v2 on one thread.
TEST(Multifrontal, EveryIsaLevelAndThreadCountGivesTheSameBits) {
  for (const LargeFronts& c : large_fronts()) {
    auto analysis = c.symmetric ? Analysis::make_symmetric(csc(c.a), {}) : Analysis::make(csc(c.a), {});
    ASSERT_TRUE(analysis && *analysis) << c.name;
    ASSERT_EQ((*analysis)->symmetric, c.symmetric);
    const std::vector<C> b = random_vector(c.a.n(), 7);
    // Holds the factorisation from the first level and thread count run. Every later run is
    // compared against it and its solution.
    std::optional<Multifrontal> first;
    std::vector<C> first_solution;
    for (isa::Level level : testing::isa_levels()) {
      // The limit is held for both thread counts of this level and released when the loop body
      // ends.
      const testing::IsaLimit limit(level);
      for (std::size_t threads : {1u, 3u}) {
        pool::with_threads(threads, [&] {
          auto f = Multifrontal::with_kernels(*analysis, csc(c.a));
          ASSERT_TRUE(f) << c.name;
          std::vector<C> x = f->solve(b);
          if (!first) {
            first = std::move(*f);
            first_solution = std::move(x);
            // Leaves only the lambda, so the reference run skips comparing with itself.
            return;
          }
          EXPECT_TRUE(same_factors(*f, *first)) << c.name << ", " << isa::name(level) << ", " << threads << " threads";
          EXPECT_TRUE(same_bits(x, first_solution)) << c.name << ", " << isa::name(level) << ", " << threads << " threads";
        });
      }
    }
    // Accuracy is checked once, on the reference solution, since every other run must match it bit
    // for bit.
    EXPECT_LE(backward_error(c.a, first_solution, b), 1e-12) << c.name;
  }
}

// Random fill-in makes top fronts of several hundred pivots: their solves cut
// triangles into blocks and rows into chunks on the pool, and odd sizes leave
// vector remainders everywhere. Every solve, one right-hand side or a block of
// three, gives the bits of one thread on 2, 3 and 8, and a block's columns
// the bits of their own solves.
TEST(Multifrontal, EverySolveGivesTheSameBitsOnAnyThreadCountAndInABlock) {
  for (const LargeFronts& c : large_fronts()) {
    auto analysis = c.symmetric ? Analysis::make_symmetric(csc(c.a), {}) : Analysis::make(csc(c.a), {});
    ASSERT_TRUE(analysis && *analysis) << c.name;
    ASSERT_EQ((*analysis)->symmetric, c.symmetric);
    bool split = false;
    for (const Front& f : (*analysis)->fronts)
      split = split || (f.size() > 128 && double(f.size()) * double(f.size() + f.rows.size()) > 1e5);
    EXPECT_TRUE(split) << c.name << ": no front large enough to cut";
    const std::size_t n = c.a.n(), count = 3;
    // Three right-hand sides are stored one after another, n entries each. first is the first of
    // them.
    const std::vector<C> b = random_vector(n * count, 21);
    const std::span<const C> first(b.data(), n);
    // Per thread count: plain and transposed solves of b's first column, then
    // of all three columns at once.
    std::vector<std::array<std::vector<C>, 4>> runs;
    for (std::size_t threads : {1u, 2u, 3u, 8u}) {
      pool::with_threads(threads, [&] {
        auto f = Multifrontal::with_kernels(*analysis, csc(c.a));
        ASSERT_TRUE(f);
        // Both block results are copied into vectors so each run keeps its own data. Array slots 0
        // to 3 hold the plain single solve, the transposed single solve, the plain block solve and
        // the transposed block solve.
        const auto many = f->solve_many(b, count), transposed_many = f->solve_transpose_many(b, count);
        runs.push_back({f->solve(first), f->solve_transpose(first), std::vector<C>(many.begin(), many.end()),
                        std::vector<C>(transposed_many.begin(), transposed_many.end())});
      });
    }
    ASSERT_EQ(runs.size(), 4u);
    const auto& one = runs[0];
    EXPECT_LE(backward_error(c.a, one[0], first), 1e-12) << c.name;
    EXPECT_LE(backward_error(c.a, one[1], first, true), 1e-12) << c.name;
    for (std::size_t t = 1; t < runs.size(); ++t) {
      for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(same_bits(runs[t][k], one[k])) << c.name << " run " << t << " solve " << k;
    }
    // Since every thread count already matches one thread, comparing each block column with a
    // separate one-thread single solve ties all four runs to the single solves.
    pool::with_threads(1, [&] {
      auto f = Multifrontal::with_kernels(*analysis, csc(c.a));
      ASSERT_TRUE(f);
      for (std::size_t col = 0; col < count; ++col) {
        const std::span<const C> bc(b.data() + col * n, n);
        // Column col of the block result starts at offset col * n, the same layout as b.
        EXPECT_TRUE(same_bits(std::span<const C>(one[2]).subspan(col * n, n), f->solve(bc))) << c.name << " " << col;
        EXPECT_TRUE(same_bits(std::span<const C>(one[3]).subspan(col * n, n), f->solve_transpose(bc)))
            << c.name << " " << col;
      }
    });
  }
}

TEST(Multifrontal, ForestOfRootsGivesTheSameFactorsOnAnyThreadCount) {
  // Twelve independent random blocks of 60 unknowns: twelve roots or more.
  std::vector<Triplet> t;
  for (std::size_t block = 0; block < 12; ++block) {
    const Columns a = random_matrix(60, 3, 0.5, false, unsigned(20 + block));
    for (std::size_t j = 0; j < a.n(); ++j) {
      // Offsetting both the row and the column by 60 * block places each random block on the
      // diagonal with no coupling between blocks, 12 × 60 = 720 unknowns in all.
      for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) t.push_back({60 * block + a.rows()[p], 60 * block + j, a.values()[p]});
    }
  }
  const Columns a = *Columns::from_triplets(720, t);
  auto analysis = Analysis::make(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  EXPECT_GE((*analysis)->roots.size(), 12u);
  const std::vector<C> b = random_vector(a.n(), 6);
  std::vector<Multifrontal> factors;
  std::vector<std::vector<C>> solutions;
  for (std::size_t threads : {1u, 8u}) {
    pool::with_threads(threads, [&] {
      // Each factorisation is solved in place from the vector's back, so the solution comes from
      // the stored object.
      factors.push_back(*Multifrontal::with_kernels(*analysis, csc(a)));
      solutions.push_back(factors.back().solve(b));
    });
  }
  EXPECT_EQ(factors[0].replaced_pivots, factors[1].replaced_pivots);
  for (std::size_t s = 0; s < factors[0].factors.size(); ++s) {
    // operator== on the vectors compares values, unlike the bitwise checks in the other tests.
    EXPECT_EQ(factors[0].factors[s].lower, factors[1].factors[s].lower);
  }
  EXPECT_LE(backward_error(a, solutions[0], b), 1e-12);
  EXPECT_TRUE(same_bits(solutions[0], solutions[1]));
}

TEST(Analysis, RefusesNonSquareMatrices) {
  // Five zero starts describe four empty columns.
  const std::vector<std::size_t> starts{0, 0, 0, 0, 0}, rows;
  const std::vector<C> values;
  // The first two fields are printed first and second in the expected messages, here 3 × 4.
  const Csc a{3, 4, starts, rows, values};
  auto general = Analysis::make(a, {});
  auto symmetric = Analysis::make_symmetric(a, {});
  ASSERT_FALSE(general);
  ASSERT_FALSE(symmetric);
  EXPECT_EQ(reason(general.error()), "the multifrontal LU | the matrix: 3 × 4, not square");
  EXPECT_EQ(reason(symmetric.error()), "the multifrontal LU | the matrix: 3 × 4, not square");
}

TEST(Analysis, SymmetricAnalysisDeclinesWhatIsNotExactlySymmetric) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    // Each case is square and 2 × 2 but fails exact plain symmetry or needs rows exchanged: a
    // Hermitian pair 1+2i and 1-2i, an entry without its mirror, a NaN diagonal, and a zero
    // diagonal that only a row swap can fill.
    std::vector<Triplet> t;
  } cases[] = {
      {"conjugate pair", {{0, 0, 3.0}, {1, 1, 3.0}, {0, 1, C(1, 2)}, {1, 0, C(1, -2)}}},
      {"missing mirror", {{0, 0, 3.0}, {1, 1, 3.0}, {0, 1, 1.0}}},
      {"NaN on the diagonal", {{0, 0, nan}, {1, 1, 3.0}, {0, 1, 1.0}, {1, 0, 1.0}}},
      {"matching exchanges rows", {{0, 1, 1.0}, {1, 0, 1.0}}},
  };
  for (const auto& c : cases) {
    const Columns a = *Columns::from_triplets(2, c.t);
    auto s = Analysis::make_symmetric(csc(a), {});
    ASSERT_TRUE(s) << c.name;
    // A decline is an empty value without an error, unlike the non-square refusal.
    EXPECT_FALSE(*s) << c.name;
  }
  // The general analysis accepts the row-swap case that the symmetric one declined.
  const Columns swap = *Columns::from_triplets(2, cases[3].t);
  auto general = Analysis::make(csc(swap), {});
  ASSERT_TRUE(general && *general);
  auto f = Multifrontal::with_kernels(*general, csc(swap));
  ASSERT_TRUE(f);
  const std::vector<C> b{C(1, 0), C(0, 2)};
  // A = [[0, 1], [1, 0]], so A x = (x1, x0) = (1, 2i) gives x = (2i, 1). The permutation solve is
  // exact, so == is used.
  EXPECT_EQ(f->solve(b), (std::vector<C>{C(0, 2), C(1, 0)}));
}

TEST(Analysis, SymmetricScalingIsThePowerOfTwoOfTheGeometricMean) {
  // Column maxima 1/8 and 1/2 on a diagonal: c = 8 and 2, r = 1. r c = 8 gives
  // log2 sqrt 8 = 1.5, rounded to 2: s = 4; r c = 2 gives 0.5, rounded away
  // from zero to 1: s = 2.
  const Columns a = *Columns::from_triplets(2, std::vector<Triplet>{{0, 0, 0.125}, {1, 1, 0.5}});
  auto s = Analysis::make_symmetric(csc(a), {});
  ASSERT_TRUE(s && *s);
  EXPECT_EQ((*s)->matching.row_scaling, (std::vector<double>{4.0, 2.0}));
  // A symmetric analysis scales rows and columns by the same factors, which keeps the scaled
  // matrix symmetric.
  EXPECT_EQ((*s)->matching.row_scaling, (*s)->matching.column_scaling);
}

TEST(Analysis, FrontsCoverTheColumnsAndCountTheirEntries) {
  // Two independent dense 3 x 3 blocks.
  std::vector<Triplet> t;
  for (std::size_t block = 0; block < 2; ++block) {
    for (std::size_t i = 0; i < 3; ++i) {
      // Diagonal entries have real part 5, off-diagonal ones real part 1, with imaginary part
      // equal to the row index. Both blocks have the same values.
      for (std::size_t j = 0; j < 3; ++j) t.push_back({3 * block + i, 3 * block + j, C(i == j ? 5.0 : 1.0, double(i))});
    }
  }
  const Columns a = *Columns::from_triplets(6, t);
  auto general = Analysis::make(csc(a), {});
  ASSERT_TRUE(general && *general);
  const Analysis& g = **general;
  EXPECT_GE(g.roots.size(), 2u);
  std::size_t next = 0;
  for (const Front& f : g.fronts) {
    // Each front must begin where the previous one ended and be non-empty. Ending at 6 then means
    // the fronts split the columns in order with no gap or overlap.
    EXPECT_EQ(f.begin, next);
    EXPECT_GT(f.end, f.begin);
    next = f.end;
  }
  EXPECT_EQ(next, 6u);
  EXPECT_EQ(g.factor_entries, 18u);  // two fronts of 3 columns, no rows: 9 each
  // The first nine triplets are block 0's, since block 0 was pushed first.
  const Columns dense3 = *Columns::from_triplets(3, std::vector<Triplet>(t.begin(), t.begin() + 9));
  std::vector<Triplet> sym;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) sym.push_back({i, j, C(i == j ? 5.0 : 1.0, 0.0)});
  }
  auto s = Analysis::make_symmetric(csc(*Columns::from_triplets(3, sym)), {});
  ASSERT_TRUE(s && *s);
  // A dense symmetric 3 × 3 stores one triangle with its diagonal, 3 · 4 / 2 = 6 entries, against
  // 9 for the general analysis of the same size below.
  EXPECT_EQ((*s)->factor_entries, 6u);
  auto g3 = Analysis::make(csc(dense3), {});
  ASSERT_TRUE(g3 && *g3);
  EXPECT_EQ((*g3)->factor_entries, 9u);
}

TEST(Multifrontal, SizeMustMatchTheAnalysis) {
  const Columns a = random_matrix(5, 2, 5.0, false, 3);
  auto analysis = Analysis::make(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  // Seven zero starts describe six empty columns, so the matrix is 5 × 6 against an analysed 5 ×
  // 5.
  const std::vector<std::size_t> starts{0, 0, 0, 0, 0, 0, 0}, rows;
  const std::vector<C> values;
  auto f = Multifrontal::with_kernels(*analysis, Csc{5, 6, starts, rows, values});
  ASSERT_FALSE(f);
  EXPECT_EQ(reason(f.error()), "the multifrontal LU | the matrix: 5 × 6, analysed 5 × 5");
}

TEST(Multifrontal, SubsetOfTheAnalysedStructureFactorizes) {
  const Columns a = random_matrix(200, 4, 10.0, false, 5);
  auto analysis = Analysis::make(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  // Drop every off-diagonal entry of even columns.
  std::vector<Triplet> t;
  for (std::size_t j = 0; j < a.n(); ++j) {
    for (std::size_t p = a.starts()[j]; p < a.starts()[j + 1]; ++p) {
      // Odd columns keep all their entries and even columns keep only their diagonal. Every kept
      // entry lies inside the analysed pattern.
      if (j % 2 == 1 || a.rows()[p] == j) t.push_back({a.rows()[p], j, a.values()[p]});
    }
  }
  const Columns sub = *Columns::from_triplets(a.n(), t);
  auto f = Multifrontal::with_kernels(*analysis, csc(sub));
  ASSERT_TRUE(f);
  const std::vector<C> b = random_vector(a.n(), 2);
  EXPECT_LE(backward_error(sub, f->solve(b), b), 1e-12);
}

TEST(Multifrontal, TransposeIsPlainNotConjugate) {
  // A = [[1, i], [0, 1]]. A^T x = (1, 0) gives x0 = 1 and i·x0 + x1 = 0, so x1 = -i. The conjugate
  // transpose would give +i instead.
  const Columns a = *Columns::from_triplets(2, std::vector<Triplet>{{0, 0, 1.0}, {0, 1, C(0, 1)}, {1, 1, 1.0}});
  auto analysis = Analysis::make(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  auto f = Multifrontal::with_kernels(*analysis, csc(a));
  ASSERT_TRUE(f);
  const std::vector<C> b{1.0, 0.0};
  const std::vector<C> x = f->solve_transpose(b);
  EXPECT_EQ(x[0], C(1, 0));
  EXPECT_EQ(x[1], C(0, -1));
  const std::vector<C> zeros(2);
  // A zero right-hand side must give an exactly zero solution.
  EXPECT_EQ(f->solve(zeros), zeros);
}

TEST(Multifrontal, SymmetricSolvesIgnoreTheDirection) {
  const Columns a = random_matrix(150, 3, 20.0, true, 6);
  auto analysis = Analysis::make_symmetric(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  auto f = Multifrontal::with_kernels(*analysis, csc(a));
  ASSERT_TRUE(f);
  const std::vector<C> b = random_vector(a.n(), 3);
  // Plain == on the vectors: for a symmetric factorisation the transposed solve must return equal
  // values.
  EXPECT_EQ(f->solve(b), f->solve_transpose(b));
}

TEST(Multifrontal, SingularMatrixReplacesPivotsAndStillSolves) {
  // Rank one [[1, 1], [1, 1]]: one pivot is replaced.
  const Columns a = *Columns::from_triplets(2, std::vector<Triplet>{{0, 0, 1.0}, {0, 1, 1.0}, {1, 0, 1.0}, {1, 1, 1.0}});
  auto analysis = Analysis::make(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  auto f = Multifrontal::with_kernels(*analysis, csc(a));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->replaced_pivots, 1u);
  // The replaced pivot must keep the solve free of infinities and NaN, even though the system has
  // no solution.
  for (C v : f->solve(std::vector<C>{1.0, 1.0})) EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
}

TEST(Multifrontal, MatrixWithoutAPivotToleranceIsRefused) {
  // Analysed with ones, factorised with zeros: every column norm is 0, so is
  // the tolerance, and no zero pivot could be replaced.
  std::vector<Triplet> ones, zeros;
  for (std::size_t i = 0; i < 3; ++i) {
    ones.push_back({i, i, 1.0});
    zeros.push_back({i, i, 0.0});
  }
  // The same off-diagonal position is added to both matrices, so the zero matrix has exactly the
  // analysed pattern.
  ones.push_back({2, 0, 1.0});
  zeros.push_back({2, 0, 0.0});
  const Columns a = *Columns::from_triplets(3, ones), z = *Columns::from_triplets(3, zeros);
  auto analysis = Analysis::make(csc(a), {});
  ASSERT_TRUE(analysis && *analysis);
  auto f = Multifrontal::with_kernels(*analysis, csc(z));
  ASSERT_FALSE(f);
  EXPECT_EQ(reason(f.error()),
            "the multifrontal LU | the matrix: its largest scaled column norm is 0, which sets no pivot tolerance");
}

}  // namespace
}  // namespace quarnelite::sparse::multifrontal
