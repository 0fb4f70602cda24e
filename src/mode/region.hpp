#pragma once
// A search region of waveguide modes: an ellipse in the complex effective
// index plane, mapped to the eigenvalue plane beta^2 = k0^2 n_eff^2.
#include <complex>
#include <utility>

#include "error/error.hpp"

namespace quarnelite::mode::region {

class Region {
 public:
  // The ellipse with the given centre and semi-axes along Re and Im n_eff.
  // Errors (invalid "region"): a non-finite centre or a semi-axis not positive
  // and finite; an ellipse reaching Re n_eff < 0 or holding n_eff = 0, where n
  // and -n give one eigenvalue.
  static Result<Region> ellipse(std::complex<double> centre, double semi_re, double semi_im);

  std::complex<double> centre() const { return centre_; }
  double semi_re() const { return semi_re_; }
  double semi_im() const { return semi_im_; }

  // The boundary as a closed curve of the eigenvalue plane at parameter t
  // (radians): (z, dz/dt) with n(t) = c + a cos t + i b sin t, z = k0^2 n^2,
  // dz/dt = 2 k0^2 n(t) (-a sin t + i b cos t). Symmetric about the real axis
  // when Im c = 0.
  std::pair<std::complex<double>, std::complex<double>> quadrature(double k0, double t) const;

  // Strictly inside: n = sqrt(lambda) / k0 (principal root) satisfies
  // ((Re n - Re c)/a)^2 + ((Im n - Im c)/b)^2 < 1. Safe from any thread.
  bool inside(double k0, std::complex<double> lambda) const;

 private:
  Region(std::complex<double> centre, double semi_re, double semi_im)
      : centre_(centre), semi_re_(semi_re), semi_im_(semi_im) {}
  std::complex<double> centre_;
  double semi_re_;
  double semi_im_;
};

}  // namespace quarnelite::mode::region
