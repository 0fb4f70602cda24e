#include "job/fdtd/run.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <utility>

#include "error/try.hpp"
#include "job/checks.hpp"
#include "job/fdtd/loop.hpp"
#include "job/fdtd/maps.hpp"
#include "job/fdtd/port_mode.hpp"
#include "job/fdtd/setup.hpp"
#include "job/fdtd/solver.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Simulation;
using quarnelite::fdfd::three::index;

// An engine refusal of an item's settings, told with the item it concerns.
error::Error prefixed(const std::string& prefix, error::Error error) {
  if (const auto* invalid = error.get_if<error::InvalidValue>()) {
    return task_error(fmt::format("{}: {}", prefix, invalid->reason));
  }
  return error;
}

Result<std::vector<double>> frequencies_of(std::span<const double> wavelengths_um) {
  std::vector<double> out;
  for (const double w : wavelengths_um) {
    QUARNELITE_ASSIGN_OR_RETURN(auto f, units::Frequency::natural(1 / w));
    out.push_back(f.value());
  }
  return out;
}

// Whether an item's set-up ran to its end or saw the stop.
enum class Outcome : bool { Done, Stopped };

// What the set-up lends every item: the engine, the permittivity, the
// spectrum and the stop that the mode solves poll, with the cuts already
// sampled (one per plane) and the modes already solved at every spectrum
// frequency.
struct Items {
  struct Solved {
    const PortCut* cut;
    Axis normal;
    std::array<Range, 2> window;
    bool te;
    std::vector<quarnelite::fdfd::three::ports::PortMode3d> modes;
  };
  Simulation& simulation;
  const quarnelite::fdfd::three::Permittivity& permittivity;
  const Setup& setup;
  std::span<const double> frequencies;
  std::span<const units::Frequency> spectrum;
  const std::function<bool()>& stop;
  std::map<std::pair<Axis, Index>, PortCut> cuts{};
  std::vector<Solved> solved{};

  Result<const PortCut*> cut(Axis normal, Index node) {
    const auto key = std::pair{normal, node};
    if (const auto found = cuts.find(key); found != cuts.end()) return &found->second;
    QUARNELITE_ASSIGN_OR_RETURN(auto made,
                                PortCut::make(simulation, permittivity, setup.boundaries, setup.cpml, normal, node));
    return &cuts.emplace(key, std::move(made)).first->second;
  }
  // The modes of a plane at every spectrum frequency, as one monitor group.
  // A plane whose cut holds the same permittivity as one solved before (a
  // guide uniform along its normal) has the same modes: they are moved to
  // the plane, not solved again. None when stopped.
  Result<std::optional<std::size_t>> mode_monitor(Axis normal, Index node, const std::array<Range, 2>& window, bool te) {
    QUARNELITE_ASSIGN_OR_RETURN(const PortCut* here, cut(normal, node));
    for (const Solved& earlier : solved) {
      if (earlier.normal != normal || earlier.window != window || earlier.te != te ||
          earlier.cut->eps() != here->eps())
        continue;
      auto modes = earlier.modes;
      for (auto& mode : modes) mode.plane = node;
      QUARNELITE_ASSIGN_OR_RETURN(auto group, simulation.add_mode_monitor(modes));
      return group;
    }
    QUARNELITE_ASSIGN_OR_RETURN(auto found, here->modes_until(simulation, window, te, spectrum, stop));
    if (!found) return std::nullopt;
    auto& modes = *found;
    QUARNELITE_ASSIGN_OR_RETURN(auto group, simulation.add_mode_monitor(modes));
    if (!modes.empty()) solved.push_back({here, normal, window, te, std::move(modes)});
    return group;
  }
};

// The mode at the carrier, launched, and its reflection monitor three nodes
// downstream; returns that monitor's group, or none when stopped.
Result<std::optional<std::size_t>> add_mode_source(Items& items, const SourcePlan::Mode& plan) {
  QUARNELITE_ASSIGN_OR_RETURN(const PortCut* at, items.cut(plan.normal, plan.node));
  QUARNELITE_ASSIGN_OR_RETURN(auto mode, at->mode_until(items.simulation, plan.window, plan.te,
                                                        *units::Frequency::natural(items.setup.carrier), items.stop));
  if (!mode) return std::nullopt;
  if (auto ok = items.simulation.add_mode_source(*mode, plan.direction, items.setup.waveform()); !ok)
    return std::unexpected(ok.error());
  const Index node = plan.direction == fdfd::ports::Direction::Forward ? plan.node + 3 : plan.node - 3;
  return items.mode_monitor(plan.normal, node, plan.window, plan.te);
}

