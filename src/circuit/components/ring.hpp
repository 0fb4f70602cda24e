#pragma once
// Ring resonators from point couplers: the all-pass ring (ports in, through)
// and the add-drop ring (in, through, add, drop).
#include "circuit/components/closed_form.hpp"
#include "circuit/components/waveguide.hpp"

namespace quarnelite::circuit::components::ring {

// "in", "through" (and "add", "drop") with the guide's mode when known.
std::vector<Port> ring_ports(const waveguide::Dispersion& guide, bool add_drop);
// "length" (um, 20 pi, 1..100000), "coupling" ("", 0.1, 0..1), and for an
// add-drop ring "coupling_drop" ("", 0.1, 0..1).
std::vector<Parameter> ring_parameters(bool add_drop);

// What both rings share: the checked guide, the loss per round trip and
// their debug fields.
template <class Self>
class Ring : public ClosedForm {
 public:
  // The guide needs n_eff > 0, n_g > 0 and a loss >= 0, else "invalid ring:
  // needs a positive effective and group index and a loss of at least 0, got
  // {}, {} and {} dB/cm". Round-trip loss 0 dB.
  static Result<Self> make(waveguide::Dispersion guide);
  // "invalid ring: the loss per round trip must be at least 0 dB, got {}".
  Result<Self> with_round_trip_loss(double x) const;

 protected:
  Ring(std::string kind, waveguide::Dispersion guide, bool add_drop);
  std::string fields() const override;
  waveguide::Dispersion guide_;
  double round_trip_loss_ = 0.0;
};

class AllPassRing final : public Ring<AllPassRing> {
 public:
  Provenance provenance() const override;
  // T = (r - a) / (1 - r a), r = sqrt(1 - K), a = 10^(-loss/20) e^(gamma L).
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;

 private:
  friend Ring;
  explicit AllPassRing(waveguide::Dispersion guide);
  bool singular(std::span<const double> values) const override;
};

class AddDropRing final : public Ring<AddDropRing> {
 public:
  Provenance provenance() const override;
  // D = 1 - r1 r2 a; through (r1 - r2 a)/D, add to drop (r2 - r1 a)/D,
  // in to drop and add to through -k1 k2 h / D with h the half round trip.
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;

 private:
  friend Ring;
  explicit AddDropRing(waveguide::Dispersion guide);
  bool singular(std::span<const double> values) const override;
};

}  // namespace quarnelite::circuit::components::ring
