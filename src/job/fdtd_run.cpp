/*
 * Runs an fdtd job from start to end. The task is planned into a Setup, the scene is recorded, and
 * a parallel engine is built on the permittivity. Sources and monitors are then added, and an
 * item's error is prefixed with its 1-based position and type. The engine handles the monitors
 * return are collected in Monitors in task order, for the time loop and the closing maps and
 * resonances to read. Each step returns its error at once, so events recorded before a failure
 * stay in the run.
 */
#include "job/fdtd_run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "job/checks.hpp"
#include "job/fdtd_loop.hpp"
#include "job/fdtd_maps.hpp"
#include "job/fdtd_setup.hpp"
#include "job/fdtd_solver.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Simulation;

// An engine refusal of an item's settings, told with the item it concerns.
error::Error prefixed(const std::string& prefix, error::Error error) {
  // Only InvalidValue errors are rewritten into task errors that name the item; every other kind
  // of error passes through unchanged.
  if (const auto* invalid = error.get_if<error::InvalidValue>()) {
    return task_error(fmt::format("{}: {}", prefix, invalid->reason));
  }
  return error;
}

Result<std::vector<double>> frequencies_of(std::span<const double> wavelengths_um) {
  std::vector<double> out;
  for (const double w : wavelengths_um) {
    // The natural frequency is 1/wavelength with lengths in um; for example 1.55 um gives about
    // 0.645. The first wavelength that units::Frequency refuses ends the conversion with its
    // error.
    auto f = units::Frequency::natural(1 / w);
    if (!f) return std::unexpected(std::move(f.error()));
    out.push_back(f->value());
  }
  return out;
}

Status add_source(Simulation& simulation, const SourcePlan& plan, const std::string& prefix) {
  // Only dipoles reach the engine; every other planned source kind is refused as a task error.
  if (const auto* dipole = std::get_if<SourcePlan::Dipole>(&plan.kind)) {
    if (auto ok = simulation.add_dipole(*dipole); !ok) return std::unexpected(prefixed(prefix, ok.error()));
    return {};
  }
  return task_fail(fmt::format("{}: mode sources, plane waves and Gaussian beams cannot run yet; dipoles can", prefix));
}

Result<Added> add_monitor(Simulation& simulation, const Setup& setup, const MonitorPlan& plan,
                          std::span<const double> frequencies, const std::string& prefix) {
  auto fail = [&](const error::Error& e) { return std::unexpected(prefixed(prefix, e)); };
  if (const auto* flux = std::get_if<MonitorPlan::Flux>(&plan.kind)) {
    auto index = simulation.add_flux(flux->plane, frequencies);
    if (!index) return fail(index.error());
    return Added{Added::Flux{flux->name, *index, flux->plane.normal}};
  }
  if (const auto* box = std::get_if<MonitorPlan::FluxBox>(&plan.kind)) {
    Added::FluxBox added{box->name, {}};
    // Each face is added as its own engine flux plane over the same frequencies, and its weight is
    // stored beside the returned index, in face order.
    for (const auto& [plane, weight] : box->faces) {
      auto index = simulation.add_flux(plane, frequencies);
      if (!index) return fail(index.error());
      added.faces.emplace_back(*index, weight);
    }
    return Added{std::move(added)};
  }
  if (const auto* field = std::get_if<MonitorPlan::Field>(&plan.kind)) {
    // A field monitor uses its own wavelengths, not the job's spectrum.
    auto own = frequencies_of(field->wavelengths_um);
    if (!own) return std::unexpected(std::move(own.error()));
    const auto& g = setup.grid;
    // The DFT region covers the whole x-y extent of the grid, corners 0 and n-1 inclusive, on the
    // view's z cell.
    auto dft = simulation.add_dft({0, 0, setup.view_index}, {g.nx - 1, g.ny - 1, setup.view_index}, *own);
    if (!dft) return fail(dft.error());
    return Added{Added::Field{field->wavelengths_um, *dft}};
  }
  if (const auto* resonance = std::get_if<MonitorPlan::Resonance>(&plan.kind)) {
    auto probe = simulation.add_probe(resonance->field, resonance->component, resonance->cell);
    if (!probe) return fail(probe.error());
    return Added{Added::Resonance{resonance->name, component_name(resonance->field, resonance->component),
                                  resonance->position_um, *probe}};
  }
  return task_fail(fmt::format("{}: mode monitors cannot run yet; flux, flux_box, field and resonance monitors can",
                               prefix));
}

