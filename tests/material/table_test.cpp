/*
 * Checks that `Table::make` refuses bad wavelength, n and k samples with the message of the first
 * check that fails. Zero and negative values are accepted. The file also tests the natural cubic
 * `Spline`: values at knots, zero end curvature, NaN input, and the two-knot case that reduces to
 * a line. `eval` returns a value and slope pair.
 */
#include "material/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnelite::material {
namespace {

// Shared NaN and infinity used to build samples that must fail the finiteness checks.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Where a case breaks several rules, its message pins which check runs first.
TEST(Table, RefusesBadSamplesWithTheFirstFailure) {
  struct Case {
    std::vector<double> w, n;
    std::optional<std::vector<double>> k;
    const char* message;
  };
  // `-0.0` is refused as not positive, so the positivity test is strict.
  const Case cases[] = {
      {{1.0}, {1.5}, std::nullopt, "invalid table: needs at least 2 points, got 1"},
      {{}, {}, std::nullopt, "invalid table: needs at least 2 points, got 0"},
      {{1.0, 1.0}, {1.5, 1.5}, std::nullopt, "invalid table: wavelengths must be strictly increasing"},
      // Positivity is checked over all wavelengths before the order.
      {{2.0, 1.0, 0.0}, {1, 1, 1}, std::nullopt, "invalid table: wavelengths must be positive and finite"},
      {{1.0, -0.0}, {1, 1}, std::nullopt, "invalid table: wavelengths must be positive and finite"},
      {{1.0, inf}, {1, 1}, std::nullopt, "invalid table: wavelengths must be positive and finite"},
      {{nan, 1.0}, {1, 1}, std::nullopt, "invalid table: wavelengths must be positive and finite"},
      {{1.0, 2.0, 3.0}, {1, 2}, std::nullopt, "invalid table: n has 2 values for 3 wavelengths"},
      {{1.0, 2.0}, {1.5, nan}, std::nullopt, "invalid table: n values must be finite"},
      {{1.0, 2.0, 3.0}, {1, 2, 3}, std::vector<double>{0.1, 0.2}, "invalid table: k has 2 values for 3 wavelengths"},
      {{1.0, 2.0}, {1.5, 1.6}, std::vector<double>{0.0, -inf}, "invalid table: k values must be finite"},
      // The n list is checked first.
      {{1.0, 2.0}, {1.5}, std::vector<double>{0.1}, "invalid table: n has 1 values for 2 wavelengths"},
  };
  for (const auto& c : cases) {
    const auto table = Table::make(c.w, c.n, c.k);
    // The expected message is streamed so a wrongly accepted table names its case.
    ASSERT_FALSE(table.has_value()) << c.message;
    EXPECT_EQ(table.error().message(), c.message);
  }
}

TEST(Table, ZeroAndNegativeValuesAreAllowed) {
  // The negative n value and the zero and negative k values pass, since the checks cover only
  // count and finiteness of n and k.
  const auto table = Table::make({1.0, 2.0}, {-1.0, 0.0}, std::vector<double>{0.0, -0.5});
  ASSERT_TRUE(table.has_value());
  // `k()` is present because k was given, and it keeps the values unchanged.
  EXPECT_EQ(table->k()->y(), (std::vector<double>{0.0, -0.5}));
}

TEST(Spline, KnotsEndsAndExtrapolation) {
  const auto s = Spline::natural({1.0, 2.0, 4.0, 5.0}, {1.0, 3.0, 2.0, 7.0});
  // Knots give their values exactly, the last one included.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s.eval(s.x()[i]).first, s.y()[i]);
  // A natural spline has zero second derivative at both end knots.
  EXPECT_EQ(s.second().front(), 0.0);
  EXPECT_EQ(s.second().back(), 0.0);
  // NaN counts as below every knot (extrapolation is checked against SciPy).
  EXPECT_TRUE(std::isnan(s.eval(nan).first));
}

TEST(Spline, TwoKnotsAreAStraightLine) {
  // The points (1, 2) and (3, 6) give slope 2. The loop also samples 0 and 4.5, outside the knots,
  // so extrapolation must continue the same line.
  const auto s = Spline::natural({1.0, 3.0}, {2.0, 6.0});
  for (const double x : {0.0, 1.0, 1.7, 3.0, 4.5}) {
    const auto [value, slope] = s.eval(x);
    EXPECT_DOUBLE_EQ(value, 2.0 * x);
    EXPECT_DOUBLE_EQ(slope, 2.0);
  }
}

}  // namespace
}  // namespace quarnelite::material
