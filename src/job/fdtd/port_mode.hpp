#pragma once
// The guided mode of a mode source's or mode monitor's plane, solved by the
// frequency-domain port solver on a thin cut of the engine's grid, at the
// wavenumber the leapfrog gives a frequency, so that the engine launches and
// reads it without dispersion mismatch.
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "fdfd/three/averaging.hpp"
#include "fdfd/three/grid.hpp"
#include "fdfd/three/ports.hpp"
#include "fdtd/simulation.hpp"
#include "job/fdtd/grid.hpp"
#include "job/fdtd/placement.hpp"
#include "units/units.hpp"

namespace quarnelite::job::fdtd {

// The frequency-domain lattice's boundaries for the job's: a CPML of
// {low, high} cells is a PML of those cells, a wall one of 0 and 0, a Bloch
// axis stays Bloch; the CPML's reflection and grading order, no real
// stretch. Mode amplitudes are read on these over the engine's grid.
quarnelite::fdfd::three::Boundaries3d lattice_boundaries(const Boundaries& boundaries,
                                                          const quarnelite::fdtd::Cpml& cpml);

// One plane's cut: a copy of the engine's grid 8 cells thick along the
// normal with the plane at its node 3 (3 cells before it, 5 after), the
// job's boundaries across it and a PML of 0 and 0 cells along it, and the
// averaged permittivity of the cut's Yee points that the port solve reads
// (the plane and its neighbours). Made once per plane, shared by every
// frequency solved there.
class PortCut {
 public:
  // Samples on the pool; `permittivity` is called from several threads.
  static Result<PortCut> make(const quarnelite::fdtd::Simulation& simulation,
                              const quarnelite::fdfd::three::Permittivity& permittivity,
                              const Boundaries& boundaries, const quarnelite::fdtd::Cpml& cpml, Axis normal,
                              Index node);

  // The first of up to four modes of the plane inside `window` (node ranges
  // in transverse order) whose TE fraction (the share of the transverse
  // |E|^2 along the horizontal axis across the normal: y for x, x for y and
  // z) is > 1/2 when `te`, <= 1/2 otherwise, at the leapfrog wavenumber of
  // `frequency`, placed at the plane's node. A one-mode solve comes first:
  // its mode, the first of the four, stands when it is propagating and of
  // the wanted polarization. Errors: "{f} c/um is beyond the
  // time step's Nyquist frequency" (invalid "fdtd"); the wavelength's own;
  // the port solver's; the task errors "no mode found" and "no {TE|TM} mode
  // guides on the plane at {x|y|z} node {}".
  Result<quarnelite::fdfd::three::ports::PortMode3d> mode(const quarnelite::fdtd::Simulation& simulation,
                                                         const std::array<Range, 2>& window, bool te,
                                                         units::Frequency frequency) const;
  // mode(), polling `stop` before each factorisation and solve of the port
  // solver: none once it answered true.
  Result<std::optional<quarnelite::fdfd::three::ports::PortMode3d>> mode_until(
      const quarnelite::fdtd::Simulation& simulation, const std::array<Range, 2>& window, bool te,
      units::Frequency frequency, const std::function<bool()>& stop) const;
  // mode_until() started from `near` (a mode of this plane at a neighbouring
  // frequency, or null), and whether the one-mode solve gave the answer.
  std::pair<Result<std::optional<quarnelite::fdfd::three::ports::PortMode3d>>, bool> mode_near(
      const quarnelite::fdtd::Simulation& simulation, const std::array<Range, 2>& window, bool te,
      units::Frequency frequency, const quarnelite::fdfd::three::ports::PortMode3d* near,
      const std::function<bool()>& stop) const;
  // mode() at each frequency, solved on the pool in runs of neighbouring
  // frequencies, each started from the one before while that was the
  // one-mode solve's answer; the first error in frequency order is returned.
  Result<std::vector<quarnelite::fdfd::three::ports::PortMode3d>> modes(
      const quarnelite::fdtd::Simulation& simulation, const std::array<Range, 2>& window, bool te,
      std::span<const units::Frequency> frequencies) const;
  // modes(), with `stop` polled as mode_until polls it, from several threads
  // at once: none once it answered true (then no run starts another
  // frequency, and errors of the others are dropped). Unstopped, the same
  // modes bit for bit.
  Result<std::optional<std::vector<quarnelite::fdfd::three::ports::PortMode3d>>> modes_until(
      const quarnelite::fdtd::Simulation& simulation, const std::array<Range, 2>& window, bool te,
      std::span<const units::Frequency> frequencies, const std::function<bool()>& stop) const;

  const quarnelite::fdfd::three::Grid3d& grid() const { return grid_; }
  const std::vector<std::complex<double>>& eps() const { return eps_; }

 private:
  quarnelite::fdfd::three::Grid3d grid_;
  quarnelite::fdfd::three::Boundaries3d boundaries_;
  std::vector<std::complex<double>> eps_;
  Axis normal_ = Axis::X;
  Index node_ = 0;
};

// PortCut::make then PortCut::mode, the frequency checked first: one mode
// of one plane.
Result<quarnelite::fdfd::three::ports::PortMode3d> port_mode(
    const quarnelite::fdtd::Simulation& simulation, const quarnelite::fdfd::three::Permittivity& permittivity,
    const Boundaries& boundaries, const quarnelite::fdtd::Cpml& cpml, Axis normal, Index node,
    const std::array<Range, 2>& window, bool te, units::Frequency frequency);

// The mode's share of the transverse |E|^2 along the horizontal axis, the
// denominator floored at the least positive normal double.
double te_fraction(const quarnelite::fdfd::three::ports::PortMode3d& mode);

}  // namespace quarnelite::job::fdtd
