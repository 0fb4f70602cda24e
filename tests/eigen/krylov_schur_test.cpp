#include "eigen/krylov_schur.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::eigen {
namespace {

// Toeplitz tridiagonal (sub, diag, super): eigenvalues
// diag + 2 sqrt(sub super) cos(j pi / (n + 1)), j = 1..n.
struct Tridiagonal {
  std::size_t n;
  Complex sub, diag, super;
  std::vector<Triplet> triplets() const {
    std::vector<Triplet> t;
    for (std::size_t i = 0; i < n; ++i) {
      t.push_back({i, i, diag});
      if (i > 0) t.push_back({i, i - 1, sub});
      if (i + 1 < n) t.push_back({i, i + 1, super});
    }
    return t;
  }
  std::vector<Complex> spectrum() const {
    std::vector<Complex> s;
    const Complex root = std::sqrt(sub * super);
    for (std::size_t j = 1; j <= n; ++j)
      s.push_back(diag + 2.0 * root * std::cos(static_cast<double>(j) * std::numbers::pi / static_cast<double>(n + 1)));
    return s;
  }
};

std::vector<Complex> nearest_of(std::vector<Complex> s, Complex sigma, std::size_t k) {
  std::stable_sort(s.begin(), s.end(), [&](Complex a, Complex b) { return std::abs(a - sigma) < std::abs(b - sigma); });
  s.resize(std::min(k, s.size()));
  return s;
}

double residual(std::size_t n, const std::vector<Triplet>& t, const Pair& p) {
  std::vector<Complex> r(n);
  for (const auto& e : t) r[e.row] += e.value * p.vector[e.column];
  double s = 0;
  for (std::size_t i = 0; i < n; ++i) s += std::norm(r[i] - p.value * p.vector[i]);
  return std::sqrt(s);
}

const auto never = [] { return false; };

TEST(KrylovSchur, NearestEigenvaluesOfKnownSpectra) {
  struct Case {
    const char* name;
    Tridiagonal a;
    Complex sigma;
    std::size_t k;
  };
  const Case cases[] = {
      {"hermitian laplacian", {3000, -1.0, 2.0, -1.0}, 0.5, 6},
      {"complex symmetric (normal)", {3000, {1.0, 0.2}, {1.0, 0.5}, {1.0, 0.2}}, {1.2, 0.541}, 6},
      // eigenvector condition about (1/0.95)^150: still accurate to 1e-10
      {"non-normal", {300, 0.95, {0.5, -0.5}, 1.0}, {0.3, -0.4}, 6},
      {"interior shift, k = 10", {4000, -1.0, 2.0, -1.0}, 2.0, 10},
      {"all of a small matrix", {5, {0.0, 1.0}, 3.0, 1.0}, 0.0, 8},
      {"one unknown", {1, 0.0, {2.5, -1.0}, 0.0}, 0.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = c.a.triplets();
    auto pairs = nearest(c.a.n, t, c.k, c.sigma, 1e-10);
    ASSERT_TRUE(pairs.has_value()) << pairs.error().message();
    const auto expected = nearest_of(c.a.spectrum(), c.sigma, c.k);
    ASSERT_EQ(pairs->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const Pair& p = (*pairs)[i];
      // Nearest first; eigenvalues equally far from sigma may come in either order.
      EXPECT_NEAR(std::abs(p.value - c.sigma), std::abs(expected[i] - c.sigma), 1e-10) << i;
      const bool known = std::ranges::any_of(expected, [&](Complex e) {
        return std::abs(p.value - e) <= 1e-10 * std::max(1.0, std::abs(e));
      });
      EXPECT_TRUE(known) << p.value;
      double norm2 = 0;
      for (auto v : p.vector) norm2 += std::norm(v);
      EXPECT_NEAR(norm2, 1.0, 1e-13);
      EXPECT_LE(residual(c.a.n, t, p), 1e-10 * std::max(1.0, std::abs(p.value)));
    }
  }
}

TEST(KrylovSchur, RecordAndSubspaceSizes) {
  struct {
    std::size_t n = 200;
  } a;
  std::vector<Triplet> t;  // diag(1, 2, ..., 200): well separated near 0.1
  for (std::size_t i = 0; i < a.n; ++i) t.push_back({i, i, i + 1.0});
  struct Case {
    std::size_t k;
    std::optional<std::size_t> subspace;
    std::size_t basis;  // m + 1
  };
  for (const Case& c : {Case{6, std::nullopt, 41}, Case{3, 5, 6}, Case{2, 9000, 201}, Case{3, 1, 5},
                        Case{30, std::nullopt, 81}}) {
    SCOPED_TRACE(c.k);
    auto out = krylov_schur(a.n, t, c.k, c.subspace, 0.1, 1e-9, never);
    ASSERT_TRUE(out.has_value() && out->has_value());
    const Record& r = (*out)->record;
    EXPECT_EQ(r.largest_basis, c.basis);
    EXPECT_EQ(r.worst.size(), r.restarts + 1);
    EXPECT_EQ(r.ritz.size(), r.worst.size());
    EXPECT_GE(r.solves, c.basis - 1);
  }
}

TEST(KrylovSchur, DuplicateEntriesAddUp) {
  // diag(1..6) given as halves: the eigenvalues are 1..6, not 0.5..3.
  std::vector<Triplet> t;
  for (std::size_t i = 0; i < 6; ++i) {
    t.push_back({i, i, 0.5 * (i + 1.0)});
    t.push_back({i, i, 0.5 * (i + 1.0)});
  }
  auto pairs = nearest(6, t, 2, 3.9, 1e-12);
  ASSERT_TRUE(pairs.has_value());
  EXPECT_NEAR((*pairs)[0].value.real(), 4.0, 1e-12);
  EXPECT_NEAR((*pairs)[1].value.real(), 3.0, 1e-12);
}

TEST(KrylovSchur, StopPollBeforeFactorisationAndEverySolve) {
  const Tridiagonal a{400, -1.0, 2.0, -1.0};
  const auto t = a.triplets();
  int polls = 0;
  auto out = krylov_schur(a.n, t, 4, std::nullopt, 0.0, 1e-10, [&] { return ++polls >= 1; });
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->has_value());
  EXPECT_EQ(polls, 1);
  polls = 0;
  out = krylov_schur(a.n, t, 4, std::nullopt, 0.0, 1e-10, [&] { return ++polls >= 7; });
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(out->has_value());
  EXPECT_EQ(polls, 7);  // one before the factorisation, then one per solve
  // Trivial problems return at once, without polling.
  polls = 0;
  auto none = krylov_schur(0, {}, 3, std::nullopt, 0.0, 1e-10, [&] { return ++polls > 0; });
  ASSERT_TRUE(none.has_value() && none->has_value());
  EXPECT_TRUE((*none)->pairs.empty());
  none = krylov_schur(a.n, t, 0, std::nullopt, 0.0, 1e-10, [&] { return ++polls > 0; });
  ASSERT_TRUE(none.has_value() && none->has_value());
  EXPECT_EQ(polls, 0);
}

TEST(KrylovSchur, Refusals) {
  const std::vector<Triplet> zero{{0, 0, 0.0}, {1, 1, 0.0}, {2, 2, 0.0}};
  auto singular = nearest(3, zero, 1, 0.0, 1e-10);
  ASSERT_FALSE(singular.has_value());
  EXPECT_TRUE(singular.error().message().starts_with("invalid eigenproblem: the shifted matrix is singular: "))
      << singular.error().message();

  const std::vector<Triplet> outside{{0, 0, 1.0}, {1, 3, 1.0}};
  auto column = nearest(2, outside, 1, 0.0, 1e-10);
  ASSERT_FALSE(column.has_value());
  EXPECT_EQ(column.error().message(),
            "invalid eigenproblem: the entry at row 1, column 3 lies outside the 2 x 2 matrix");

  const std::vector<Triplet> row{{0, 0, 1.0}, {2, 0, 1.0}};
  EXPECT_THROW((void)nearest(2, row, 1, 0.0, 1e-10), Panic);

  // A tolerance no residual can meet exhausts the 200 restarts.
  std::mt19937_64 rng(3);
  std::normal_distribution<double> normal;
  std::vector<Triplet> dense;
  for (std::size_t i = 0; i < 120; ++i)
    for (std::size_t j = 0; j < 120; ++j) dense.push_back({i, j, Complex(normal(rng), normal(rng))});
  auto stalled = nearest(120, dense, 6, 0.5, 1e-300);
  ASSERT_FALSE(stalled.has_value());
  EXPECT_EQ(stalled.error().message(),
            "invalid eigenproblem: 6 eigenpairs near 0.5+0i didn't converge in 200 restarts of a Krylov space of 40");
}

}  // namespace
}  // namespace quarnelite::eigen

