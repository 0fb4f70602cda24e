/*
 * Evaluates the numbered database formulas. formula picks one helper by kind. Each helper reads
 * its coefficients through the one-based Coefficients accessor, which turns indices past the list
 * into 0, and returns the permittivity. Types 5 to 7 build an index first and square it.
 */
#include "material/refractiveindex.hpp"

#include <cmath>
#include <limits>

namespace quarnelite::material::refractiveindex {
namespace {

// C(i), counted from 1; past the end of the list it is 0.
struct Coefficients {
  std::span<const double> values;
  // i is one-based, so i = 1 reads values[0]. A short list therefore acts like one padded with
  // zeros: with three values, C(4) onward all read 0.
  double operator()(std::size_t i) const noexcept { return i <= values.size() ? values[i - 1] : 0.0; }
};

// Types 1 and 2: 1 + C1 + sum of Sellmeier-like fractions. `squared` tells
// whether the resonance coefficient is squared (type 1) or taken as is (2).
double sellmeier(const Coefficients& c, double lambda, bool squared) noexcept {
  const double l2 = lambda * lambda;
  double sum = 0.0;
  for (std::size_t i = 1; i <= 8; ++i) {
    const double strength = c(2 * i);
    // Skipping a zero strength keeps an absent term from giving 0/0 when lambda^2 equals its
    // resonance. Example: type 1 with {0, 1, 0.1} at lambda 1 gives 1/(1 - 0.01) + (0 + 1), about
    // 2.0101.
    if (strength == 0.0) continue;
    const double resonance = c(2 * i + 1);
    sum += strength * l2 / (l2 - (squared ? resonance * resonance : resonance));
  }
  // The constant is added after all terms so the summation order is the documented one, whatever
  // the coefficient values.
  return sum + (c(1) + 1.0);
}

// Types 3 and 5: C1 + sum of C(2i) l^C(2i+1).
double power_series(const Coefficients& c, double lambda) noexcept {
  double sum = 0.0;
  for (std::size_t i = 1; i <= 8; ++i) {
    const double factor = c(2 * i);
    if (factor == 0.0) continue;
    // A missing exponent reads 0 and pow(lambda, 0) is 1, so a lone C(2i) at the end of the list
    // acts as a constant term.
    sum += factor * std::pow(lambda, c(2 * i + 1));
  }
  return sum + c(1);
}

double type4(const Coefficients& c, double lambda) noexcept {
  const double l2 = lambda * lambda;
  double eps = c(1);
  // Only the numerators C2 and C6 are tested. A zero one skips its whole fraction, including both
  // pow calls.
  if (c(2) != 0.0) eps += c(2) * std::pow(lambda, c(3)) / (l2 - std::pow(c(4), c(5)));
  if (c(6) != 0.0) eps += c(6) * std::pow(lambda, c(7)) / (l2 - std::pow(c(8), c(9)));
  double powers = 0.0;
  for (std::size_t j = 10; j <= 16; j += 2) {
    if (c(j) == 0.0) continue;
    powers += c(j) * std::pow(lambda, c(j + 1));
  }
  return eps + powers;
}

double type6(const Coefficients& c, double lambda) noexcept {
  // Type 6 works in 1/lambda^2. The sum is an index, squared on return, so the type gives n^2 and
  // not n.
  const double inverse_l2 = 1.0 / (lambda * lambda);
  double sum = 0.0;
  for (std::size_t i = 1; i <= 5; ++i) {
    const double strength = c(2 * i);
    if (strength == 0.0) continue;
    sum += strength / (c(2 * i + 1) - inverse_l2);
  }
  const double n = sum + (c(1) + 1.0);
  return n * n;
}

double type7(const Coefficients& c, double lambda) noexcept {
  const double l2 = lambda * lambda;
  // L uses a fixed shift of lambda^2 that no coefficient changes. L is reused for the C3 L^2 term.
  const double L = 1.0 / (l2 - 0.028);
  const double n = c(1) + c(2) * L + (c(3) * L) * L + c(4) * l2 + (c(5) * l2) * l2 + ((c(6) * l2) * l2) * l2;
  return n * n;
}

double type8(const Coefficients& c, double lambda) noexcept {
  const double l2 = lambda * lambda;
  const double X = c(1) + c(2) * l2 / (l2 - c(3)) + c(4) * l2;
  // Besides l^2 = C3, X = 1 is a second pole, where the denominator vanishes.
  return (1.0 + 2.0 * X) / (1.0 - X);
}

double type9(const Coefficients& c, double lambda) noexcept {
  const double l2 = lambda * lambda;
  const double shifted = lambda - c(5);
  return c(1) + c(2) / (l2 - c(3)) + c(4) * shifted / (shifted * shifted + c(6));
}

}  // namespace

double formula(std::uint8_t kind, std::span<const double> coefficients, double wavelength_um) noexcept {
  const Coefficients c{coefficients};
  const double lambda = wavelength_um;
  switch (kind) {
    case 1: return sellmeier(c, lambda, true);
    case 2: return sellmeier(c, lambda, false);
    case 3: return power_series(c, lambda);
    case 4: return type4(c, lambda);
    case 5: {
      const double n = power_series(c, lambda);
      return n * n;
    }
    case 6: return type6(c, lambda);
    case 7: return type7(c, lambda);
    case 8: return type8(c, lambda);
    case 9: return type9(c, lambda);
    // Kind 0 and kinds above 9 land here. No error is reported; the caller only sees NaN.
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace quarnelite::material::refractiveindex
