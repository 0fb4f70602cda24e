#include "expr/parse/ops.hpp"

#include <cmath>

#include "expr/special.hpp"

namespace quarnelite::expr::parse::ops {

double power(double a, double b) {
  if (std::fabs(b) <= 64 && std::trunc(b) == b) {
    const auto n = static_cast<unsigned>(std::fabs(b));
    double r = (n & 1) ? a : 1.0;
    double base = a;
    for (unsigned m = n >> 1; m; m >>= 1) {
      base = base * base;
      if (m & 1) r = r * base;
    }
    return b < 0 ? 1 / r : r;
  }
  return std::pow(a, b);
}

double unary(std::uint8_t code, double x) {
  switch (code) {
    case 0: return -x;
    case 1: return std::sin(x);
    case 2: return std::cos(x);
    case 3: return std::tan(x);
    case 4: return std::asin(x);
    case 5: return std::acos(x);
    case 6: return std::atan(x);
    case 7: return std::exp(x);
    case 8: return std::log(x);
    case 9: return std::log10(x);
    case 10: return std::sqrt(x);
    case 11: return std::fabs(x);
    case 12: return std::floor(x);
    case 13: return std::ceil(x);
    case 14: return std::trunc(x + std::copysign(0.49999999999999994, x));
    case 15: return special::erf(x);
    case 16: return std::tanh(x);
    case 17: return x == 0 ? 1.0 : std::sin(x) / x;
    default: return std::nan("");
  }
}

double infix(std::uint8_t code, double a, double b) {
  switch (code) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    case 3: return a / b;
    case 4: return power(a, b);
    case 5: return a < b ? 1 : 0;
    case 6: return a <= b ? 1 : 0;
    case 7: return a > b ? 1 : 0;
    case 8: return a >= b ? 1 : 0;
    case 9: return a == b ? 1 : 0;
    case 10: return a != b ? 1 : 0;
    default: return std::nan("");
  }
}

double call2(std::uint8_t code, double a, double b) {
  switch (code) {
    case 0: return std::atan2(a, b);
    case 1: return std::fmin(a, b);
    case 2: return std::fmax(a, b);
    default: return std::nan("");
  }
}

double call3(std::uint8_t code, double a, double b, double c) {
  if (code == 0) return std::fmin(std::fmax(a, b), c);
  double t = (c - a) / (b - a);
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return t * t * (3 - 2 * t);
}

}  // namespace quarnelite::expr::parse::ops
