#pragma once
// Guided modes of a three-layer dielectric slab, found analytically: a core of
// thickness d between a medium below and a medium above.
//
// With k0 = 2π/λ, κ(n) = k0·√(n_core² − n²), γ_b,a(n) = k0·√(n² − n_b,a²) and
// the weights ρ = (n_core/n_b,a)² for TM (1 for TE), the transverse resonance
// condition of mode m is
//   F(n) = d·κ − atan2(ρ_b·γ_b, κ) − atan2(ρ_a·γ_a, κ) = m·π,
// F falling from F(max(n_b, n_a)) towards −π as n rises to n_core. Each root is
// bisected down to the last bits of n_core. Pure functions; any thread.
#include <cstddef>
#include <optional>
#include <vector>

#include "error/error.hpp"
#include "mode/polarization.hpp"
#include "units/units.hpp"

namespace quarnelite::mode::slab {

// One guided mode. The field lies on the axis across the slab with x = 0 at
// the lower interface: it grows as exp(gamma_below·x) for x < 0, oscillates
// with kappa for 0 ≤ x ≤ d, and decays as exp(−gamma_above·(x − d)) for x > d.
struct SlabMode {
  double n_below;
  double n_core;
  double n_above;
  units::Length thickness;
  std::size_t order;    // m, 0 for the fundamental
  double n_eff;
  double kappa;         // transverse wavenumber in the core, 1/um
  double gamma_below;   // decay constant below, 1/um
  double gamma_above;   // decay constant above, 1/um
  Polarization polarization;

  // The transverse field at x (um), the core on [0, thickness]. TE: E_y with
  // E = 1 and dE/dx = gamma_below at x = 0. TM: H_y scaled so that H and
  // (1/ε)·dH/dx are continuous at both interfaces. Not normalised further; a
  // NaN position gives NaN.
  double field_at(double x) const;
};

class Slab {
 public:
  // Checks, in this order, each an invalid "slab" error:
  //   every index finite and at least 1;
  //   the core strictly above both claddings;
  //   the thickness (um) positive and finite (subnormals pass).
  static Result<Slab> make(double n_below, double n_core, double n_above, double thickness);

  // Every guided mode of one polarization, fundamental first (decreasing
  // n_eff), each with n_top < n_eff < n_core except in a window too narrow to
  // bisect, where every mode gets the window's midpoint. None is no error.
  // O(modes × 60) evaluations of F.
  std::vector<SlabMode> modes(Polarization polarization, units::Wavelength wavelength) const;

  // The fundamental mode alone, bit for bit modes(...).front(); none when
  // the slab guides no mode. O(60) evaluations of F however thick the core.
  std::optional<SlabMode> fundamental(Polarization polarization, units::Wavelength wavelength) const;

  // The number of guided modes `modes` would return, as a double so that a
  // slab thousands of wavelengths thick cannot overflow it: callers that list
  // modes check it before asking for them.
  double guided_count(Polarization polarization, units::Wavelength wavelength) const;

  double n_below() const noexcept { return n_below_; }
  double n_core() const noexcept { return n_core_; }
  double n_above() const noexcept { return n_above_; }
  units::Length thickness() const noexcept { return thickness_; }

 private:
  Slab(double n_below, double n_core, double n_above, double thickness)
      : n_below_(n_below), n_core_(n_core), n_above_(n_above), thickness_{thickness} {}

  double n_below_;
  double n_core_;
  double n_above_;
  units::Length thickness_;
};

}  // namespace quarnelite::mode::slab
