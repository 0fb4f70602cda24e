#pragma once
// The arithmetic of expression programs, shared by constant folding and
// evaluation so that both give the same bits.
#include <cstdint>

namespace quarnelite::expr::parse::ops {

// a^n for whole |n| <= 64 by binary powering (r = a for odd |n|, then
// squarings from the low bits up; 1/r for n < 0), else pow(a, b).
double power(double a, double b);
// The operations by arity. Programs store them as their one-byte codes (see
// code()), so the numbering is part of a compiled program: append only.
// Round takes halves away from zero; sinc is sin x / x, 1 at 0.
enum class Unary : std::uint8_t {
  Negate, Sin, Cos, Tan, Asin, Acos, Atan, Exp, Ln, Log10, Sqrt, Abs, Floor, Ceil, Round, Erf, Tanh, Sinc
};
// Comparisons give 1 or 0.
enum class Infix : std::uint8_t {
  Add, Subtract, Multiply, Divide, Power, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual
};
// Min and max ignore a NaN operand.
enum class Call2 : std::uint8_t { Atan2, Min, Max };
// Clamp(a, b, c) = min(max(a, b), c); smoothstep(a, b, c).
enum class Call3 : std::uint8_t { Clamp, Smoothstep };

template <typename Operation>
constexpr std::uint8_t code(Operation operation) noexcept {
  return static_cast<std::uint8_t>(operation);
}

// An unknown code gives NaN.
double unary(Unary operation, double x);
double infix(Infix operation, double a, double b);
double call2(Call2 operation, double a, double b);
double call3(Call3 operation, double a, double b, double c);

}  // namespace quarnelite::expr::parse::ops
