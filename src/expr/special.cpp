/*
 * Each band yields the magnitude for a = |x|, and the final copysign gives it the sign of x. The
 * series band scales its sum by e^(-x^2) and 2/sqrt(pi), the fraction band subtracts erfc from 1,
 * and above 6.5 the magnitude is exactly 1.
 */
#include "expr/special.hpp"

#include <cmath>

namespace quarnelite::expr::special {

double erf(double x) {
  if (std::isnan(x)) return x;
  const double a = std::fabs(x);
  double magnitude;
  if (a < 3) {
    // erf(a) = 2/sqrt(pi) e^(-a^2) sum_k (2a^2)^k a / (1 3 5 ... (2k+1))
    const double x2 = x * x;
    double term = a, sum = a;
    // False only when a is zero: the loop is skipped, sum stays 0, and the result is a zero
    // carrying the sign of x.
    if (a > 1e-17 * a) {
      int k = 0;
      do {
        ++k;
        term = term * (2 * x2) / (2 * k + 1);
        sum = sum + term;
      } while (term > 1e-17 * sum);
    }
    magnitude = std::exp(-x2) * 1.1283791670955126 * sum;
  } else if (a < 6.5) {
    // erfc(a) = e^(-a^2) / (sqrt(pi) f), f = a + (1/2)/(a + (2/2)/(a + ...)).
    double f = a, C = a, D = 0;
    for (int i = 1; i < 200; ++i) {
      const double ai = i / 2.0;
      D = a + ai * D;
      D = D == 0 ? 9.999999999999999e299 : 1 / D;
      C = a + ai / C;
      if (C == 0) C = 1e-300;
      const double delta = C * D;
      f = f * delta;
      if (std::fabs(delta - 1) < 1e-16) break;
    }
    magnitude = 1 - std::exp(-a * a) / (1.7724538509055159 * f);
  } else {
    magnitude = 1;
  }
  return std::copysign(magnitude, x);
}

}  // namespace quarnelite::expr::special
