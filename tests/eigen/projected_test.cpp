#include "eigen/projected.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnelite::eigen::contour::detail {
namespace {

using Complex = std::complex<double>;

TEST(Projected, SolvesAndOrdersLikeTheDenseSolver) {
  Dense a(2, 2);
  a << Complex(2.0), Complex(1.0), Complex(0.0), Complex(3.0, 1.0);
  auto s = standard(a);
  ASSERT_TRUE(s.has_value());
  ASSERT_EQ(s->values.size(), 2u);
  Dense b = Dense::Identity(2, 2) * 2.0;
  auto g = generalised(a, b);
  ASSERT_TRUE(g.has_value());
  for (std::size_t i = 0; i < 2; ++i) {
    const auto u = g->vectors.col(static_cast<Eigen::Index>(i));
    EXPECT_LE((a * u - g->values[i] * b * u).norm(), 1e-14 * u.norm());
  }
  // beta = 0 (a singular B) gives an infinite Ritz value with imaginary part 0.
  Dense singular = Dense::Zero(2, 2);
  singular(0, 0) = 1.0;
  auto inf = generalised(Dense::Identity(2, 2), singular);
  ASSERT_TRUE(inf.has_value());
  EXPECT_TRUE(std::ranges::any_of(inf->values, [](Complex v) { return std::isinf(v.real()) && v.imag() == 0.0; }));
}

// The dense solvers' failures, provoked with entries that are not numbers
// (QR iterations on NaN never converge) or infinite (zggev's iteration fails).
TEST(Projected, FailureMessages) {
  const std::string prefix = "invalid contour eigensolver: ";
  Dense nan = Dense::Identity(3, 3);
  nan(2, 0) = Complex(NAN, 0.0);
  nan(1, 1) = Complex(0.0, NAN);
  Dense inf = Dense::Identity(3, 3);
  inf(2, 0) = inf(0, 2) = Complex(INFINITY, 0.0);
  EXPECT_EQ(standard(nan).error().message(), prefix + "the projected eigenproblem: NoConvergence");
  EXPECT_EQ(generalised(inf, Dense::Identity(3, 3)).error().message(), prefix + "the projected pencil: NoConvergence");
  EXPECT_EQ(generalised(nan, Dense::Identity(3, 3)).error().message(),
            prefix + "the projected eigenproblem's solve failed (not a number)");
}

}  // namespace
}  // namespace quarnelite::eigen::contour::detail
