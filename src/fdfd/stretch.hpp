#pragma once
// The complex coordinate stretch s(p) = 1 + i sigma(p) of one axis of the
// two-dimensional grid: graded PMLs of d_lo = lo h and d_hi = hi h at the two
// ends, with sigma0 = (order + 1)(-ln R) / (2 k0 d) and
//   sigma(p) = sigma0_lo t^order, t = (p_min + d_lo - p) / d_lo, for p < p_min + d_lo,
//   sigma(p) = sigma0_hi t^order, t = (p - (p_max - d_hi)) / d_hi, for p > p_max - d_hi,
// t clamped to [0, 1], and 0 elsewhere and on a Bloch axis. The outermost face
// of a PML has t = 1; a layer of no cells stretches nothing.
#include <complex>
#include <cstddef>

#include "fdfd/grid2d.hpp"

namespace quarnelite::fdfd {

class Stretch {
 public:
  // The axis of n cells of step h starting at p_min, closed by `axis`, with
  // the boundaries' R and order, at vacuum wavenumber k0.
  Stretch(const AxisBoundary& axis, std::size_t n, double h, double p_min, double k0, const Boundaries2d& boundaries);

  double sigma(double p) const;
  std::complex<double> at(double p) const { return {1.0, sigma(p)}; }

 private:
  double p_min_ = 0, p_max_ = 0, d_lo_ = 0, d_hi_ = 0, sigma_lo_ = 0, sigma_hi_ = 0, order_ = 0;
};

}  // namespace quarnelite::fdfd
