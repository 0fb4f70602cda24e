#pragma once
// A plane wave of a rational direction injected into a total-field /
// scattered-field box. The incident wave runs on a one-dimensional line that
// is the exact restriction of the Yee scheme to fields depending on a point
// only through s = m . p (p the doubled Yee position, m the reduced
// direction), so it carries the grid's own dispersion and the box leaks
// nothing but rounding.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "error/error.hpp"
#include "fdtd/field.hpp"
#include "fdtd/waveform.hpp"

namespace quarnelite::fdtd {
class Simulation;
}

namespace quarnelite::fdtd::sources {

struct PlaneWave {
  Waveform waveform;                      // time signal, used through at(t)
  std::array<std::size_t, 3> low{};       // box face nodes at the low end of each axis
  std::array<std::size_t, 3> high{};      // box face nodes at the high end of each axis
  std::array<std::int64_t, 3> direction{};  // propagation direction in node steps
  std::array<double, 3> polarization{};   // requested E direction
  double eps = 1.0;                       // permittivity on the box's surface
};

struct PlaneWaveRun {
  struct Drive {
    std::uint8_t component;
    std::size_t index;
    double amplitude;
  };
  struct Correction {
    std::size_t target_cell;
    std::size_t index;
    double coefficient;
    std::uint8_t target_component;
    std::uint8_t source_component;
  };

  Waveform waveform;
  std::array<std::vector<double>, 3> e{}, h{};  // index i stands for s = start + i
  std::vector<double> e_decay{}, e_gain{}, h_decay{}, h_gain{};
  std::vector<Drive> drive{};
  // Stably sorted by (target component, target cell), so that a target's
  // corrections keep the order in which the links were found.
  std::vector<Correction> e_corrections{}, h_corrections{};
  // Where the tasks of `correct` begin, then the end: no target is split
  // between two tasks, so the result depends on no thread count.
  std::vector<std::size_t> e_tasks{}, h_tasks{};
  std::array<std::int64_t, 3> direction{};  // reduced
  std::array<double, 3> spacing{};
  std::int64_t start = 0;
  std::size_t reach = 0;  // max |m_j|

  // Checks the wave against the simulation and builds its line. Errors
  // (invalid "fdtd"), in this order: "a plane wave's direction can't be
  // zero"; "the background's permittivity must be positive, got {}"; per
  // axis "along the periodic {} the box must be whole (0 to {}) and the
  // direction zero, got {} to {} and {}" or "along {} the box's faces, nodes
  // {} and {}, must be in order and a cell clear of the CPMLs ({} and {}
  // cells) and the ends of {} cells"; "the direction {} is too large: its
  // auxiliary line would need {} points"; "the polarization {} has nothing
  // across the direction {}"; "the medium on the box's surface must be
  // uniform, with the permittivity {} and no conductivity".
  static Result<PlaneWaveRun> make(const Simulation& simulation, const PlaneWave& wave);

  // The surface currents of the box with the incident value read from the
  // line: E entries read auxiliary H, H entries auxiliary E. In parallel over
  // the tasks; allocates nothing.
  void correct(Field field, std::array<std::vector<double>, 3>& fields,
               const std::array<std::vector<double>, 3>& e_coefficient, double dt) const;
  void step_e(double t);
  void step_h();
};

}  // namespace quarnelite::fdtd::sources