Result<Outcome> add_source(Items& items, SourcePlan& plan, Monitors& monitors, const std::string& prefix) {
  auto fail = [&](const error::Error& e) { return std::unexpected(prefixed(prefix, e)); };
  Simulation& simulation = items.simulation;
  const auto& g = items.setup.grid;
  if (const auto* dipole = std::get_if<SourcePlan::Dipole>(&plan.kind)) {
    if (auto ok = simulation.add_dipole(*dipole); !ok) return fail(ok.error());
  } else if (const auto* mode = std::get_if<SourcePlan::Mode>(&plan.kind)) {
    auto group = add_mode_source(items, *mode);
    if (!group) return fail(group.error());
    if (!*group) return Outcome::Stopped;
    monitors.reflections.emplace_back(**group, mode->direction);
  } else if (auto* wave = std::get_if<SourcePlan::PlaneWave>(&plan.kind)) {
    wave->eps = items.permittivity(g.x0 + (static_cast<double>(wave->low[0]) + 0.5) * g.dx,
                                   g.y0 + static_cast<double>(wave->low[1]) * g.dy,
                                   g.z0 + static_cast<double>(wave->low[2]) * g.dz);
    if (auto ok = simulation.add_plane_wave(*wave); !ok) return fail(ok.error());
  } else {
    auto& beam = std::get<SourcePlan::Beam>(plan.kind);
    const std::size_t a = index(beam.axis);
    Point point{};
    point[a] = items.setup.corner(beam.axis) + static_cast<double>(beam.plane) * items.setup.step(beam.axis);
    point[(a + 1) % 3] = beam.centre[0];
    point[(a + 2) % 3] = beam.centre[1];
    beam.eps = items.permittivity(point[0], point[1], point[2]);
    if (auto ok = simulation.add_beam(beam, items.setup.waveform()); !ok) return fail(ok.error());
  }
  return Outcome::Done;
}

// None when stopped.
Result<std::optional<Added>> add_monitor(Items& items, const MonitorPlan& plan, const std::string& prefix) {
  auto fail = [&](const error::Error& e) { return std::unexpected(prefixed(prefix, e)); };
  Simulation& simulation = items.simulation;
  const auto frequencies = items.frequencies;
  if (const auto* mode = std::get_if<MonitorPlan::Mode>(&plan.kind)) {
    auto group = items.mode_monitor(mode->normal, mode->node, mode->window, mode->te);
    if (!group) return fail(group.error());
    if (!*group) return std::nullopt;
    return Added{Added::Mode{mode->name, **group, mode->normal}};
  }
  if (const auto* flux = std::get_if<MonitorPlan::Flux>(&plan.kind)) {
    auto index = simulation.add_flux(flux->plane, frequencies);
    if (!index) return fail(index.error());
    return Added{Added::Flux{flux->name, *index, flux->plane.normal}};
  }
  if (const auto* box = std::get_if<MonitorPlan::FluxBox>(&plan.kind)) {
    Added::FluxBox added{box->name, {}};
    for (const auto& [plane, weight] : box->faces) {
      auto index = simulation.add_flux(plane, frequencies);
      if (!index) return fail(index.error());
      added.faces.emplace_back(*index, weight);
    }
    return Added{std::move(added)};
  }
  if (const auto* field = std::get_if<MonitorPlan::Field>(&plan.kind)) {
    QUARNELITE_ASSIGN_OR_RETURN(auto own, frequencies_of(field->wavelengths_um));
    const auto& g = items.setup.grid;
    const auto view = items.setup.view_index;
    // The map reads |E|^2 only: H would double the memory and the work.
    auto dft = simulation.add_e_dft({0, 0, view}, {g.nx - 1, g.ny - 1, view}, own);
    if (!dft) return fail(dft.error());
    return Added{Added::Field{field->wavelengths_um, *dft}};
  }
  const auto& resonance = std::get<MonitorPlan::Resonance>(plan.kind);
  auto probe = simulation.add_probe(resonance.field, resonance.component, resonance.cell);
  if (!probe) return fail(probe.error());
  return Added{Added::Resonance{resonance.name, component_name(resonance.field, resonance.component),
                                resonance.position_um, *probe}};
}

