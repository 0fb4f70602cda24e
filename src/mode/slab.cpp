/*
 * Finds the guided modes of a three-layer slab from the transverse resonance condition.
 * resonance_of builds the phase function F for one polarization and wavelength. F at the higher
 * cladding index gives the cutoff, which fixes how many modes exist. mode_of bisects F(n) = m pi
 * between that cladding index and the core index. SlabMode then evaluates the unnormalised
 * transverse field piecewise from the wave number and decay rates it stores.
 */
#include "mode/slab.hpp"

#include <algorithm>
#include <cmath>

#include "format/number.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::mode::slab {
namespace {

// √max(u, 0); a NaN argument counts as 0.
double root(double u) { return u > 0.0 ? std::sqrt(u) : 0.0; }

// The transverse resonance function of one slab, one polarization, one k0.
struct Resonance {
  double k0;
  double d;
  double n_below, n_core, n_above;
  double rho_below, rho_above;

  // kappa is the core's transverse wave number and the gammas are the claddings' decay rates. root
  // clamps each at 0, so F stays finite for n outside the guided window.
  double kappa(double n) const { return k0 * root(n_core * n_core - n * n); }
  double gamma_below(double n) const { return k0 * root(n * n - n_below * n_below); }
  double gamma_above(double n) const { return k0 * root(n * n - n_above * n_above); }

  double operator()(double n) const {
    const double k = kappa(n);
    // F is the core phase minus the two interface phase shifts and falls as n rises. At n =
    // n_core, kappa is 0 and each atan2 gives pi/2, so F = -pi, below every target m pi >= 0.
    return d * k - std::atan2(rho_below * gamma_below(n), k) - std::atan2(rho_above * gamma_above(n), k);
  }
};

// The root of F(n) = target in (lo, hi), F falling; bisected until no double
// lies between the ends or they are within one ulp of n_core apart.
double bisect(const Resonance& F, double target, double lo, double hi, double tolerance) {
  while (true) {
    const double mid = (lo + hi) * 0.5;
    // When mid rounds onto an end, no double lies between lo and hi and the search is done.
    if (mid <= lo || mid >= hi) return mid;
    if (F(mid) > target)
      lo = mid;
    else
      hi = mid;  // also when F(mid) is NaN
    // tolerance is 2^-52 times n_core, about one unit in the last place at the core index.
    if (hi - lo <= tolerance) return (lo + hi) * 0.5;
  }
}

Resonance resonance_of(const Slab& slab, Polarization polarization, units::Wavelength wavelength) {
  const double wavelength_um = wavelength.value();
  const double core = slab.n_core(), below = slab.n_below(), above = slab.n_above();
  const bool tm = polarization == Polarization::Tm;
  // For TM, the interface shifts are weighted by (n_core/n_cladding)^2; for TE, the weight is 1.
  const double rho_below = tm ? (core / below) * (core / below) : 1.0;
  const double rho_above = tm ? (core / above) * (core / above) : 1.0;
  // k0 = 2 pi / lambda in rad/um, so d k in F is in radians with the thickness in um.
  return Resonance{numeric::two_pi / wavelength_um, slab.thickness().value, below, core, above,
                   rho_below, rho_above};
}

// Mode m of the slab: the root of F(n) = m pi by bisection, or the middle
// of a window too narrow to bisect.
SlabMode mode_of(const Slab& slab, const Resonance& F, std::size_t m, Polarization polarization) {
  const double core = slab.n_core(), n_top = std::max(slab.n_below(), slab.n_above());
  const double tolerance = 0x1p-52 * core;
  // When the higher cladding lies within that tolerance of the core, the window is too narrow to
  // bisect and its midpoint is returned.
  const bool degenerate = core - n_top <= tolerance;
  const double target = static_cast<double>(m) * numeric::pi;
  // The callers ensure F(n_top) > m pi, and F(n_core) = -pi, so the target is bracketed on (n_top,
  // n_core).
  const double n_eff = degenerate ? (core + n_top) * 0.5 : bisect(F, target, n_top, core, tolerance);
  return SlabMode{slab.n_below(), core, slab.n_above(), slab.thickness(), m, n_eff, F.kappa(n_eff),
                  F.gamma_below(n_eff), F.gamma_above(n_eff), polarization};
}

}  // namespace