namespace quarnelite::eigen {
namespace {

// A 2-D Laplacian-like operator large enough for the own LU: the own and the
// library factorisations give the same eigenvalues, a cache keeps one analysis
// while the pattern stays and makes a new one when it changes, and a start
// vector along the wanted eigenvector still gives the same pairs.
TEST(KrylovSchur, OwnLuWithACachedAnalysisAndAStartVector) {
  const std::size_t side = 50, n = side * side;
  ASSERT_GE(n, kOwnLuFrom);
  std::vector<Triplet> a;
  for (std::size_t i = 0; i < side; ++i)
    for (std::size_t j = 0; j < side; ++j) {
      const std::size_t r = i * side + j;
      a.push_back({r, r, Complex(4.0 + 0.001 * static_cast<double>(r % 7), 0.01)});
      if (i > 0) a.push_back({r, r - side, -1.0});
      if (i + 1 < side) a.push_back({r, r + side, -1.0});
      if (j > 0) a.push_back({r, r - 1, -1.0});
      if (j + 1 < side) a.push_back({r, r + 1, -1.0});
    }
  const auto never = [] { return false; };
  const auto library = krylov_schur(n, a, 3, std::nullopt, Complex(0.0), 1e-10, never).value().value();
  AnalysisCache cache;
  Options options;
  options.factoring.cache = &cache;
  const auto own = krylov_schur(n, a, 3, Complex(0.0), 1e-10, never, options).value().value();
  ASSERT_EQ(own.pairs.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_LE(std::abs(own.pairs[i].value - library.pairs[i].value), 1e-9 * std::abs(library.pairs[i].value));
  EXPECT_TRUE(Shifted::create(n, a, Complex(0.0)).value().own());
  EXPECT_EQ(cache.analyses(), 1u);

  options.start = own.pairs[0].vector;
  const auto again = krylov_schur(n, a, 3, Complex(0.001), 1e-10, never, options).value().value();
  EXPECT_EQ(cache.analyses(), 1u);  // same pattern
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_LE(std::abs(again.pairs[i].value - library.pairs[i].value), 1e-9 * std::abs(library.pairs[i].value));

  a.push_back({0, n - 1, 0.5});  // a new position: a new analysis
  ASSERT_TRUE(krylov_schur(n, a, 1, Complex(0.0), 1e-10, never, options).value().has_value());
  EXPECT_EQ(cache.analyses(), 2u);
}

// Orthogonalisation and the own LU's solves run on the pool in chunks of a
// fixed size: a space of several chunks gives the same pairs, bit for bit,
// on one, two and eight threads, each an eigenpair to the tolerance.
TEST(KrylovSchur, PairsDoNotDependOnTheThreadCount) {
  const std::size_t side = 90, n = side * side;
  std::vector<Triplet> a;
  for (std::size_t i = 0; i < side; ++i)
    for (std::size_t j = 0; j < side; ++j) {
      const std::size_t r = i * side + j;
      a.push_back({r, r, Complex(4.0 + 0.01 * static_cast<double>(r % 5), 0.02)});
      if (i > 0) a.push_back({r, r - side, -1.0});
      if (i + 1 < side) a.push_back({r, r + side, Complex(-1.0, 0.1)});
      if (j > 0) a.push_back({r, r - 1, -1.0});
      if (j + 1 < side) a.push_back({r, r + 1, -1.0});
    }
  std::vector<std::vector<Pair>> runs;
  for (const std::size_t threads : {1u, 2u, 8u})
    pool::with_threads(threads, [&] {
      runs.push_back(krylov_schur(n, a, 4, std::nullopt, Complex(0.5), 1e-10, never).value().value().pairs);
    });
  ASSERT_EQ(runs[0].size(), 4u);
  for (const Pair& p : runs[0]) EXPECT_LE(residual(n, a, p), 1e-10 * std::max(1.0, std::abs(p.value)));
  for (std::size_t t = 1; t < runs.size(); ++t)
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(runs[t][i].value, runs[0][i].value) << t;
      EXPECT_EQ(runs[t][i].vector, runs[0][i].vector) << t;
    }
}

// A singular shifted matrix of the own LU's size still gives the library's
// verdict, never factors with replaced pivots.
TEST(KrylovSchur, LargeSingularShiftIsRefused) {
  const std::size_t n = kOwnLuFrom + 10;
  std::vector<Triplet> a;
  for (std::size_t i = 0; i < n; ++i) {
    a.push_back({i, i, Complex(static_cast<double>(i % 50), 0.0)});
    if (i + 1 < n) a.push_back({i, i + 1, 1e-3 * static_cast<double>(i % 3 == 0)});
  }
  // Row and column 5 minus sigma = 5 are all zero: singular.
  const auto made = Shifted::create(n, a, Complex(5.0));
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().get_if<error::InvalidValue>()->what, "eigenproblem");
  EXPECT_EQ(made.error().get_if<error::InvalidValue>()->reason.rfind("the shifted matrix is singular: ", 0), 0u)
      << made.error().message();
}

}  // namespace
}  // namespace quarnelite::eigen
