/*
 * Checks two complex square roots. principal_sqrt matches std::sqrt, and index_sqrt returns the
 * root whose imaginary part is non-negative. The two differ only where the principal root lies
 * below the real axis: for 3 - 4i the principal root is 2 - i and the index root is -2 + i. Signed
 * zeros decide the branch on the negative real axis, so they are compared bit by bit.
 */
#include "numeric/complex_sqrt.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quarnelite::numeric {
namespace {

using complex = std::complex<double>;

// Bitwise equality, so that signed zeros count.
void expect_same(complex got, complex want, const char* label) {
  // EXPECT_EQ finds 0.0 equal to -0.0, so the signs are checked separately first.
  EXPECT_EQ(std::signbit(got.real()), std::signbit(want.real())) << label;
  EXPECT_EQ(std::signbit(got.imag()), std::signbit(want.imag())) << label;
  EXPECT_EQ(got.real(), want.real()) << label;
  EXPECT_EQ(got.imag(), want.imag()) << label;
}

TEST(ComplexSqrt, BranchesAndSignedZeros) {
  struct Case {
    const char* label;
    complex z, principal, index;
  };
  const Case cases[] = {
      {"positive real", {4.0, 0.0}, {2.0, 0.0}, {2.0, 0.0}},
      {"positive real, -0i", {4.0, -0.0}, {2.0, -0.0}, {2.0, -0.0}},
      {"negative real", {-4.0, 0.0}, {0.0, 2.0}, {0.0, 2.0}},
      {"negative real, -0i", {-4.0, -0.0}, {0.0, -2.0}, {-0.0, 2.0}},
      {"-0 real", {-0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}},
      {"imaginary", {0.0, 2.0}, {1.0, 1.0}, {1.0, 1.0}},
      {"negative imaginary", {0.0, -2.0}, {1.0, -1.0}, {-1.0, 1.0}},
      {"-0 real, imaginary", {-0.0, 8.0}, {2.0, 2.0}, {2.0, 2.0}},
      {"polar, gain", {3.0, -4.0}, {2.0, -1.0}, {-2.0, 1.0}},
  };
  for (const auto& c : cases) {
    expect_same(principal_sqrt(c.z), c.principal, c.label);
    expect_same(index_sqrt(c.z), c.index, c.label);
  }
}

TEST(ComplexSqrt, PolarFormIsARootInTheUpperHalfPlane) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-50.0, 50.0);
  // A thousand random points with both parts in [-50, 50]; tolerances scale with |z|.
  for (int i = 0; i < 1000; ++i) {
    const complex z(u(rng), u(rng));
    const complex n = index_sqrt(z);
    // Non-negative imaginary part, as an index root with loss or gain in the given sign convention
    // needs.
    EXPECT_GE(n.imag(), 0.0);
    EXPECT_LE(std::abs(n * n - z), 2e-15 * std::abs(z)) << z;
    EXPECT_LE(std::abs(principal_sqrt(z) - std::sqrt(z)), 2e-15 * std::abs(n)) << z;
  }
}

}  // namespace
}  // namespace quarnelite::numeric