Result<Slab> Slab::make(double n_below, double n_core, double n_above, double thickness) {
  const auto index_ok = [](double n) { return std::isfinite(n) && n >= 1.0; };
  // Non-finite indices and indices below 1 are refused first, so the ordering test only sees
  // finite values.
  if (!index_ok(n_below) || !index_ok(n_core) || !index_ok(n_above))
    return error::invalid("slab", "indices must be finite and at least 1, got " + format::shortest(n_below) + ", " +
                                      format::shortest(n_core) + ", " + format::shortest(n_above));
  if (!(n_below < n_core && n_above < n_core))
    return error::invalid("slab", "the core (" + format::shortest(n_core) + ") must have the highest index, not " +
                                      format::shortest(n_below) + " and " + format::shortest(n_above));
  if (!units::positive_finite(thickness))
    return error::invalid("slab", "the thickness must be positive, got " + units::Length{thickness}.message());
  return Slab(n_below, n_core, n_above, thickness);
}

double Slab::guided_count(Polarization polarization, units::Wavelength wavelength) const {
  // Mode m is guided while F(n_top) - m pi > 0.
  const double cutoff = resonance_of(*this, polarization, wavelength)(std::max(n_below_, n_above_));
  // Example: a cutoff of 4.0 gives ceil(4/pi) = 2, matching modes(), which builds m = 0 and m = 1
  // because 4 - pi > 0. A cutoff of exactly pi gives 1 in both.
  return cutoff > 0.0 ? std::ceil(cutoff / numeric::pi) : 0.0;
}

std::vector<SlabMode> Slab::modes(Polarization polarization, units::Wavelength wavelength) const {
  const Resonance F = resonance_of(*this, polarization, wavelength);
  std::vector<SlabMode> modes;
  const double cutoff = F(std::max(n_below_, n_above_));
  // The loop stops at the first m with m pi >= cutoff. A cutoff of 0 or less, or NaN, gives no
  // modes.
  for (std::size_t m = 0; cutoff - static_cast<double>(m) * numeric::pi > 0.0; ++m)
    modes.push_back(mode_of(*this, F, m, polarization));
  return modes;
}

std::optional<SlabMode> Slab::fundamental(Polarization polarization, units::Wavelength wavelength) const {
  const Resonance F = resonance_of(*this, polarization, wavelength);
  // The negated test also returns none when F(n_top) is NaN.
  if (!(F(std::max(n_below_, n_above_)) > 0.0)) return std::nullopt;
  return mode_of(*this, F, 0, polarization);
}

// A NaN position falls through to the last branch and gives NaN.
double SlabMode::field_at(double x) const {
  const double t = thickness.value, k = kappa, gb = gamma_below, ga = gamma_above;
  if (polarization == Polarization::Te) {
    const double ratio = gb / k;
    // Below the core, the field grows toward x = 0 and equals 1 there. The ratio gb/k makes the
    // core solution match both that value and that slope at x = 0.
    if (x < 0.0) return std::exp(gb * x);
    if (x <= t) return std::cos(k * x) + ratio * std::sin(k * x);
    // Above the core, the field decays from its value at x = t, so it is continuous at the upper
    // interface.
    return (std::cos(k * t) + ratio * std::sin(k * t)) * std::exp(-ga * (x - t));
  }
  // For TM, c makes the field equal c at x = 0 from both sides and matches the slope divided by
  // n^2 there: c gb / n_below^2 = k / n_core^2.
  const double c = k * (n_below * n_below) / ((n_core * n_core) * gb);
  if (x < 0.0) return c * std::exp(gb * x);
  if (x <= t) return std::sin(k * x) + c * std::cos(k * x);
  return (std::sin(k * t) + c * std::cos(k * t)) * std::exp(-ga * (x - t));
}

}  // namespace quarnelite::mode::slab
