/*
 * Tests the contour eigensolver on problems with known spectra: Toeplitz tridiagonal and 2D
 * Laplacian triplets form a pencil, and a Circle supplies both the quadrature rule and the inside
 * test passed to solve_until. The checks cover exactly the eigenvalues inside, results identical
 * bit for bit across thread counts, empty and far regions, probe seeding, stop polling, the
 * wording of each refusal, and the memory limit. They also test Shifts assembly of the shifted
 * matrix and one refined solve.
 */
#include "eigen/contour.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::eigen::contour {
namespace {

constexpr double kPi = std::numbers::pi;

// One circle serves as the contour, through rule, and as the region predicate, through operator();
// the tests pass the same Circle for both roles.
struct Circle {
  Complex centre;
  double radius;
  Quadrature rule(std::size_t points) const {
    // The lambda maps t to the point centre + radius e^{it} and its derivative i radius e^{it};
    // the flag is true only for a centre on the real axis and an even point count.
    auto q = Quadrature::trapezoid(points, centre.imag() == 0.0 && points % 2 == 0, [&](double t) {
      const Complex e = std::polar(radius, t);
      return std::pair{centre + e, Complex(0.0, 1.0) * e};
    });
    // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function returning a
    // value.
    EXPECT_TRUE(q.has_value());
    return *q;
  }
  // Strict inequality: an eigenvalue exactly on the circle counts as outside.
  bool operator()(Complex z) const { return std::abs(z - centre) < radius; }
};

// Toeplitz tridiagonal (sub, diag, super) of order n; eigenvalues
// diag + 2 sqrt(sub super) cos(j pi / (n + 1)).
std::vector<Triplet> toeplitz(std::size_t n, Complex sub, Complex diag, Complex super) {
  // Per row the diagonal comes first, then sub and super where they exist; for n = 1 only the
  // diagonal is stored.
  std::vector<Triplet> t;
  for (std::size_t i = 0; i < n; ++i) {
    t.push_back({i, i, diag});
    if (i > 0) t.push_back({i, i - 1, sub});
    if (i + 1 < n) t.push_back({i, i + 1, super});
  }
  return t;
}

std::vector<Complex> toeplitz_spectrum(std::size_t n, Complex sub, Complex diag, Complex super) {
  std::vector<Complex> s;
  // With sub = super = -1 and diag = 2, sqrt(sub super) = 1, so the values are 2 + 2 cos(j
  // pi/(n+1)), all in (0, 4); the principal square root keeps the complex cases consistent with
  // the same formula.
  for (std::size_t j = 1; j <= n; ++j) s.push_back(diag + 2.0 * std::sqrt(sub * super) * std::cos(j * kPi / (n + 1)));
  return s;
}

std::vector<Triplet> scaled_identity(std::size_t n, Complex value) {
  std::vector<Triplet> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back({i, i, value});
  return t;
}

// A stop poll that never asks the solver to stop.
const auto never = [] { return false; };

// Exactly the eigenvalues inside, none missed and none spurious, each within
// 1e-9 of the known value and with its residual below the tolerance.
void expect_exactly_inside(const Solution& s, const std::vector<Complex>& spectrum, const Circle& region) {
  // Repeated eigenvalues in the reference spectrum are counted once each, so degenerate pairs must
  // be found as separate pairs.
  std::vector<Complex> inside;
  for (Complex e : spectrum)
    if (region(e)) inside.push_back(e);
  // Equal counts together with the per-value match below rule out both missed and spurious
  // eigenvalues.
  ASSERT_EQ(s.pairs.size(), inside.size());
  ASSERT_EQ(s.residuals.size(), inside.size());
  for (Complex e : inside) {
    // Matching is by distance only, not one to one; the count check above compensates.
    const bool found = std::ranges::any_of(s.pairs, [&](const Pair& p) { return std::abs(p.value - e) < 1e-9; });
    EXPECT_TRUE(found) << e;
  }
  for (double r : s.residuals) EXPECT_LE(r, 1e-10);
}

TEST(Contour, FindsExactlyTheEigenvaluesInside) {
  struct Case {
    const char* name;
    std::size_t n;
    Complex sub, diag, super;
    std::optional<Complex> b_scale;  // B = b_scale I as triplets
    Circle region;
    // nullopt leaves the subspace size to the solver's automatic choice.
    std::optional<std::size_t> subspace;
  };
  const Case cases[] = {
      {"real laplacian, half nodes", 400, -1.0, 2.0, -1.0, std::nullopt, {0.5, 0.1}, std::nullopt},
      {"real pencil, B = 2I", 300, -1.0, 2.0, -1.0, 2.0, {0.25, 0.06}, std::nullopt},
      {"complex symmetric", 300, {1.0, 0.2}, {1.0, 0.5}, {1.0, 0.2}, std::nullopt, {{1.2, 0.54}, 0.08}, std::nullopt},
      {"complex pencil, fixed subspace", 250, {1.0, 0.2}, {1.0, 0.5}, {1.0, 0.2}, Complex(0.5, 0.5),
       {{1.7, -0.7}, 0.1}, 24},
      {"many inside: probes grow", 300, -1.0, 2.0, -1.0, std::nullopt, {2.0, 0.5}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto a = toeplitz(c.n, c.sub, c.diag, c.super);
    std::vector<Triplet> b;
    Pencil pencil{a, c.n, std::nullopt, std::nullopt};
    auto spectrum = toeplitz_spectrum(c.n, c.sub, c.diag, c.super);
    if (c.b_scale) {
      b = scaled_identity(c.n, *c.b_scale);
      pencil.b = b;
      // With B = beta I, A x = lambda B x has lambda = eig(A) / beta, so the reference spectrum is
      // divided in place.
      for (Complex& e : spectrum) e /= *c.b_scale;
    }
    const auto rule = c.region.rule(32);
    // The Options fields are subspace, tolerance and maximum filter passes, in that order.
    auto out = solve_until(pencil, rule, c.region, Options{c.subspace, 1e-10, 40}, never);
    ASSERT_TRUE(out.has_value()) << out.error().message();
    ASSERT_TRUE(out->has_value());
    expect_exactly_inside(**out, spectrum, c.region);
    EXPECT_GE((*out)->passes, 1u);
    // The filtered subspace keeps more independent directions than the eigenvalues accepted
    // inside.
    EXPECT_GT((*out)->rank, (*out)->pairs.size());
  }
}

TEST(Contour, ResultsDoNotDependOnTheThreadCount) {
  const std::size_t n = 300;
  const auto a = toeplitz(n, {1.0, 0.2}, {1.0, 0.5}, {1.0, 0.2});
  const Circle region{{1.2, 0.54}, 0.08};
  const auto rule = region.rule(16);
  std::vector<Solution> runs;
  // An ASSERT failure inside the lambda only returns from the lambda, so the size check after the
  // loop catches a run that pushed nothing.
  for (std::size_t threads : {1u, 2u, 8u})
    pool::with_threads(threads, [&] {
      auto out = solve_until(Pencil{a, n, std::nullopt, std::nullopt}, rule, region, Options{}, never);
      ASSERT_TRUE(out.has_value() && out->has_value());
      runs.push_back(std::move(**out));
    });
  ASSERT_EQ(runs.size(), 3u);
  for (const Solution& s : runs) {
    ASSERT_EQ(s.pairs.size(), runs[0].pairs.size());
    // Exact equality, not a tolerance: the solver must reduce in the same order whatever the
    // thread count.
    EXPECT_EQ(s.estimate, runs[0].estimate);
    EXPECT_EQ(s.passes, runs[0].passes);
    for (std::size_t i = 0; i < s.pairs.size(); ++i) {
      EXPECT_EQ(s.pairs[i].value, runs[0].pairs[i].value);
      EXPECT_EQ(s.pairs[i].vector, runs[0].pairs[i].vector);
      EXPECT_EQ(s.residuals[i], runs[0].residuals[i]);
    }
  }
}

TEST(Contour, TrivialAndEmptyRegions) {
  // An order-0 pencil succeeds even with tolerance 0 and 0 passes, which the FailureMessages cases
  // refuse for n = 200. So the empty problem returns before the options are checked.
  auto empty = solve_until(Pencil{{}, 0, std::nullopt, std::nullopt}, Circle{0.0, 1.0}.rule(4), Circle{0.0, 1.0},
                           Options{std::nullopt, 0.0, 0}, never);
  ASSERT_TRUE(empty.has_value() && empty->has_value());
  EXPECT_EQ((*empty)->passes, 0u);
  EXPECT_EQ((*empty)->estimate, 0.0);
  // No eigenvalue near the circle: one pass, no pairs.
  const auto a = toeplitz(100, -1.0, 2.0, -1.0);
  // The Laplacian's eigenvalues lie in (0, 4), so the nearest one is at least 6 from this circle.
  const Circle far{10.0, 1.0};
  auto none = solve_until(Pencil{a, 100, std::nullopt, std::nullopt}, far.rule(16), far, Options{}, never);
  ASSERT_TRUE(none.has_value() && none->has_value());
  EXPECT_TRUE((*none)->pairs.empty());
  EXPECT_EQ((*none)->passes, 1u);
  // The estimated eigenvalue count only needs to round to zero.
  EXPECT_LT(std::abs((*none)->estimate), 0.5);
}

TEST(Contour, ProbesAreSeededByTheirCount) {
  using V = std::vector<Complex>;
  // The first probe of an 8-vector block differs from the first of a 2-vector block, so the random
  // probes depend on the block size.
  const auto eight = rademacher(8, 4);
  EXPECT_EQ(eight[0], (V{1.0, 1.0, -1.0, -1.0}));
  EXPECT_EQ(eight[1], (V{-1.0, 1.0, -1.0, -1.0}));
  const auto two = rademacher(2, 4);
  EXPECT_EQ(two[0], (V{-1.0, -1.0, 1.0, 1.0}));
  EXPECT_EQ(two[1], (V{1.0, -1.0, 1.0, 1.0}));
}

TEST(Contour, StopPolledBeforeEachGroupOfNodes) {
  const auto a = toeplitz(200, -1.0, 2.0, -1.0);
  const Circle region{0.5, 0.1};
  const auto rule = region.rule(16);
  // A stop yields a success holding an empty optional, not an error. polls must equal stop_at, so
  // the solver polls no further once told to stop.
  for (int stop_at : {1, 2}) {
    int polls = 0;
    auto out = solve_until(Pencil{a, 200, std::nullopt, std::nullopt}, rule, region, Options{}, [&] {
      return ++polls >= stop_at;
    });
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->has_value());
    EXPECT_EQ(polls, stop_at);
  }
}

TEST(Contour, FailureMessages) {
  const std::string prefix = "invalid contour eigensolver: ";
  const auto lap = toeplitz(200, -1.0, 2.0, -1.0);
  const Pencil pencil{lap, 200, std::nullopt, std::nullopt};
  const Circle wide{0.5, 0.3};  // about 20 eigenvalues of 200 inside
  struct Case {
    const char* name;
    Pencil pencil;
    Circle region;
    std::size_t points;
    Options options;
    std::string starts, ends;
  };
  // diag(1, 2, 3, 4, 5, 6) entirely inside: the automatic subspace is capped at n.
  std::vector<Triplet> six;
  for (std::size_t i = 0; i < 6; ++i) six.push_back({i, i, 1.0 + i});
  // diag with 2 values inside and one just outside, near the curve: rank 3
  // of 8 (64 points filter the far values below the rank cut).
  std::vector<Triplet> near;
  const double values[] = {0.0, 0.2, 1.15, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0};
  for (std::size_t i = 0; i < 12; ++i) near.push_back({i, i, values[i]});
  // The cases also fix the check order: the tolerance and passes check runs before the subspace
  // check, as the third case shows.
  const Case cases[] = {
      {"tolerance 0", pencil, wide, 16, {std::nullopt, 0.0, 10},
       "the tolerance must be positive and the iterations at least 1", ""},
      {"tolerance NaN", pencil, wide, 16, {std::nullopt, NAN, 10},
       "the tolerance must be positive and the iterations at least 1", ""},
      {"passes 0 before subspace 0", pencil, wide, 16, {0, 1e-10, 0},
       "the tolerance must be positive and the iterations at least 1", ""},
      {"subspace 0", pencil, wide, 16, {0, 1e-10, 10}, "the subspace must hold at least 1 vector", ""},
      {"region count", pencil, wide, 16, {4, 1e-10, 10}, "the region holds about ",
       " eigenvalues, more than the subspace of 4: give a larger subspace or a smaller region"},
      {"subspace full", Pencil{six, 6, std::nullopt, std::nullopt}, Circle{3.5, 3.0}, 32, {std::nullopt, 1e-10, 10},
       "the subspace of 6 vectors (rank ",  // six +-1 probes of length 6 need not be independent
       " Ritz values inside the region, which may hold more: give a larger subspace or a smaller region (about 6.0 "
       "estimated)"},
      {"stall", Pencil{near, 12, std::nullopt, std::nullopt}, Circle{0.1, 1.0}, 64, {8, 1e-300, 40},
       "the residuals stall at ",
       ": the filtered subspace has rank 3 of 8, swamped by eigenvalues near the region's boundary or of enormous "
       "condition (a PML's continuum); move the boundary away from them, or take more quadrature points"},
      {"passes", Pencil{near, 12, std::nullopt, std::nullopt}, Circle{0.1, 1.0}, 64, {8, 1e-300, 3},
       "the eigenpairs inside the region didn't converge in 3 filter passes (subspace 8); more quadrature points or "
       "a larger subspace may help",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = solve_until(c.pencil, c.region.rule(c.points), c.region, c.options, never);
    ASSERT_FALSE(out.has_value());
    const std::string text = out.error().message();
    // Only the start and end are compared, so counts and residual values between them may vary.
    EXPECT_TRUE(text.starts_with(prefix + c.starts)) << text;
    EXPECT_TRUE(text.ends_with(c.ends)) << text;
  }
}

TEST(Contour, RefusesABlockBeyondTheMachinesMemory) {
  // 4096 probes of 1,000,000 complex values take 4.096e9 entries of 16 bytes, about 65.5 GB,
  // before any other storage.
  const std::size_t n = 1'000'000;
  const auto a = scaled_identity(n, 1.0);
  const Circle region{1.0, 0.5};
  auto out = solve_until(Pencil{a, n, std::nullopt, std::nullopt}, region.rule(4), region, Options{4096, 1e-10, 5},
                         never);
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().message().starts_with(
      "invalid contour eigensolver: a block of 4096 probe vectors of 1000000 values with its"))
      << out.error().message();
}

TEST(Shifts, AssemblyAndRefinedSolves) {
  // A = 0 without B: z I with every diagonal entry stored.
  const std::vector<Triplet> none;
  auto zi = Shifts::matrix(Pencil{none, 3, std::nullopt, std::nullopt}, Complex(2.0, 1.0));
  ASSERT_TRUE(zi.has_value());
  EXPECT_EQ(zi->starts, (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(zi->values, (std::vector<Complex>(3, Complex(2.0, 1.0))));
  // (0, 0, 1) twice: -2 in the shifted matrix, 2 x[0] in A x; with B a row
  // without diagonal still gets a stored (zero) diagonal.
  const std::vector<Triplet> twice{{0, 0, 1.0}, {0, 0, 1.0}, {1, 0, 3.0}};
  const std::vector<Triplet> b{{0, 0, 1.0}};
  // Worked: A(0,0) = 1 + 1 = 2, A(1,0) = 3, B(0,0) = 1, z = 0.5 gives 0.5 - 2 = -1.5, 0 - 3 = -3,
  // and a stored zero at (1,1); column 0 holds rows 0 and 1, column 1 holds row 1.
  auto m = Shifts::matrix(Pencil{twice, 2, b, std::nullopt}, 0.5);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->starts, (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(m->row_indices, (std::vector<std::size_t>{0, 1, 1}));
  EXPECT_EQ(m->values, (std::vector<Complex>{-1.5, -3.0, 0.0}));
  // Rows sums duplicates too: row 0 of A x is 2 times x[0] = 2.
  EXPECT_EQ(Rows::make(2, twice).apply(std::vector<Complex>{1.0, 5.0})[0], Complex(2.0));
  // Refused triplets; rows beyond n panic in the row lists.
  const std::vector<Triplet> outside{{0, 2, 1.0}};
  EXPECT_EQ(Shifts::matrix(Pencil{outside, 2, std::nullopt, std::nullopt}, 1.0).error().message(),
            "invalid contour eigensolver: the shifted matrix: the entry at row 0, column 2 lies outside the 2 x 2 "
            "matrix");
  // A column beyond n is a returned error from Shifts::matrix, while a row beyond n throws Panic
  // from Rows::make.
  EXPECT_THROW((void)Rows::make(2, std::vector<Triplet>{{2, 0, 1.0}}), Panic);

  // A refined solve of a shifted Laplacian reaches a residual near eps.
  const std::size_t n = 500;
  const auto a = toeplitz(n, -1.0, 2.0, -1.0);
  const Pencil pencil{a, n, std::nullopt, std::nullopt};
  const Operators ops{Rows::make(n, a), std::nullopt};
  const Complex z(0.3, 0.01);
  auto analysis = Shifts::make_analysis(pencil, z);
  ASSERT_TRUE(analysis.has_value());
  auto factors = Shifts::factor(pencil, *analysis, z);
  ASSERT_TRUE(factors.has_value()) << factors.error().message();
  // Shifts holds pointers to pencil and ops, so both must outlive it.
  const Shifts shifts{&pencil, &ops, *analysis, true};
  std::vector<Complex> rhs(n);
  for (std::size_t i = 0; i < n; ++i) rhs[i] = Complex(std::sin(0.1 * i), 1.0);
  const auto x = shifts.solve(*factors, rhs, z);
  const auto ax = ops.a.apply(x);
  double r = 0, bn = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Residual of (zI - A) x = rhs, with A x taken from the same Rows operator the solver uses.
    r += std::norm(rhs[i] - (z * x[i] - ax[i]));
    bn += std::norm(rhs[i]);
  }
  EXPECT_LE(std::sqrt(r), 1e-14 * std::sqrt(bn));
  const auto zero = shifts.solve(*factors, std::vector<Complex>(n, 0.0), z);
  // A zero right-hand side must give an exactly zero solution.
  EXPECT_TRUE(std::ranges::all_of(zero, [](Complex v) { return v == Complex(0.0); }));
}

}  // namespace
}  // namespace quarnelite::eigen::contour

namespace quarnelite::eigen::contour {
namespace {

// A 2D grid with the unknowns' positions: the analysis orders by nested
// dissection. Eigenvalues of the 5-point Laplacian on a side x side grid:
// 4 - 2 cos(i pi/(side+1)) - 2 cos(j pi/(side+1)).
TEST(Contour, GridWithPointsOrdersByNestedDissection) {
  // 40 x 40 grid, 1600 unknowns, numbered row by row with k = i side + j.
  const std::size_t side = 40, n = side * side;
  std::vector<Triplet> a;
  std::vector<std::array<double, 3>> points;
  for (std::size_t i = 0; i < side; ++i)
    for (std::size_t j = 0; j < side; ++j) {
      const std::size_t k = i * side + j;
      // Grid coordinates with z = 0, passed as the pencil's fourth field for the nested-dissection
      // ordering.
      points.push_back({static_cast<double>(i), static_cast<double>(j), 0.0});
      a.push_back({k, k, 4.0});
      if (i > 0) a.push_back({k, k - side, -1.0});
      if (i + 1 < side) a.push_back({k, k + side, -1.0});
      if (j > 0) a.push_back({k, k - 1, -1.0});
      if (j + 1 < side) a.push_back({k, k + 1, -1.0});
    }
  std::vector<Complex> spectrum;
  for (std::size_t i = 1; i <= side; ++i)
    for (std::size_t j = 1; j <= side; ++j)
      spectrum.push_back(4.0 - 2.0 * std::cos(i * kPi / (side + 1)) - 2.0 * std::cos(j * kPi / (side + 1)));
  // The circle covers (0.04, 0.16); the smallest eigenvalue, 4 - 4 cos(pi/41), is about 0.0117 and
  // lies outside.
  const Circle region{0.1, 0.06};
  const Pencil pencil{a, n, std::nullopt, std::span<const std::array<double, 3>>(points)};
  auto out = solve_until(pencil, region.rule(16), region, Options{}, never);
  ASSERT_TRUE(out.has_value() && out->has_value()) << (out ? "" : out.error().message());
  // Degenerate pairs (i, j) and (j, i) count twice.
  expect_exactly_inside(**out, spectrum, region);
}

}  // namespace
}  // namespace quarnelite::eigen::contour
