#pragma once
// The arithmetic of expression programs, shared by constant folding and
// evaluation so that both give the same bits.
#include <cstdint>

namespace quarnelite::expr::parse::ops {

// a^n for whole |n| <= 64 by binary powering (r = a for odd |n|, then
// squarings from the low bits up; 1/r for n < 0), else pow(a, b).
double power(double a, double b);
// Unary codes 0..17: negation, sin, cos, tan, asin, acos, atan, exp, ln,
// log10, sqrt, abs, floor, ceil, round (halves away from zero), erf, tanh,
// sinc (sin x / x, 1 at 0).
double unary(std::uint8_t code, double x);
// Infix codes 0..10: + - * / ^ < <= > >= == != (comparisons give 1 or 0).
double infix(std::uint8_t code, double a, double b);
// Call2 codes: 0 atan2(a, b), 1 min, 2 max (a NaN operand is ignored).
double call2(std::uint8_t code, double a, double b);
// Call3 codes: 0 clamp(a, b, c) = min(max(a, b), c); 1 smoothstep(a, b, c).
double call3(std::uint8_t code, double a, double b, double c);

}  // namespace quarnelite::expr::parse::ops
