#include "sparse/library_lu.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "sparse/assembly.hpp"

namespace quarnelite::sparse {
namespace {

using C = std::complex<double>;

Compressed random_matrix(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Triplet> t;
  for (std::size_t j = 0; j < n; ++j) {
    t.push_back({j, j, C(4.0 + u(rng), u(rng))});
    for (int k = 0; k < 3; ++k) t.push_back({rng() % n, j, C(u(rng), u(rng))});
  }
  return assemble(n, t);
}

std::vector<C> product(const Compressed& a, std::span<const C> x, bool transposed) {
  std::vector<C> y(a.n);
  for (std::size_t j = 0; j < a.n; ++j)
    for (std::size_t p = a.starts[j]; p < a.starts[j + 1]; ++p) {
      if (transposed)
        y[j] += a.values[p] * x[a.row_indices[p]];
      else
        y[a.row_indices[p]] += a.values[p] * x[j];
    }
  return y;
}

double error(std::span<const C> x, std::span<const C> y) {
  double worst = 0;
  for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(x[i] - y[i]));
  return worst;
}

bool same_bits(std::span<const C> x, std::span<const C> y) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (std::bit_cast<std::uint64_t>(x[i].real()) != std::bit_cast<std::uint64_t>(y[i].real()) ||
        std::bit_cast<std::uint64_t>(x[i].imag()) != std::bit_cast<std::uint64_t>(y[i].imag()))
      return false;
  return x.size() == y.size();
}

// Oracle: b = A x for a chosen x; the matrices are diagonally dominant, so
// the error stays within a few hundred ulps.
TEST(LibraryLu, SolvesPlainTransposedAndManyColumns) {
  const std::size_t n = 40;
  const Compressed a = random_matrix(n, 5);
  auto lu = LibraryLu::factor(a.view());
  ASSERT_TRUE(lu.has_value()) << lu.error();
  EXPECT_TRUE(std::isfinite(lu->log_abs_determinant()));
  std::vector<C> x(2 * n);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = C(static_cast<double>(i % 7) - 3.0, 1.0 / (1.0 + i));
  const std::span<const C> x0(x.data(), n), x1(x.data() + n, n);
  for (const bool transposed : {false, true}) {
    std::vector<C> b = product(a, x0, transposed), got(n);
    if (transposed)
      lu->solve_transposed(b, got);
    else
      lu->solve(b, got);
    EXPECT_LT(error(got, x0), 1e-12) << "transposed " << transposed;
    const std::vector<C> b1 = product(a, x1, transposed);
    b.insert(b.end(), b1.begin(), b1.end());
    std::vector<C> both(2 * n);
    if (transposed)
      lu->solve_columns_transposed(b, both, 2);
    else
      lu->solve_columns(b, both, 2);
    EXPECT_LT(error(both, x), 1e-12) << "transposed " << transposed;
  }
}

// The shared ordering only skips work: the factors are the same bits.
TEST(LibraryLu, AGivenOrderingGivesTheSameBits) {
  const Compressed a = random_matrix(60, 9);
  const auto ordering = LibraryLu::order(a.view());
  Compressed scaled = a;
  for (C& v : scaled.values) v *= C(0.5, 2.0);
  for (const Compressed* m : {&a, static_cast<const Compressed*>(&scaled)}) {
    auto fresh = LibraryLu::factor(m->view());
    auto reused = LibraryLu::factor(m->view(), ordering.get());
    ASSERT_TRUE(fresh && reused);
    std::vector<C> b(m->n, C(1.0, -1.0)), x(m->n), y(m->n);
    fresh->solve(b, x);
    reused->solve(b, y);
    EXPECT_TRUE(same_bits(x, y));
  }
}

TEST(LibraryLu, ASingularMatrixGivesTheLibrarysReason) {
  const Compressed a = assemble(2, std::vector<Triplet>{{0, 0, C(1.0)}, {1, 0, C(1.0)}});
  const auto lu = LibraryLu::factor(a.view());
  ASSERT_FALSE(lu.has_value());
  EXPECT_FALSE(lu.error().empty());
}

}  // namespace
}  // namespace quarnelite::sparse
