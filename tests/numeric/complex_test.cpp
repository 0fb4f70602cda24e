#include "numeric/complex.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnelite::numeric {
namespace {

using Complex = std::complex<double>;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ComplexFinite, EitherPartInfiniteOrNaNIsNotFinite) {
  EXPECT_TRUE(finite({0.0, -0.0}));
  EXPECT_TRUE(finite({1e308, -4.9e-324}));
  for (const Complex z : {Complex{inf, 0}, Complex{0, -inf}, Complex{nan, 1}, Complex{1, nan}})
    EXPECT_FALSE(finite(z)) << z;
}

// Within the range where e^(-Im z) neither overflows nor underflows, the
// library's complex exponential (glibc's cexp: exp, then sin and cos) gives
// the same bits.
TEST(ComplexExpI, MatchesTheComplexExponentialOfIz) {
  for (const Complex z : {Complex{0, 0}, Complex{1.25, 0}, Complex{-3.5, 0.75}, Complex{2e3, -40}, Complex{0.1, 700},
                          Complex{-1e-320, 1e-3}}) {
    const Complex want = std::exp(Complex{-z.imag(), z.real()});
    const Complex got = exp_i(z);
    EXPECT_EQ(got.real(), want.real()) << z;
    EXPECT_EQ(got.imag(), want.imag()) << z;
  }
  EXPECT_EQ(exp_i({std::acos(-1.0), 0}).real(), -1.0);
}

}  // namespace
}  // namespace quarnelite::numeric
