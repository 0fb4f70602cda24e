/*
 * Builds the guide-like two-ports: a straight waveguide, a circular bend and an ideal phase
 * shifter, with Dispersion supplying the index, propagation constant and loss at any wavelength.
 * Guide ports carry a mode only when the dispersion names a polarization. The straight guide and
 * the bend both transmit one symmetric amplitude, but the guide takes length and loss as
 * parameters while the bend takes an angle and uses its dispersion's fixed loss.
 */
#include "circuit/components/waveguide.hpp"

#include <cmath>

#include <fmt/format.h>

#include "format/number.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::circuit::components::waveguide {
namespace {

using numeric::speed_of_light;
using numeric::two_pi;
const Complex kI(0.0, 1.0);

std::string num(double x) { return format::shortest(x); }

}  // namespace

double Dispersion::index(double wavelength_um) const noexcept {
  const double l0 = wavelength.value();
  const double d = wavelength_um - l0;
  // A second-order expansion about the reference wavelength l0: the slope (n_eff − n_g)/l0 follows
  // from n_g = n_eff − λ dn/dλ, and the curvature comes from D, scaled by 1e12. With n_eff 2.4,
  // n_g 4.2, l0 1.55 and D 0, the index 0.01 µm above l0 is 2.4 − 0.0116 = 2.3884.
  return effective_index + ((effective_index - group_index) / l0) * d +
         0.5 * (-speed_of_light * dispersion / (l0 * 1e12)) * d * d;
}

double Dispersion::beta(double wavelength_um) const noexcept {
  return two_pi * index(wavelength_um) / wavelength_um;
}

// Scaled by kNeperPerUmPerDbPerCm into the rate that entries multiply by a length in µm.
double Dispersion::alpha() const noexcept { return loss_db_per_cm * kNeperPerUmPerDbPerCm; }

std::string Dispersion::debug() const {
  return fmt::format(
      "Dispersion {{ wavelength: {}, effective_index: {}, group_index: {}, dispersion: {}, loss_db_per_cm: {}, "
      "polarization: {} }}",
      wavelength.debug(), format::debug(effective_index), format::debug(group_index), format::debug(dispersion),
      format::debug(loss_db_per_cm),
      polarization ? "Some(" + std::string(mode::debug(*polarization)) + ")" : std::string("None"));
}

std::vector<Port> guide_ports(std::span<const std::string> names, const Dispersion& dispersion) {
  std::vector<Port> out = circuit::ports(names);
  // Without a polarization the dispersion sets no mode on the ports.
  if (dispersion.polarization)
    for (Port& p : out)
      p.mode = PortMode{*dispersion.polarization, 0, dispersion.effective_index, dispersion.group_index,
                        dispersion.wavelength};
  return out;
}

Waveguide::Waveguide(Dispersion dispersion)
    : ClosedForm("waveguide", guide_ports(std::vector<std::string>{"o1", "o2"}, dispersion),
                 {Parameter{"length", "µm", 10.0, 0.0, 100000.0},
                  Parameter{"loss", "dB/cm", dispersion.loss_db_per_cm > 0 ? dispersion.loss_db_per_cm : 0.0, 0.0,
                            1000.0}}),
      dispersion_(dispersion) {}

// Written when asked: a netlist builds many guides and seldom asks.
Provenance Waveguide::provenance() const {
  return Provenance{Fidelity::Analytic,
                    fmt::format("a uniform waveguide, e^(iγL): n_eff {}, n_g {}, D {} ps/(nm km) at {} um, {} dB/cm",
                                num(dispersion_.effective_index), num(dispersion_.group_index),
                                num(dispersion_.dispersion), num(dispersion_.wavelength.value()),
                                num(dispersion_.loss_db_per_cm)) +
                        " (n_eff second order in λ: the expansion of β(ω) in Agrawal, Nonlinear Fiber Optics, "
                        "§1.2.3, with n_g = n_eff − λ dn/dλ and D = −(λ/c) d²n/dλ²)",
                    0.0, std::nullopt};
}

Entries Waveguide::entries(std::span<const Dual> v, units::Wavelength wavelength) const {
  const double beta = dispersion_.beta(wavelength.value());
  const Dual length = v[0], loss = v[1];
  // The loss parameter attenuates here, not the dispersion's own loss; with loss 0, |t| = 1 and
  // only the phase βL remains.
  const Dual t = dual::exp(Dual(kI * beta) * length - kNeperPerUmPerDbPerCm * (loss * length));
  return {{1, 0, t}, {0, 1, t}};
}

std::string Waveguide::fields() const { return "dispersion: " + dispersion_.debug(); }

Result<Bend> Bend::make(double radius, Dispersion dispersion) {
  // Only a positive finite radius passes.
  if (!units::positive_finite(radius))
    return error::invalid("bend", "the radius must be positive, got " + num(radius) + " um");
  return Bend(radius, dispersion);
}

Bend::Bend(double radius, Dispersion dispersion)
    : ClosedForm("bend", guide_ports(std::vector<std::string>{"o1", "o2"}, dispersion),
                 {Parameter{"angle", "°", 90.0, 0.0, 360.0}}),
      radius_(radius),
      dispersion_(dispersion),
      source_(fmt::format("a circular bend of radius {} um, e^(iγRθ): n_eff {}, n_g {} along the arc at {} um, {} "
                          "dB/cm",
                          num(radius), num(dispersion.effective_index), num(dispersion.group_index),
                          num(dispersion.wavelength.value()), num(dispersion.loss_db_per_cm))) {}

Provenance Bend::provenance() const { return Provenance{Fidelity::Analytic, source_, 0.0, std::nullopt}; }

Entries Bend::entries(std::span<const Dual> v, units::Wavelength wavelength) const {
  // Degrees times the radius times π/180 gives the arc in µm: radius 5 at 90° gives 7.854 µm.
  const Dual arc = (radius_ * numeric::pi / 180.0) * v[0];
  const Complex gamma = kI * dispersion_.beta(wavelength.value()) - dispersion_.alpha();
  const Dual t = dual::exp(arc * Dual(gamma));
  return {{1, 0, t}, {0, 1, t}};
}

std::string Bend::fields() const {
  return "radius: " + format::debug(radius_) + ", dispersion: " + dispersion_.debug();
}

PhaseShifter::PhaseShifter()
    : ClosedForm("phase shifter", circuit::ports(std::vector<std::string>{"o1", "o2"}),
                 {Parameter{"phase", "rad", 0.0, -two_pi, two_pi}}) {}

Provenance PhaseShifter::provenance() const {
  return Provenance{Fidelity::Analytic, "an ideal phase shifter, e^(iφ)", 0.0, std::nullopt};
}

Entries PhaseShifter::entries(std::span<const Dual> v, units::Wavelength) const {
  // The derivative with respect to the phase is i t; the wavelength is ignored.
  const Dual t = dual::exp(Dual(kI) * v[0]);
  return {{1, 0, t}, {0, 1, t}};
}

}  // namespace quarnelite::circuit::components::waveguide
