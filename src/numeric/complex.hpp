#pragma once
// Small complex helpers every solver uses, written once so that they agree
// to the last bit wherever they are used.
#include <cmath>
#include <complex>

namespace quarnelite::numeric {

// Both parts finite (neither infinite nor NaN). Pure.
inline bool finite(std::complex<double> z) noexcept { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// exp(i z) = e^(-Im z) (cos Re z + i sin Re z), for the phase and decay of a
// wave over a distance. Pure.
inline std::complex<double> exp_i(std::complex<double> z) noexcept {
  const double m = std::exp(-z.imag());
  return {m * std::cos(z.real()), m * std::sin(z.real())};
}

}  // namespace quarnelite::numeric
