#include "mode/region.hpp"

#include <cmath>
#include <string>

#include "format/number.hpp"
#include "units/units.hpp"

namespace quarnelite::mode::region {

Result<Region> Region::ellipse(std::complex<double> centre, double semi_re, double semi_im) {
  if (!units::positive_finite(semi_re) || !std::isfinite(centre.real()) || !std::isfinite(centre.imag()) ||
      !units::positive_finite(semi_im))
    return error::invalid("region", "the centre must be finite and the semi-axes positive and finite, got " +
                                        format::complex(centre) + ", " + format::shortest(semi_re) + " and " +
                                        format::shortest(semi_im));
  const double x = centre.real() / semi_re;
  const double y = centre.imag() / semi_im;
  if (!(centre.real() >= semi_re && x * x + y * y > 1.0))
    return error::invalid("region",
                          "must lie in Re n_eff ≥ 0 and not hold n_eff = 0, where β² = k₀² n_eff² folds n and −n "
                          "together; got centre " +
                              format::complex(centre) + " with semi-axes " + format::shortest(semi_re) + " and " +
                              format::shortest(semi_im));
  return Region(centre, semi_re, semi_im);
}

std::pair<std::complex<double>, std::complex<double>> Region::quadrature(double k0, double t) const {
  const double cos_t = std::cos(t);
  const double sin_t = std::sin(t);
  const std::complex<double> n(centre_.real() + semi_re_ * cos_t, centre_.imag() + semi_im_ * sin_t);
  const std::complex<double> dn(-semi_re_ * sin_t, semi_im_ * cos_t);
  const double k2 = k0 * k0;
  return {k2 * (n * n), 2.0 * k2 * (n * dn)};
}

bool Region::inside(double k0, std::complex<double> lambda) const {
  const std::complex<double> n = std::sqrt(lambda) / k0;
  const double x = (n.real() - centre_.real()) / semi_re_;
  const double y = (n.imag() - centre_.imag()) / semi_im_;
  return x * x + y * y < 1.0;
}

}  // namespace quarnelite::mode::region
