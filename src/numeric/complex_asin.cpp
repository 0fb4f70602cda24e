/*
 * Evaluates the principal arcsine from the library's own square root and a principal logarithm
 * built from hypot and atan2.
 */
#include "numeric/complex_asin.hpp"

#include <cmath>

#include "numeric/complex_sqrt.hpp"

namespace quarnelite::numeric {

std::complex<double> principal_asin(std::complex<double> z) noexcept {
  const std::complex<double> root = principal_sqrt(std::complex<double>(1.0, 0.0) - z * z);
  const std::complex<double> w = std::complex<double>(-z.imag(), z.real()) + root;  // i z + sqrt(1 - z^2)
  // atan2 keeps the sign of Im w on the negative real axis.
  const std::complex<double> ln{std::log(std::hypot(w.real(), w.imag())), std::atan2(w.imag(), w.real())};
  return {ln.imag(), -ln.real()};  // -i ln
}

}  // namespace quarnelite::numeric
