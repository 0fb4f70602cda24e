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

// reciprocal over a run of values, computed again only where the value
// changes: structures are mostly runs of one value. One value has one
// reciprocal (+0 and -0 both give NaN), so the bits are reciprocal's.
class RunReciprocal {
 public:
  [[gnu::always_inline]] double operator()(double v) noexcept {
    if (v != last_) last_ = v, reciprocal_ = reciprocal(v);
    return reciprocal_;
  }

 private:
  double last_ = 1, reciprocal_ = 1;
};

}  // namespace quarnelite::numeric
