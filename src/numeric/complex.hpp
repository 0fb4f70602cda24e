#pragma once
// Small complex helpers every solver uses, written once so that they agree
// to the last bit wherever they are used.
#include <cmath>
#include <complex>
#include <limits>

namespace quarnelite::numeric {

// Both parts finite (neither infinite nor NaN). Pure.
inline bool finite(std::complex<double> z) noexcept { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// exp(i z) = e^(-Im z) (cos Re z + i sin Re z), for the phase and decay of a
// wave over a distance. Pure.
inline std::complex<double> exp_i(std::complex<double> z) noexcept {
  const double m = std::exp(-z.imag());
  return {m * std::cos(z.real()), m * std::sin(z.real())};
}

// The real part of the complex reciprocal 1/(v + 0i): 1/v, and NaN for 0
// (0/0) and for non-finite v, where the complex quotient gives no number.
// Always inlined, so that the instruction-set variants of a kernel hold it
// (isa/isa.hpp). Pure.
[[gnu::always_inline]] inline double reciprocal(double v) noexcept {
  return v == 0 || !std::isfinite(v) ? std::numeric_limits<double>::quiet_NaN() : 1 / v;
}

}  // namespace quarnelite::numeric
