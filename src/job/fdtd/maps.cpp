/*
 * Builds the closing events of a run from the simulation's frequency-domain transforms and probe
 * samples. field_map turns one frequency of a transform into a peak-normalised |E|^2 image on the
 * view plane. record_maps_and_resonances walks the monitors in order and records those maps and
 * the resonances found at each resonance probe, then the decay ratio when a check ran.
 */
#include "job/fdtd/maps.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "error/try.hpp"
#include "format/number.hpp"
#include "job/fdtd/resonances.hpp"
#include "job/fdtd/setup.hpp"
#include "run/run.hpp"

namespace quarnelite::job::fdtd {
namespace {

// Example: n = 100 with a margin of 12 gives 76; a margin that swallows the axis gives 0 instead
// of an unsigned wrap.
std::size_t inner_count(std::size_t n, std::size_t margin) { return n > 2 * margin ? n - 2 * margin : 0; }

}  // namespace

std::string map_label(const Setup& setup) {
  if (!setup.three_d) return "|E|^2 by FDTD's transform, 2D by the effective index method";
  return fmt::format("|E|^2 by FDTD's transform, on z = {} um", format::plain(setup.view_z_um));
}

event::Field field_map(const quarnelite::fdtd::Simulation& simulation, const Setup& setup, std::size_t dft,
                       std::size_t w, double wavelength_um) {
  const auto& grid = simulation.grid;
  const auto& transform = simulation.monitors.dfts().at(dft);
  // The CPML cells at both ends of x and y are left out, so the map covers the inner region from
  // setup.inner().
  const std::size_t cx = setup.cpml_cells[0], cy = setup.cpml_cells[1];
  const std::size_t nx = inner_count(grid.nx, cx), ny = inner_count(grid.ny, cy);
  std::vector<double> values;
  values.reserve(nx * ny);
  // Rows run from low y with x fastest, so the value of cell (i, j) lands at (j - cy) * nx + (i -
  // cx).
  for (std::size_t j = cy; j < cy + ny; ++j) {
    for (std::size_t i = cx; i < cx + nx; ++i) {
      double sum = 0;
      for (const Axis a : {Axis::X, Axis::Y, Axis::Z}) {
        // std::norm gives |v|^2 of the complex value; a component the transform lacks at this cell
        // adds nothing.
        if (const auto v = transform.value(Field::E, a, {i, j, setup.view_index}, w)) sum += std::norm(*v);
      }
      values.push_back(sum);
    }
  }
  // The search starts at the least positive normal double, so an all-zero or empty map divides by
  // a tiny positive number and gives zeros instead of NaN.
  double peak = std::numeric_limits<double>::min();
  for (const double v : values) peak = std::max(peak, v);
  const auto [x, y] = setup.inner();
  event::Field out;
  out.label = map_label(setup);
  out.wavelength_um = wavelength_um;
  out.z_um = setup.view_z_um;
  out.intensity.nx = nx;
  out.intensity.ny = ny;
  out.intensity.x0 = x[0], out.intensity.x1 = x[1];
  out.intensity.y0 = y[0], out.intensity.y1 = y[1];
  out.intensity.values.reserve(values.size());
  // After division every value lies in [0, 1], with 1 at the peak cell.
  for (const double v : values) out.intensity.values.push_back(static_cast<float>(v / peak));
  return out;
}

Status record_maps_and_resonances(run::Run& run, const quarnelite::fdtd::Simulation& simulation, const Setup& setup,
                                  const Monitors& monitors, double pulse_end, std::optional<double> last_decay) {
  std::vector<double> frequencies;
  for (const auto& f : monitors.frequencies) frequencies.push_back(f.value());
  for (const Added& added : monitors.added) {
    if (const auto* field = std::get_if<Added::Field>(&added.kind)) {
      for (std::size_t w = 0; w < field->wavelengths_um.size(); ++w) {
        QUARNELITE_RETURN_IF_ERROR(run.record(field_map(simulation, setup, field->dft, w, field->wavelengths_um[w])));
      }
    } else if (const auto* resonance = std::get_if<Added::Resonance>(&added.kind)) {
      // These complex samples, the step dt and pulse_end go to find_resonances together with the
      // monitors' frequencies and the pulse's band.
      const auto samples = simulation.probe_complex(resonance->probe);
      QUARNELITE_ASSIGN_OR_RETURN(
          auto found, find_resonances(samples, simulation.dt, pulse_end, {frequencies, setup.carrier, setup.bandwidth}));
      event::FdtdResonances out{resonance->name, resonance->position_um, resonance->component, std::move(found)};
      QUARNELITE_RETURN_IF_ERROR(run.record(out));
    }
  }
  // last_decay is set only when the loop ran a decay check.
  if (last_decay) {
    event::SolveError closing{std::nullopt, setup.task.wavelength_um,
                              "field left at the monitors (|field|^2 over its peak, last check)", *last_decay};
    QUARNELITE_RETURN_IF_ERROR(run.record(closing));
  }
  return {};
}

}  // namespace quarnelite::job::fdtd
