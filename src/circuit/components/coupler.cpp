/*
 * Builds the two four-port couplers as closed-form models: each turns its dual parameter values
 * into a through and a cross amplitude, and a shared helper places them. The ideal coupler reads
 * only the coupling and its own excess loss. The directional coupler fixes a cross-over length
 * once in make and evaluates both supermodes' propagation at each wavelength. Settings change by
 * copying, so with_excess_loss leaves the original untouched.
 */
#include "circuit/components/coupler.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "format/number.hpp"

namespace quarnelite::circuit::components::coupler {
namespace {

const Complex kI(0.0, 1.0);
const std::vector<std::string> kFour = {"o1", "o2", "o3", "o4"};

// The same amplitudes at their eight places.
Entries four_port(const Dual& through, const Dual& cross) {
  // Indices run o1=0 to o4=3, and each amplitude sits at both (i, j) and (j, i), so the matrix is
  // symmetric and has no reflections.
  return {{3, 0, through}, {0, 3, through}, {2, 1, through}, {1, 2, through},
          {2, 0, cross},   {0, 2, cross},   {3, 1, cross},   {1, 3, cross}};
}

// Both +0 and -0 compare equal to 0.0; NaN, infinities and negatives fail.
bool loss_accepted(double x) { return x == 0.0 || units::positive_finite(x); }

}  // namespace

Coupler::Coupler()
    : ClosedForm("coupler", circuit::ports(kFour), {Parameter{"coupling", "", 0.5, 0.0, 1.0}}) {}

Result<Coupler> Coupler::with_excess_loss(double x) const {
  if (!loss_accepted(x))
    return error::invalid("coupler", "the excess loss must be at least 0 dB, got " + format::shortest(x));
  auto changed = *this;
  changed.excess_loss_ = x;
  return changed;
}

Provenance Coupler::provenance() const {
  return Provenance{Fidelity::Analytic,
                    "an ideal 2 × 2 coupler, through √(1 − κ²), across iκ (the lossless point coupler of Yariv, "
                    "IEEE J. Quantum Electron. 9, 919 (1973)), " +
                        format::shortest(excess_loss_) + " dB excess loss",
                    0.0, std::nullopt};
}

Entries Coupler::entries(std::span<const Dual> v, units::Wavelength) const {
  const double a = amplitude_of_db(excess_loss_);
  const Dual k = v[0];
  // At coupling 0.5 with 0 dB loss, through is 0.7071 and cross 0.7071i, whose powers sum to 1; a
  // 3 dB loss scales both by a ≈ 0.708.
  const Dual through = a * dual::sqrt(Dual(1.0) - k);
  const Dual cross = Dual(kI * a) * dual::sqrt(k);
  return four_port(through, cross);
}

// At 0 or 1 one root's value is zero, and dual::sqrt divides the derivative by it, giving
// non-finite parts.
bool Coupler::singular(std::span<const double> v) const { return v[0] <= 0.0 || v[0] >= 1.0; }

std::string Coupler::fields() const { return "excess_loss: " + format::debug(excess_loss_); }

Result<DirectionalCoupler> DirectionalCoupler::make(Supermodes modes) {
  const double le = modes.even.wavelength.value();
  // Both indices are taken at the even mode's reference wavelength, and the negated test also
  // rejects a NaN difference; l_e = 1.55 with dn = 0.01 gives Lc = 77.5 µm.
  const double dn = modes.even.index(le) - modes.odd.index(le);
  if (!(dn > 0))
    return error::invalid("directional coupler",
                          fmt::format("the even supermode's index must be above the odd one's, got {} and {}",
                                      format::shortest(modes.even.effective_index),
                                      format::shortest(modes.odd.effective_index)));
  return DirectionalCoupler(modes, le / (2.0 * dn));
}

DirectionalCoupler::DirectionalCoupler(Supermodes modes, double crossover)
    : ClosedForm("directional coupler", circuit::ports(kFour),
                 {Parameter{"length", "µm", crossover / 2.0, 0.0,
                            std::isnan(20.0 * crossover) ? 10000.0 : std::max(20.0 * crossover, 10000.0)}}),
      modes_(modes),
      crossover_(crossover),
      source_("coupled-mode theory from two supermodes (the even/odd supermode picture of Yariv, IEEE J. Quantum "
              "Electron. 9, 919 (1973)): n_eff " +
              format::fixed(modes.even.effective_index, 6) + " and " + format::fixed(modes.odd.effective_index, 6) +
              " at " + format::shortest(modes.even.wavelength.value()) + " um, cross-over length " +
              format::fixed(crossover, 3) + " um") {}

Provenance DirectionalCoupler::provenance() const {
  return Provenance{Fidelity::Analytic, source_, 0.0, std::nullopt};
}

Entries DirectionalCoupler::entries(std::span<const Dual> v, units::Wavelength wavelength) const {
  const double l = wavelength.value();
  const double be = modes_.even.beta(l), bo = modes_.odd.beta(l);
  const double ae = modes_.even.alpha(), ao = modes_.odd.alpha();
  const Complex ge = kI * be - ae, go = kI * bo - ao;
  const Dual length = v[0];
  // u carries the two supermodes' mean propagation and loss, and z equals L (γe − γo)/(2i).
  // Lossless at the reference wavelength, z = π dn L / l_e, so L = Lc gives z = π/2: through 0,
  // full cross.
  const Dual u = dual::exp(length * Dual((ge + go) / 2.0));
  const Dual z = length * Dual(Complex((be - bo) / 2.0, (ae - ao) / 2.0));
  return four_port(u * dual::cos(z), Dual(kI) * u * dual::sin(z));
}

std::string DirectionalCoupler::fields() const {
  return "modes: Supermodes { even: " + modes_.even.debug() + ", odd: " + modes_.odd.debug() + " }";
}

}  // namespace quarnelite::circuit::components::coupler
