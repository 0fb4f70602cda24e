/*
 * Builds one axis's PML grading and gives the imaginary part of its coordinate stretch at any
 * point. The constructor turns cell counts into layer widths and peak conductivities. On a Bloch
 * axis it returns early, so both widths stay 0 and sigma is 0 everywhere.
 */
#include "fdfd/stretch.hpp"

#include <algorithm>
#include <cmath>

namespace quarnelite::fdfd {

Stretch::Stretch(const AxisBoundary& axis, std::size_t n, double h, double p_min, double k0,
                 const Boundaries2d& boundaries)
    : p_min_(p_min), p_max_(p_min + static_cast<double>(n) * h), order_(boundaries.order) {
  const auto* pml = std::get_if<AxisBoundary::Pml>(&axis.kind);
  if (!pml) return;
  d_lo_ = static_cast<double>(pml->lo) * h;
  d_hi_ = static_cast<double>(pml->hi) * h;
  // With R = 1e-8 and order 3, strength is 4 x 18.42 = 73.7. Dividing by 2 k0 d gives sigma at the
  // outer face, where t = 1.
  const double strength = (boundaries.order + 1) * -std::log(boundaries.reflection);
  if (d_lo_ > 0) sigma_lo_ = strength / (2 * k0 * d_lo_);
  if (d_hi_ > 0) sigma_hi_ = strength / (2 * k0 * d_hi_);
}

double Stretch::sigma(double p) const {
  if (d_lo_ > 0 && p < p_min_ + d_lo_) {
    const double t = std::clamp((p_min_ + d_lo_ - p) / d_lo_, 0.0, 1.0);
    return sigma_lo_ * std::pow(t, order_);
  }
  if (d_hi_ > 0 && p > p_max_ - d_hi_) {
    const double t = std::clamp((p - (p_max_ - d_hi_)) / d_hi_, 0.0, 1.0);
    return sigma_hi_ * std::pow(t, order_);
  }
  return 0.0;
}

}  // namespace quarnelite::fdfd
