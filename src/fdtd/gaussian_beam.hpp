#pragma once
// A Gaussian beam entering the grid through a plane normal to one axis: its
// paraxial E sampled on the plane, decomposed into the grid's own plane
// waves (plane_spectrum.hpp) and carried across the plane's
// total-field/scattered-field surface as surface currents
// (Simulation::add_beam).
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fdfd/ports.hpp"
#include "fdfd/three/grid.hpp"

namespace quarnelite::fdtd::sources {

// Perpendicular: E normal to the plane of incidence (along the axis that is
// neither the normal nor the tilt); Parallel: E in that plane, with a
// positive component along the tilt.
enum class BeamPolarization : std::uint8_t { Perpendicular = 0, Parallel = 1 };

struct GaussianBeam {
  fdfd::three::Axis axis = fdfd::three::Axis::X;  // normal of the entry plane
  std::size_t plane = 0;                          // node index of the entry plane along `axis`
  fdfd::ports::Direction direction = fdfd::ports::Direction::Forward;
  // Where the beam's axis crosses the plane, um, along the transverse axes
  // (axis + 1, axis + 2) mod 3.
  std::array<double, 2> centre{};
  double waist = 0;                               // waist radius w0, um
  double focus = 0;                               // signed distance from the crossing to the focus, um
  fdfd::three::Axis tilt = fdfd::three::Axis::Y;  // transverse axis towards which the beam tilts
  double angle = 0;                               // tilt angle, radians
  BeamPolarization polarization = BeamPolarization::Perpendicular;
  double eps = 1.0;                               // permittivity at the entry plane
};

// "GaussianBeam { axis: X, plane: 5, direction: Forward, centre: [0.0, 1.5],
// waist: 1.0, focus: 0.0, tilt: Y, angle: 0.0, polarization: Perpendicular,
// eps: 1.0 }"
std::string debug(const GaussianBeam& beam);

// The beam's geometry in the grid.
struct BeamProfile {
  std::array<double, 3> focus_point{};  // um
  std::array<double, 3> heading{};      // unit propagation vector
  double rayleigh = 0;                  // w0^2 kn / 2, um
  std::size_t dims = 0;                 // transverse axes along which the field varies
  double wavenumber = 0;                // kn = k sqrt(eps)
  std::array<double, 3> polarization{};  // unit E direction
  std::array<bool, 3> varies{};

  // E component `component` at a position (um), the paraxial beam in the
  // e^(-i w t) convention: q = z_R / (z_R + i z) as the amplitude factor in
  // 3-D, its principal root in 2-D (half the decay and half the Gouy
  // phase). Positions along axes that do not vary do not count.
  std::complex<double> field(std::uint8_t component, const std::array<double, 3>& position) const;
};

// k is the leapfrog wavenumber of the carrier; `varies` the simulation's.
BeamProfile beam_profile(const GaussianBeam& beam, const fdfd::three::Grid3d& grid, const std::array<bool, 3>& varies,
                         double k);

}  // namespace quarnelite::fdtd::sources
