#include "numeric/complex_asin.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace quarnelite::numeric {
namespace {

using complex = std::complex<double>;

TEST(ComplexAsin, RealAxisAndBranchSides) {
  struct Case {
    complex z, want;
    double tolerance;
  } cases[] = {
      {{0.0, 0.0}, {0.0, 0.0}, 0},
      {{0.5, 0.0}, {std::numbers::pi / 6, 0.0}, 2e-16},
      {{1.0, 0.0}, {std::numbers::pi / 2, 0.0}, 0},
      {{-1.0, 0.0}, {-std::numbers::pi / 2, 0.0}, 0},
      // On the cuts, whatever the sign of the zero: (1, inf) continuous from
      // below, (-inf, -1) from above.
      {{2.0, 0.0}, {std::numbers::pi / 2, -1.3169578969248166}, 4e-16},
      {{2.0, -0.0}, {std::numbers::pi / 2, -1.3169578969248166}, 4e-16},
      {{-2.0, 0.0}, {-std::numbers::pi / 2, 1.3169578969248166}, 4e-16},
      {{-2.0, -0.0}, {-std::numbers::pi / 2, 1.3169578969248166}, 4e-16},
      // Purely imaginary: asin(i y) = i asinh(y), the formula losing a few
      // bits to the cancellation in sqrt(1 + y^2) - y.
      {{0.0, 3.0}, {0.0, std::asinh(3.0)}, 2e-15},
  };
  for (const auto& c : cases) {
    const complex got = principal_asin(c.z);
    EXPECT_LE(std::abs(got.real() - c.want.real()), c.tolerance) << c.z;
    EXPECT_LE(std::abs(got.imag() - c.want.imag()), c.tolerance) << c.z;
  }
}

// Off the cuts the principal arcsine is the inverse of sin and agrees with
// the standard library's.
TEST(ComplexAsin, InvertsSineOffTheCuts) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int k = 0; k < 200; ++k) {
    const complex z{u(rng), u(rng)};
    const complex a = principal_asin(z);
    EXPECT_LT(std::abs(std::sin(a) - z), 1e-14 * (1 + std::abs(z))) << z;
    EXPECT_LT(std::abs(a - std::asin(z)), 1e-14 * (1 + std::abs(a))) << z;
    EXPECT_LE(std::abs(a.real()), std::numbers::pi / 2);
  }
}

}  // namespace
}  // namespace quarnelite::numeric
