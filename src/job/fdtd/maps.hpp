#pragma once
// The closing outputs of an fdtd run, after its last spectra: a map of
// |E|^2 per wavelength of each field monitor, the resonances of each
// resonance monitor, and how much field the last decay check found left.
#include <cstddef>
#include <optional>

#include "error/error.hpp"
#include "fdtd/simulation.hpp"
#include "job/event.hpp"
#include "job/fdtd/added.hpp"

namespace quarnelite::run {
class Run;
}

namespace quarnelite::job::fdtd {

struct Setup;

// "|E|^2 by FDTD's transform, on z = {z} um" in 3-D; in 2-D "..., 2D by the
// effective index method".
std::string map_label(const Setup& setup);

// The "field" event of transform `dft` at its frequency `w`: sum over x, y,
// z of |E|^2 on the view plane's inner cells (rows from low y, x fastest; a
// cell the transform lacks counts 0), each divided by the peak (at least
// the least normal double) and rounded to float.
event::Field field_map(const quarnelite::fdtd::Simulation& simulation, const Setup& setup, std::size_t dft,
                       std::size_t w, double wavelength_um);

// Walks the monitors in order: "field" events per wavelength of each field
// monitor and an "fdtd_resonances" per resonance monitor (samples after
// `pulse_end`, um of c t); then, when a decay check ran, "solve_error" with
// its last ratio. The first error is returned at once.
Status record_maps_and_resonances(run::Run& run, const quarnelite::fdtd::Simulation& simulation, const Setup& setup,
                                  const Monitors& monitors, double pulse_end, std::optional<double> last_decay);

}  // namespace quarnelite::job::fdtd
