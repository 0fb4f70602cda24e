#pragma once
// The record of a Gaussian beam entering the grid through a plane. Only the
// record is declared so far: the engine does not inject beams yet.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fdfd/ports.hpp"
#include "fdfd/three/grid.hpp"

namespace quarnelite::fdtd::sources {

// Perpendicular: E normal to the plane of incidence (along the axis that is
// neither the normal nor the tilt); Parallel: E in that plane.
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

}  // namespace quarnelite::fdtd::sources
