/*
 * Checks `Region::above`, which builds an ellipse in the effective-index plane from a threshold
 * and a highest index, and its refusals. It also checks `search`, which returns the eigenpairs
 * whose effective index √λ/k0 lies inside a region, sorted by descending real part. The search is
 * checked for odd and even quadrature point counts, a one-point refusal, and a stop callback.
 */
#include "mode/region.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../support/error_reason.hpp"
#include "numeric/complex_sqrt.hpp"

namespace quarnelite::mode::region {
namespace {

using Complex = std::complex<double>;
using testing::reason;

TEST(Region, AboveSpansThresholdToTheWidenedHighestIndex) {
  // With threshold 1.5 and highest 3.5, the real span is 2.6 ± 1.1, that is 1.5 to 3.7. The
  // imaginary semi-axis is half the real one.
  const auto region = Region::above(1.5, 3.5).value();
  EXPECT_DOUBLE_EQ(region.centre().real(), 2.6);
  EXPECT_EQ(region.centre().imag(), 0.0);
  EXPECT_DOUBLE_EQ(region.semi_re(), 1.1);
  EXPECT_DOUBLE_EQ(region.semi_im(), 0.55);
  struct Case {
    double threshold, highest;
    const char* expected;
  };
  // The threshold must satisfy 0 < threshold < highest, and NaN or infinite inputs fail this same
  // check. In the last case, 1.7e308 passes it, but the widened high end overflows to inf and a
  // second check refuses it.
  const Case cases[] = {
      {2, 1.5, "region | no guided mode lies above 2: the threshold must be positive and below the highest index, 1.5"},
      {0, 1.5, "region | no guided mode lies above 0: the threshold must be positive and below the highest index, 1.5"},
      {1, INFINITY, "region | no guided mode lies above 1: the threshold must be positive and below the highest index, inf"},
      {NAN, 2, "region | no guided mode lies above NaN: the threshold must be positive and below the highest index, 2"},
      {1, 1.7e308, "region | the indices must satisfy 0 < low < high, got 1 and inf"},
  };
  // Compares the full reason text of each refusal.
  for (const auto& c : cases) EXPECT_EQ(reason(Region::above(c.threshold, c.highest).error()), c.expected);
}

// A diagonal matrix with known effective indices: the search returns those
// inside the ellipse by Re sqrt(lambda) descending,
// on a symmetric (16 points) and a non-symmetric (15 points) rule.
TEST(Region, SearchSortsByEffectiveIndex) {
  const double k0 = 2 * std::numbers::pi / 1.55;
  // The diagonal entries are k0²·n², so the eigenvalues are known exactly. Against the ellipse 2.1
  // ± 0.5 by ±0.3, 3.0 and 1.2 fall outside. 2.3 lies inside, since (0.2/0.5)² = 0.16, and so does
  // 2.0 ± 0.1i, since 0.04 + 0.11 < 1. That leaves four pairs.
  const Complex indices[] = {{2.0, -0.1}, {3.0, 0.0}, {2.2, 0.0}, {2.0, 0.1}, {1.2, 0.0}, {2.3, 0.0}};
  std::vector<eigen::Triplet> triplets;
  for (std::size_t i = 0; i < 6; ++i) triplets.push_back({i, i, k0 * k0 * indices[i] * indices[i]});
  const auto region = Region::ellipse({2.1, 0.0}, 0.5, 0.3).value();
  for (const std::size_t points : {16u, 15u}) {
    SearchOptions options;
    options.points = points;
    // The stop callback returns false, so the search runs to completion. A success comes back as
    // an expected that holds an optional result.
    const auto found = search(6, triplets, {}, region, k0, options, [] { return false; });
    ASSERT_TRUE(found.has_value()) << found.error().message();
    ASSERT_TRUE(found->has_value());
    const auto& pairs = (*found)->pairs;
    ASSERT_EQ(pairs.size(), 4u) << points;
    ASSERT_EQ((*found)->residuals.size(), 4u);
    // The pair 2 +- 0.1i ties only up to rounding, which then decides.
    const Complex expected[] = {{2.3, 0.0}, {2.2, 0.0}, {2.0, 0.1}, {2.0, -0.1}};
    std::vector<Complex> got;
    for (const auto& p : pairs) got.push_back(numeric::principal_sqrt(p.value) / k0);
    // Puts 2.0 + 0.1i before its conjugate whatever order rounding chose, so the comparison below
    // does not depend on it.
    if (got[2].imag() < 0) std::swap(got[2], got[3]);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_LT(std::abs(got[i] - expected[i]), 1e-9) << points << " " << i;
    // The ordering check uses the returned eigenvalues directly, not the swapped copies.
    for (std::size_t i = 0; i + 1 < 4; ++i)
      EXPECT_GE(numeric::principal_sqrt(pairs[i].value).real(), numeric::principal_sqrt(pairs[i + 1].value).real());
  }
  SearchOptions odd;
  // A single quadrature point is below the minimum of two and is refused as an error, not an empty
  // result.
  odd.points = 1;
  EXPECT_EQ(search(6, triplets, {}, region, k0, odd, [] { return false; }).error().message(),
            "invalid contour eigensolver: the quadrature takes at least 2 points, an even number on a curve "
            "symmetric about the real axis; got 1");
  // A callback that asks to stop yields success with an empty optional, not an error.
  const auto stopped = search(6, triplets, {}, region, k0, SearchOptions{}, [] { return true; });
  ASSERT_TRUE(stopped.has_value());
  EXPECT_FALSE(stopped->has_value());
}

}  // namespace
}  // namespace quarnelite::mode::region
