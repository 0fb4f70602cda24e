/*
 * Computes the principal complex root with exact branches for purely real and purely imaginary
 * inputs, so signed zeros come out as specified, and builds the index root on it by flipping
 * results into the upper half plane.
 */
#include "numeric/complex_sqrt.hpp"

#include <cmath>

namespace quarnelite::numeric {

std::complex<double> principal_sqrt(std::complex<double> z) noexcept {
  const double re = z.real();
  const double im = z.imag();
  if (im == 0.0) {
    if (!std::signbit(re)) return {std::sqrt(re), im};
    const double s = std::sqrt(-re);
    return {0.0, std::signbit(im) ? -s : s};
  }
  if (re == 0.0) {
    // For example, z = 8i gives t = 2 and the root (2, 2).
    const double t = std::sqrt(std::fabs(im) / 2.0);
    return {t, std::signbit(im) ? -t : t};
  }
  const double r = std::hypot(re, im);
  const double theta = std::atan2(im, re);
  const double root = std::sqrt(r);
  return {root * std::cos(theta / 2.0), root * std::sin(theta / 2.0)};
}

std::complex<double> index_sqrt(std::complex<double> eps) noexcept {
  const auto root = principal_sqrt(eps);
  if (root.imag() < 0.0) return {-root.real(), -root.imag()};
  return root;
}

}  // namespace quarnelite::numeric
