/*
 * Evaluates single operations on doubles chosen by an operation enum. Each function is a switch
 * over its enum, and a code outside the listed cases gives NaN.
 */
#include "expr/parse/ops.hpp"

#include <cmath>

#include "expr/special.hpp"

namespace quarnelite::expr::parse::ops {

double power(double a, double b) {
  // Whole exponents up to 64 use repeated squaring. For b=5: r=a, then base=a² (bit clear), then
  // base=a⁴ and r=a·a⁴=a⁵. For b=0 the result is 1 whatever a is.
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

double unary(Unary operation, double x) {
  switch (operation) {
    case Unary::Negate: return -x;
    case Unary::Sin: return std::sin(x);
    case Unary::Cos: return std::cos(x);
    case Unary::Tan: return std::tan(x);
    case Unary::Asin: return std::asin(x);
    case Unary::Acos: return std::acos(x);
    case Unary::Atan: return std::atan(x);
    case Unary::Exp: return std::exp(x);
    case Unary::Ln: return std::log(x);
    case Unary::Log10: return std::log10(x);
    case Unary::Sqrt: return std::sqrt(x);
    case Unary::Abs: return std::fabs(x);
    case Unary::Floor: return std::floor(x);
    case Unary::Ceil: return std::ceil(x);
    // 0.49999999999999994 is the largest double below one half. Adding 0.5 to that same value
    // would round up to 1.0 and trunc would give 1, while this sum stays below 1. 2.5 still
    // becomes 3.
    case Unary::Round: return std::trunc(x + std::copysign(0.49999999999999994, x));
    case Unary::Erf: return special::erf(x);
    case Unary::Tanh: return std::tanh(x);
    case Unary::Sinc: return x == 0 ? 1.0 : std::sin(x) / x;
  }
  return std::nan("");
}

double infix(Infix operation, double a, double b) {
  switch (operation) {
    case Infix::Add: return a + b;
    case Infix::Subtract: return a - b;
    case Infix::Multiply: return a * b;
    case Infix::Divide: return a / b;
    case Infix::Power: return power(a, b);
    case Infix::Less: return a < b ? 1 : 0;
    case Infix::LessEqual: return a <= b ? 1 : 0;
    case Infix::Greater: return a > b ? 1 : 0;
    case Infix::GreaterEqual: return a >= b ? 1 : 0;
    case Infix::Equal: return a == b ? 1 : 0;
    case Infix::NotEqual: return a != b ? 1 : 0;
  }
  return std::nan("");
}

double call2(Call2 operation, double a, double b) {
  switch (operation) {
    case Call2::Atan2: return std::atan2(a, b);
    case Call2::Min: return std::fmin(a, b);
    case Call2::Max: return std::fmax(a, b);
  }
  return std::nan("");
}

double call3(Call3 operation, double a, double b, double c) {
  // For clamp(15, 0, 10), fmax gives 15 and fmin then gives 10.
  if (operation == Call3::Clamp) return std::fmin(std::fmax(a, b), c);
  // t is c's position from a to b, held to [0,1], then eased as 3t²−2t³. With a=0, b=10, c=5:
  // t=0.5 and the result is 0.5.
  double t = (c - a) / (b - a);
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  return t * t * (3 - 2 * t);
}

}  // namespace quarnelite::expr::parse::ops