// (n_max L_max + T)/80 from four samples of the permittivity, or every_um;
// never below dt.
double frame_interval(const Setup& setup, const Permittivity& eps, double pulse_end, double dt) {
  const auto& g = setup.grid;
  const std::size_t n = g.cells();
  double n_max = 1;
  for (const std::size_t m : {std::size_t{0}, n / 3, n / 2, 2 * n / 3}) {
    const std::size_t i = m % g.nx, j = (m / g.nx) % g.ny, k = m / (g.nx * g.ny);
    const double x = g.x0 + (static_cast<double>(i) + 0.5) * g.dx;
    const double y = g.y0 + static_cast<double>(j) * g.dy;
    const double z = g.z0 + static_cast<double>(k) * g.dz;
    n_max = std::max(n_max, std::sqrt(eps(x, y, z)));
  }
  const double l_max = std::max({0.0, static_cast<double>(g.nx) * g.dx, static_cast<double>(g.ny) * g.dy,
                                 static_cast<double>(g.nz) * g.dz});
  const double interval = setup.every_um ? *setup.every_um : (n_max * l_max + pulse_end) / 80;
  return std::max(interval, dt);
}

}  // namespace

Status run(const run::Table& task, run::Run& out, const run::Stop& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(Setup setup, Setup::make(task));
  // Plane waves and beams get their background permittivity written into
  // their plans, where the spectra read it back.
  QUARNELITE_ASSIGN_OR_RETURN(auto scene, setup.scene());
  QUARNELITE_RETURN_IF_ERROR(out.record(scene));
  // The set-up polls the stop through the sampling of the permittivity, after
  // the engine, inside every port-mode solve and after every item; a stop
  // there ends the run at once, with no further event.
  const std::function<bool()> stopped = stop.predicate();
  QUARNELITE_ASSIGN_OR_RETURN(auto eps, setup.permittivity());
  // The engine samples the job's permittivity by rows (each row finds its
  // layer once); the items read it by points.
  auto engine =
      Simulation::new_parallel_until(setup.grid, eps, {setup.boundaries, setup.cpml}, setup.courant, stopped);
  const quarnelite::fdfd::three::Permittivity permittivity = eps;
  if (!engine) return std::unexpected(std::move(engine.error()));
  if (!*engine || stopped()) return {};
  Simulation& simulation = **engine;

  QUARNELITE_ASSIGN_OR_RETURN(auto frequencies, frequencies_of(setup.wavelengths_um));
  QUARNELITE_RETURN_IF_ERROR(units::Frequency::natural(setup.carrier));

  Monitors monitors;
  for (const double f : frequencies) monitors.frequencies.push_back(*units::Frequency::natural(f));
  monitors.lattice = lattice_boundaries(setup.boundaries, setup.cpml);
  {
    Items items{simulation, permittivity, setup, frequencies, monitors.frequencies, stopped};
    for (std::size_t s = 0; s < setup.sources.size(); ++s) {
      const auto prefix = fmt::format("source {} ({})", s + 1, setup.task.source.at(s).type);
      QUARNELITE_ASSIGN_OR_RETURN(const Outcome added, add_source(items, setup.sources[s], monitors, prefix));
      if (added == Outcome::Stopped || stopped()) return {};
    }
    for (std::size_t m = 0; m < setup.monitors.size(); ++m) {
      const auto prefix = fmt::format("monitor {} ({})", m + 1, setup.task.monitor.at(m).type);
      QUARNELITE_ASSIGN_OR_RETURN(auto added, add_monitor(items, setup.monitors[m], prefix));
      if (!added || stopped()) return {};
      monitors.added.push_back(std::move(*added));
    }
  }

  LoopInputs inputs;
  const auto& g = setup.grid;
  for (const auto& c : setup.probe_points()) inputs.probe_cells.push_back(c[0] + g.nx * (c[1] + g.ny * c[2]));
  inputs.probe_components = Setup::probe_components(setup.three_d, setup.te);
  const auto waveform = setup.waveform();
  const auto& pulse = std::get<quarnelite::fdtd::Waveform::Gaussian>(waveform.kind());
  inputs.pulse_end = 6 * pulse.width + pulse.delay;
  if (const auto* decay = std::get_if<StopRule::Decay>(&setup.stop.kind)) inputs.end = decay->limit_um;
  if (const auto* time = std::get_if<StopRule::Time>(&setup.stop.kind)) inputs.end = time->time_um;
  inputs.frame_interval = frame_interval(setup, eps, inputs.pulse_end, simulation.dt);
  QUARNELITE_RETURN_IF_ERROR(record_solver(out, setup, simulation.dt, inputs.frame_interval, inputs.pulse_end));

  QUARNELITE_ASSIGN_OR_RETURN(auto loop, time_loop(out, stop, simulation, setup, monitors, inputs));
  return record_maps_and_resonances(out, simulation, setup, monitors, inputs.pulse_end, loop.last_ratio);
}

}  // namespace quarnelite::job::fdtd