// (n_max L_max + T)/80 from four samples of the permittivity, or every_um;
// never below dt.
double frame_interval(const Setup& setup, const Permittivity& eps, double pulse_end, double dt) {
  const auto& g = setup.grid;
  const std::size_t n = g.cells();
  double n_max = 1;
  // Four flat cell indices are unpacked x-fastest; for example nx = 10, ny = 4 and m = 53 give i =
  // 3, j = 1, k = 1. n_max starts at 1, so the result is never below vacuum.
  for (const std::size_t m : {std::size_t{0}, n / 3, n / 2, 2 * n / 3}) {
    const std::size_t i = m % g.nx, j = (m / g.nx) % g.ny, k = m / (g.nx * g.ny);
    const double x = g.x0 + (static_cast<double>(i) + 0.5) * g.dx;
    const double y = g.y0 + static_cast<double>(j) * g.dy;
    const double z = g.z0 + static_cast<double>(k) * g.dz;
    n_max = std::max(n_max, std::sqrt(eps(x, y, z)));
  }
  // The longest side of the grid in um; multiplied by n_max it gives the slowest crossing of the
  // window.
  const double l_max = std::max({0.0, static_cast<double>(g.nx) * g.dx, static_cast<double>(g.ny) * g.dy,
                                 static_cast<double>(g.nz) * g.dz});
  // Without every_um, about 80 frames cover one crossing plus the pulse; for example n_max 3.48,
  // l_max 10 and pulse_end 30 give (34.8 + 30)/80 = 0.81.
  const double interval = setup.every_um ? *setup.every_um : (n_max * l_max + pulse_end) / 80;
  return std::max(interval, dt);
}

}  // namespace

Status run(const run::Table& task, run::Run& out, const run::Stop& stop) {
  auto made = Setup::make(task);
  if (!made) return std::unexpected(std::move(made.error()));
  const Setup& setup = *made;
  auto scene = setup.scene();
  if (!scene) return std::unexpected(std::move(scene.error()));
  // The scene is recorded before the permittivity and the engine exist, so a later failure still
  // leaves it in the run.
  if (auto ok = out.record(*scene); !ok) return ok;
  auto eps = setup.permittivity();
  if (!eps) return std::unexpected(std::move(eps.error()));
  auto engine = Simulation::new_parallel(setup.grid, *eps, {setup.boundaries, setup.cpml}, setup.courant);
  if (!engine) return std::unexpected(std::move(engine.error()));
  Simulation& simulation = *engine;

  auto frequencies = frequencies_of(setup.wavelengths_um);
  if (!frequencies) return std::unexpected(std::move(frequencies.error()));
  // The carrier is only checked for validity here; its converted value is not kept.
  if (auto carrier = units::Frequency::natural(setup.carrier); !carrier) return std::unexpected(carrier.error());

  for (std::size_t s = 0; s < setup.sources.size(); ++s) {
    // Errors name the item by its 1-based position and type, for example "source 2 (dipole)".
    // setup.sources is indexed in step with the task's source list through at().
    const auto prefix = fmt::format("source {} ({})", s + 1, setup.task.source.at(s).type);
    if (auto ok = add_source(simulation, setup.sources[s], prefix); !ok) return ok;
  }
  Monitors monitors;
  for (const double f : *frequencies) monitors.frequencies.push_back(*units::Frequency::natural(f));
  for (std::size_t m = 0; m < setup.monitors.size(); ++m) {
    const auto prefix = fmt::format("monitor {} ({})", m + 1, setup.task.monitor.at(m).type);
    auto added = add_monitor(simulation, setup, setup.monitors[m], *frequencies, prefix);
    if (!added) return std::unexpected(std::move(added.error()));
    monitors.added.push_back(std::move(*added));
  }

  LoopInputs inputs;
  const auto& g = setup.grid;
  // The flat index is x-fastest: cell (i, j, k) becomes i + nx (j + ny k), the same unpacking
  // frame_interval uses.
  for (const auto& c : setup.probe_points()) inputs.probe_cells.push_back(c[0] + g.nx * (c[1] + g.ny * c[2]));
  inputs.probe_components = Setup::probe_components(setup.three_d, setup.te);
  // std::get throws unless the waveform is a Gaussian, so the planned pulse must be one.
  const auto& pulse = std::get<quarnelite::fdtd::Waveform::Gaussian>(setup.waveform().kind());
  // The pulse is taken to be over six widths after its delay; for example width 5 and delay 15
  // give pulse_end 45.
  inputs.pulse_end = 6 * pulse.width + pulse.delay;
  // end takes the decay rule's limit or the fixed run time, whichever kind the variant holds.
  if (const auto* decay = std::get_if<StopRule::Decay>(&setup.stop.kind)) inputs.end = decay->limit_um;
  if (const auto* time = std::get_if<StopRule::Time>(&setup.stop.kind)) inputs.end = time->time_um;
  inputs.frame_interval = frame_interval(setup, *eps, inputs.pulse_end, simulation.dt);
  if (auto ok = record_solver(out, setup, simulation.dt, inputs.frame_interval, inputs.pulse_end); !ok) return ok;

  // The loop's last ratio is handed on to the closing record of maps and resonances.
  auto loop = time_loop(out, stop, simulation, setup, monitors, inputs);
  if (!loop) return std::unexpected(std::move(loop.error()));
  return record_maps_and_resonances(out, simulation, setup, monitors, inputs.pulse_end, loop->last_ratio);
}

}  // namespace quarnelite::job::fdtd
