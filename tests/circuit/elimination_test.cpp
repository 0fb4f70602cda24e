#include "circuit/elimination.hpp"

#include <gtest/gtest.h>

#include <random>

#include "circuit/fixed.hpp"
#include "circuit/netlist.hpp"
#include "circuit/solve.hpp"
#include "numeric/eigen.hpp"
#include "stub.hpp"

namespace quarnelite::circuit::solve {
namespace {

using C = std::complex<double>;
using Dense = Eigen::MatrixXcd;

// Factorises and solves `a` (at its nonzero positions) for the columns of b.
std::optional<Dense> eliminate(const Dense& a, const Dense& b) {
  const std::size_t n = std::size_t(a.rows());
  std::vector<Elimination::Position> positions;
  std::vector<C> values;
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i)
      if (a(long(i), long(j)) != C{} || i == j) {
        positions.push_back({std::uint32_t(i), std::uint32_t(j)});
        values.push_back(a(long(i), long(j)));
      }
  const auto plan = Elimination::plan(n, positions);
  EXPECT_TRUE(plan);
  values.resize(plan->slots());
  std::vector<C> inverse(n);
  if (!plan->factor(values, inverse)) return std::nullopt;
  const std::size_t columns = std::size_t(b.cols());
  std::vector<C> x(n * columns);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < columns; ++c) x[i * columns + c] = b(long(i), long(c));
  plan->solve(values, inverse, x, columns);
  Dense out(b.rows(), b.cols());
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < columns; ++c) out(long(i), long(c)) = x[i * columns + c];
  return out;
}

TEST(Elimination, SolvesRandomSparsePatternsLikeADenseLu) {
  std::mt19937 rng(3011);
  std::normal_distribution<double> gauss;
  std::bernoulli_distribution present(0.25);
  for (const long n : {1L, 2L, 5L, 12L, 40L, 90L}) {
    Dense a = Dense::Zero(n, n);
    for (long i = 0; i < n; ++i)
      for (long j = 0; j < n; ++j)
        if (i == j || present(rng)) a(i, j) = C(gauss(rng), gauss(rng)) * (i == j ? 2.0 * double(n) : 1.0);
    Dense b(n, 3);
    for (long i = 0; i < n; ++i)
      for (long c = 0; c < 3; ++c) b(i, c) = C(gauss(rng), gauss(rng));
    const auto x = eliminate(a, b);
    ASSERT_TRUE(x) << n;
    const Dense expected = a.partialPivLu().solve(b);
    EXPECT_LT((*x - expected).cwiseAbs().maxCoeff(), 1e-12 * (1 + expected.cwiseAbs().maxCoeff())) << n;
  }
}

TEST(Elimination, RefusesPivotsTooSmallBesideTheirColumnAndPatternsTooLarge) {
  Dense a(2, 2);
  a << C(1e-3, 0), C(1, 0), C(1, 0), C(1, 0);
  EXPECT_FALSE(eliminate(a, Dense::Ones(2, 1)));
  a(0, 0) = C(0.5, 0);  // within the threshold: solved without exchanges
  EXPECT_TRUE(eliminate(a, Dense::Ones(2, 1)));
  a(0, 0) = C(std::nan(""), 0);
  EXPECT_FALSE(eliminate(a, Dense::Ones(2, 1)));

  EXPECT_FALSE(Elimination::plan(0, {}));
  std::vector<Elimination::Position> diagonal;
  for (std::uint32_t k = 0; k < 2000; ++k) diagonal.push_back({k, k});
  EXPECT_FALSE(Elimination::plan(diagonal.size(), diagonal));
}

// A port looped back to another port of its own instance through a nearly
// unit transmission: the fixed order's first pivot, 1 - S(a, b), is tiny
// beside S(b, b), yet the system is regular. The pivoting solve takes over
// and gives the closed form.
TEST(Elimination, ASmallPivotInACircuitFallsBackToThePivotingSolve) {
  const C s00(0.5, 0), s01(0.999, 0), s02(0.3, 0), s10(0.5, 0), s11(0.5, 0), s12(0, 0.2), s20(0.4, 0), s21(0.1, 0),
      s22(0.05, 0);
  auto s = SMatrix::from_rows({{s00, s01, s02}, {s10, s11, s12}, {s20, s21, s22}});
  ASSERT_TRUE(s);
  const std::vector<std::string> names{"a", "b", "c"};
  auto fixed = Fixed::make("fixed", names, *s);
  ASSERT_TRUE(fixed);
  netlist::Netlist n;
  ASSERT_TRUE(n.add("f", std::make_shared<const Fixed>(std::move(*fixed))));
  ASSERT_TRUE(n.connect("f.a", "f.b"));
  ASSERT_TRUE(n.expose("x", "f.c"));
  const auto before = symbolic_analyses();
  const auto c = n.compile();
  ASSERT_TRUE(c);
  // Analysed on the first solve that needs it, then reused.
  EXPECT_EQ(symbolic_analyses(), before);
  const auto got = c->solve({}, testing::um(1.55));
  ASSERT_TRUE(got);
  EXPECT_EQ(c->solve({}, testing::um(1.56)).has_value(), true);
  EXPECT_EQ(symbolic_analyses() - before, 1u);
  // x_a = s00 x_b + s01 x_a + s02, x_b = s10 x_b + s11 x_a + s12.
  Eigen::Matrix2cd m;
  m << 1.0 - s01, -s00, -s11, 1.0 - s10;
  const Eigen::Vector2cd x = m.partialPivLu().solve(Eigen::Vector2cd(s02, s12));
  EXPECT_LT(std::abs((*got)(0, 0) - (s20 * x(1) + s21 * x(0) + s22)), 1e-14);
}

}  // namespace
}  // namespace quarnelite::circuit::solve
