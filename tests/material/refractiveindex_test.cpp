/*
 * Checks `formula`, which evaluates the dispersion formula picked by `kind` from a coefficient
 * list at a wavelength. The checks cover hand-worked rows, a written-out polynomial and Sellmeier
 * sum, a pole, and NaN inputs. The expected values are the square of the index, so rows whose
 * formula gives n compare against n squared.
 */
#include "material/refractiveindex.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarnelite::material::refractiveindex {
namespace {

// One table row: `kind` picks the formula, `c` holds its coefficients in order, and `label` names
// the row in failure output.
struct Case {
  const char* label;
  std::uint8_t kind;
  std::vector<double> c;
  double lambda;
  double expected;
};

TEST(DatabaseFormula, HandComputedValues) {
  // n6 and n5 are indices before squaring. For example, n5 = C1 + C2·λ^C3 with C = {1.5, 0.02, -2}
  // at λ = 2 gives 1.5 + 0.02/4 = 1.505.
  const double n6 = 1.0 + 1.0 / 99.0;
  const double n5 = 1.5 + 0.02 * std::pow(2.0, -2.0);
  const double l = 1.3, l2 = l * l;
  // Empty lists show each kind's base value: 1 for kinds 1, 6 and 8, and 0 for kinds 3, 4 and 7.
  // In the type 1 pole row, 0·1/(1−1) would be NaN, so the result of exactly 1 proves a
  // zero-strength term is dropped rather than evaluated.
  const Case cases[] = {
      {"type 1, one term", 1, {0, 1, 0.1}, 1.0, 1.0 + 1.0 / (1.0 - 0.01)},
      {"type 1, zero term at its pole is skipped", 1, {0, 0, 1}, 1.0, 1.0},
      {"type 1, empty", 1, {}, 1.7, 1.0},
      {"type 2, C3 taken unsquared", 2, {0.5, 1, 0.25}, 1.0, 1.5 + 1.0 / 0.75},
      {"type 3, power terms", 3, {2, 0.5, 2, 0.25, -1}, 2.0, 2.0 + 0.5 * 4.0 + 0.25 / 2.0},
      {"type 3, empty", 3, {}, 2.0, 0.0},
      {"type 4, missing C4, C5: 0^0 = 1", 4, {2, 1}, 3.0, 2.0 + 1.0 / (9.0 - 1.0)},
      {"type 4, empty", 4, {}, 3.0, 0.0},
      {"type 5, n squared", 5, {1.5, 0.02, -2}, 2.0, n5 * n5},
      {"type 6", 6, {0, 1, 100}, 1.0, n6 * n6},
      {"type 6, empty", 6, {}, 1.0, 1.0},
      {"type 7, empty", 7, {}, 1.0, 0.0},
      {"type 8, empty gives X = 0", 8, {}, 1.0, 1.0},
      {"type 8", 8, {0.1, 0.2, 0.01, 0.003}, l,
       (1.0 + 2.0 * (0.1 + 0.2 * l2 / (l2 - 0.01) + 0.003 * l2)) / (1.0 - (0.1 + 0.2 * l2 / (l2 - 0.01) + 0.003 * l2))},
      {"type 9, four coefficients", 9, {2, 0.5, 0.1, 0.3}, l, 2.0 + 0.5 / (l2 - 0.1) + 0.3 * l / (l * l)},
  };
  // EXPECT_DOUBLE_EQ allows four units in the last place, so each row must match its hand formula
  // almost bit for bit.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(formula(c.kind, c.c, c.lambda), c.expected) << c.label;
}

TEST(DatabaseFormula, Type7AgreesWithItsPolynomial) {
  // Silicon (Edwards & Ochoa form): n = C1 + C2 L + C3 L^2 + C4 l^2 + C5 l^4 + C6 l^6.
  const std::vector<double> c = {3.41696, 0.138497, 0.013924, -2.09e-05, 1.48e-09, 0};
  // L = 1/(λ² − 0.028) is the pole term of the polynomial. At λ = 2.5 it is 1/6.222.
  const double l = 2.5, L = 1.0 / (l * l - 0.028);
  const double n = c[0] + c[1] * L + c[2] * L * L + c[3] * l * l + c[4] * std::pow(l, 4);
  EXPECT_NEAR(formula(7, c, l), n * n, 1e-14 * n * n);
  const std::vector<double> pole = {1, 1};
  // At λ = √0.028 the denominator of L vanishes, and the result must not be finite.
  EXPECT_FALSE(std::isfinite(formula(7, pole, std::sqrt(0.028))));
}

TEST(DatabaseFormula, Type1IsTheSellmeierFormOfFusedSilica) {
  const std::vector<double> c = {0, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161};
  const double l2 = 1.55 * 1.55;
  const double eps = 1.0 + 0.6961663 * l2 / (l2 - 0.0684043 * 0.0684043) +
                     0.4079426 * l2 / (l2 - 0.1162414 * 0.1162414) + 0.8974794 * l2 / (l2 - 9.896161 * 9.896161);
  // A relative tolerance of 4e-16 is under two units in the last place, so the three resonance
  // terms must be summed much as written above.
  EXPECT_NEAR(formula(1, c, 1.55), eps, 4e-16 * eps);
}

TEST(DatabaseFormula, UnknownKindsAndNaNCoefficients) {
  // Kinds outside 1 to 9 yield NaN instead of an error.
  EXPECT_TRUE(std::isnan(formula(0, std::vector<double>{1.0}, 1.0)));
  EXPECT_TRUE(std::isnan(formula(10, std::vector<double>{1.0}, 1.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN strength is not zero: its term is kept.
  EXPECT_TRUE(std::isnan(formula(1, std::vector<double>{0, nan, 0.1}, 1.0)));
  // Kind 3 likewise carries a NaN coefficient into its sum.
  EXPECT_TRUE(std::isnan(formula(3, std::vector<double>{0, nan, 2}, 1.0)));
}

}  // namespace
}  // namespace quarnelite::material::refractiveindex
