#pragma once
// Four-port couplers: the ideal point coupler and the directional coupler of
// two supermodes. Ports o1, o2 on one side, o3, o4 on the other: o1 passes to
// o4 and crosses to o3, o2 passes to o3 and crosses to o4.
#include "circuit/components/closed_form.hpp"
#include "circuit/components/waveguide.hpp"

namespace quarnelite::circuit::components::coupler {

// 10^(-x/20) as exp(-0.11512925464970229 x): the amplitude of a loss of x dB.
inline double amplitude_of_db(double x) { return std::exp(-0.11512925464970229 * x); }

class Coupler final : public ClosedForm {
 public:
  // Parameter "coupling" (power ratio, 0.5, 0..1); excess loss 0 dB.
  Coupler();
  // x = +-0 or positive finite, else "invalid coupler: the excess loss must be
  // at least 0 dB, got {}".
  Result<Coupler> with_excess_loss(double x) const;
  Provenance provenance() const override;
  // through a sqrt(1 - K), cross i a sqrt(K), a = 10^(-excess/20).
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;
  bool wavelength_independent() const override { return true; }

 private:
  bool singular(std::span<const double> values) const override;
  std::string fields() const override;
  double excess_loss_ = 0.0;
};

struct Supermodes {
  waveguide::Dispersion even;
  waveguide::Dispersion odd;
};

class DirectionalCoupler final : public ClosedForm {
 public:
  // The even index must exceed the odd one at the even mode's wavelength, else
  // "invalid directional coupler: the even supermode's index must be above
  // the odd one's, got {} and {}". Lc = l_e / (2 dn); parameter "length"
  // (um, Lc/2, 0..max(20 Lc, 10000)).
  static Result<DirectionalCoupler> make(Supermodes modes);
  Provenance provenance() const override;
  // through u cos z, cross i u sin z with u = exp(L (g_e + g_o)/2),
  // z = L ((b_e - b_o)/2 + i (a_e - a_o)/2).
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;
  double crossover_length() const noexcept { return crossover_; }

 private:
  DirectionalCoupler(Supermodes modes, double crossover);
  std::string fields() const override;
  Supermodes modes_;
  double crossover_;
  std::string source_;
};

}  // namespace quarnelite::circuit::components::coupler
