#pragma once
// Guided propagation: a straight uniform waveguide, a circular bend and an
// ideal phase shifter, with the guide data they are built from. Phases follow
// e^(-iwt): a length L multiplies the wave by e^(+i beta L).
#include <optional>
#include <string>
#include <vector>

#include "circuit/components/closed_form.hpp"

namespace quarnelite::circuit::components::waveguide {

// One guided mode near a reference wavelength. Checks nothing itself.
struct Dispersion {
  units::Wavelength wavelength;  // lambda0, um
  double effective_index;        // n_eff at lambda0
  double group_index;            // n_g at lambda0
  double dispersion;             // D, ps/(nm km)
  double loss_db_per_cm;
  std::optional<mode::Polarization> polarization;

  // n(l) = n_eff + ((n_eff - n_g)/l0)(l - l0) + 1/2 (-c D / (l0 1e12)) (l - l0)^2.
  double index(double wavelength_um) const noexcept;
  // beta = 2 pi n(l) / l, rad/um.
  double beta(double wavelength_um) const noexcept;
  // Field attenuation per um: loss_db_per_cm x 1.151292546497023e-5.
  double alpha() const noexcept;
  std::string debug() const;
};

// 1.151292546497023e-5 per um for each dB/cm: 1e-4 ln(10) / 20.
inline constexpr double kNeperPerUmPerDbPerCm = 1.151292546497023e-5;

// One port per name; each carries the guide's mode (order 0) when its
// polarization is known, else no mode.
std::vector<Port> guide_ports(std::span<const std::string> names, const Dispersion& dispersion);

class Waveguide final : public ClosedForm {
 public:
  // Parameters "length" (um, 10, 0..100000) and "loss" (dB/cm, the guide's
  // loss when above 0, 0..1000). Cannot fail.
  explicit Waveguide(Dispersion dispersion);
  Provenance provenance() const override;
  // t = exp(i beta L - 1.151292546497023e-5 p L) at (1,0) and (0,1).
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;
  const Dispersion& dispersion() const noexcept { return dispersion_; }

 private:
  std::string fields() const override;
  Dispersion dispersion_;
};

class Bend final : public ClosedForm {
 public:
  // A positive finite radius in um, else "invalid bend: the radius must be
  // positive, got {} um". Parameter "angle" (degrees, 90, 0..360).
  static Result<Bend> make(double radius, Dispersion dispersion);
  Provenance provenance() const override;
  // t = exp(L (i beta - alpha)), L = R theta pi / 180.
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;

 private:
  Bend(double radius, Dispersion dispersion);
  std::string fields() const override;
  double radius_;
  Dispersion dispersion_;
  std::string source_;
};

class PhaseShifter final : public ClosedForm {
 public:
  // Parameter "phase" (rad, 0, -2 pi..2 pi); ports without a mode.
  PhaseShifter();
  Provenance provenance() const override;
  // t = e^(i phi); the wavelength is not used.
  Entries entries(std::span<const Dual> values, units::Wavelength wavelength) const override;
  bool wavelength_independent() const override { return true; }
};

}  // namespace quarnelite::circuit::components::waveguide
