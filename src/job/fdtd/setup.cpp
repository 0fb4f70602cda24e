/*
 * Builds an fdtd job's plan from its task table. Setup::make reads and checks the task, draws the
 * structure on the named stack, sizes the grid and its z window, picks boundaries, time step,
 * spectrum and pulse band, plans every source and monitor, and checks the materials at every
 * wavelength. The checks run in a fixed order, so a task with several faults reports the first one
 * met. waveform, inner and scene read the finished plan back; check runs make and keeps only its
 * status.
 */
#include "job/fdtd/setup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "job/checks.hpp"
#include "job/fdtd/pulse.hpp"
#include "job/fdtd/view.hpp"
#include "job/params.hpp"
#include "job/structure.hpp"
#include "panic.hpp"
#include "units/units.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Boundary;

// The largest cell count a grid may have; make compares cell_count against it before choosing
// boundaries.
constexpr std::uint64_t max_cells = 20'000'000;

// Whether some axis is periodic with a Bloch wavenumber other than 0: the
// fields are then complex.
bool complex_fields(const Boundaries& boundaries) {
  // A Bloch axis with k = 0 keeps the fields real; a nonzero k on any axis makes them complex.
  return std::ranges::any_of(boundaries, [](const Boundary& b) {
    const auto* bloch = std::get_if<Boundary::Bloch>(&b.kind);
    return bloch && bloch->k != 0;
  });
}

// Steps 2 to 7: the task's own numbers and words, before the stack.
Status check_task(const FdtdTask& task) {
  // The order fixes which error a faulty task reports: x before y, the step before the cell counts
  // that use it.
  QUARNELITE_RETURN_IF_ERROR(check_window("x_um", task.x_um));
  QUARNELITE_RETURN_IF_ERROR(check_window("y_um", task.y_um));
  QUARNELITE_RETURN_IF_ERROR(check_step(task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_cells("x_um", task.x_um, task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_cells("y_um", task.y_um, task.step_nm));
  if (task.dimensions && *task.dimensions != 2 && *task.dimensions != 3) {
    return task_fail(fmt::format("dimensions must be 2 or 3, got {}", static_cast<unsigned>(*task.dimensions)));
  }
  // An unset dimensions compares unequal to 3, so the job is 2D.
  const bool three_d = task.dimensions == 3;
  if (task.polarization) {
    if (three_d) return task_fail("polarization is for a 2D job: a 3D job's sources and monitors each say theirs");
    if (*task.polarization != "te" && *task.polarization != "tm") {
      return task_fail(fmt::format("unknown polarization \"{}\": te or tm", format::excerpt(*task.polarization)));
    }
  }
  if (!three_d && task.z_um) return task_fail("z_um is for a 3D job (dimensions = 3): a 2D job is the layer's plane");
  return {};
}

}  // namespace

std::optional<std::string> MonitorPlan::name() const {
  return std::visit(
      [](const auto& plan) -> std::optional<std::string> {
        // Only plan kinds with a name member give one; the others give none and the duplicate-name
        // check in make skips them.
        if constexpr (requires { plan.name; }) {
          return plan.name;
        } else {
          return std::nullopt;
        }
      },
      kind);
}

Setup::Setup(FdtdTask task_, stack::Structure structure_) : task(std::move(task_)), structure(std::move(structure_)) {}

Result<Setup> Setup::make(const run::Table& table) {
  QUARNELITE_ASSIGN_OR_RETURN(FdtdTask task, params::task<FdtdTask>(table));
  QUARNELITE_RETURN_IF_ERROR(check_task(task));
  const bool three_d = task.dimensions == 3;

  auto stack = named_stack(task.stack, task.core_nm, task.bottom_oxide_um);
  if (!stack) return std::unexpected(std::move(stack.error()));
  QUARNELITE_ASSIGN_OR_RETURN(auto structure, draw(std::move(*stack), task.rect, task.circle, task.ring));
  const auto layer = structure.stack().layer(task.layer);
  if (!layer) return task_fail(fmt::format("the stack has no layer {}", format::excerpt(task.layer)));
  const Window layer_z{layer->bottom_z, layer->top_z};

  // The default z window pads the layer by 1 um on each side, e.g. a layer from 0 to 0.22 um gives
  // [-1, 1.22]; a 3D job's own z_um, checked only then, replaces it.
  Window window_z{layer_z[0] - 1.0, layer_z[1] + 1.0};
  if (three_d && task.z_um) {
    QUARNELITE_RETURN_IF_ERROR(check_window("z_um", *task.z_um));
    QUARNELITE_RETURN_IF_ERROR(check_cells("z_um", *task.z_um, task.step_nm));
    window_z = *task.z_um;
  }
  // An unset courant is 0.9; 0 or 1.5 fail, 1 passes, and NaN fails since the comparisons are
  // false.
  const double courant = task.courant.value_or(0.9);
  if (!(courant > 0 && courant <= 1)) {
    return task_fail("courant must be in (0, 1], got " + format::shortest(courant));
  }

  const auto grid = grid_of(task.x_um, task.y_um, task.step_nm, three_d, layer_z, window_z);
  // Saturated rather than wrapped: a z span from a huge stack passes 64 bits.
  if (const std::uint64_t cells = cell_count(grid); cells > max_cells) {
    return task_fail(fmt::format("the grid is {} x {} x {} = {} cells, more than {}: take a larger step_nm or a smaller window",
                                 grid.nx, grid.ny, grid.nz, cells, max_cells));
  }
  // The same count feeds the boundaries and cpml_cells below.
  const std::uint64_t pml_cells = task.pml_cells.value_or(20);
  QUARNELITE_ASSIGN_OR_RETURN(auto boundaries, boundaries_of(task.boundaries, three_d, pml_cells, grid));
  const double dt = time_step(grid, boundaries.first, courant);

  QUARNELITE_ASSIGN_OR_RETURN(auto wavelengths, spectrum_of(task.spectrum, task.wavelength_um));
  // spectrum_of takes the carrier wavelength unchecked when no spectrum is written, so it is
  // checked here before its reciprocal becomes f0.
  QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(task.wavelength_um));
  const double f0 = 1 / task.wavelength_um;
  const double b = fdtd::bandwidth(wavelengths, f0);
  QUARNELITE_RETURN_IF_ERROR(check_nyquist(wavelengths, f0, b, dt));

  QUARNELITE_ASSIGN_OR_RETURN(auto stop, stop_of(task.stop));
  // An unset polarization is te; check_task refuses one in a 3D job, so a 3D plan is always te.
  const bool te = task.polarization.value_or("te") == "te";
  QUARNELITE_ASSIGN_OR_RETURN(auto view, view_of(task.view, three_d, te, grid, window_z, layer_z));

  Setup plan(std::move(task), std::move(structure));
  plan.grid = grid;
  plan.boundaries = boundaries.first;
  plan.three_d = three_d;
  plan.te = te;
  plan.cpml = boundaries.second;
  plan.stop = stop;
  plan.every_um = view.every_um;
  plan.wavelengths_um = std::move(wavelengths);
  plan.layer_z_um = layer_z;
  plan.courant = courant;
  plan.carrier = f0;
  plan.bandwidth = b;
  plan.view_index = view.index;
  plan.view_z_um = view.z_um;
  plan.shown = view.shown;
  for (std::size_t a = 0; a < 2; ++a) {
    const auto* cpml = std::get_if<Boundary::Cpml>(&plan.boundaries[a].kind);
    // A CPML axis with a nonzero low count hides pml_cells + 2 cells at each end of the scene,
    // e.g. 20 give 22; only x and y are counted.
    plan.cpml_cells[a] = cpml && cpml->low != 0 ? pml_cells + 2 : 0;
  }

  if (plan.task.source.empty()) return task_fail("an fdtd job needs at least one [[task.source]]");
  const bool complex = complex_fields(plan.boundaries);
  for (std::size_t i = 0; i < plan.task.source.size(); ++i) {
    QUARNELITE_ASSIGN_OR_RETURN(auto source, plan.source(i));
    // Sources are planned in order, so the first non-dipole source under a nonzero Bloch
    // wavenumber is the one reported.
    if (complex && !source.is_dipole()) {
      return task_fail(fmt::format(
          "source {}: with a Bloch wavenumber the fields are complex, and only dipoles can drive them", i + 1));
    }
    plan.sources.push_back(std::move(source));
  }
  for (std::size_t j = 0; j < plan.task.monitor.size(); ++j) {
    auto monitor = plan.monitor(j);
    if (!monitor) return std::unexpected(std::move(monitor.error()));
    if (complex && monitor->is_mode()) {
      return task_fail(fmt::format("monitor {}: a guide's modes need real fields, without a Bloch wavenumber", j + 1));
    }
    plan.monitors.push_back(std::move(*monitor));
  }
  std::vector<std::string> names;
  for (const MonitorPlan& monitor : plan.monitors) {
    auto name = monitor.name();
    if (!name) continue;
    // Names compare exactly; the second monitor with a name already seen fails.
    if (std::ranges::find(names, *name) != names.end()) {
      return task_fail(fmt::format("two monitors are named \"{}\": each needs its own name", format::excerpt(*name)));
    }
    names.push_back(std::move(*name));
  }

  // The carrier wavelength is added because a written spectrum need not contain it.
  std::vector<double> checked = plan.wavelengths_um;
  checked.push_back(plan.task.wavelength_um);
  QUARNELITE_RETURN_IF_ERROR(check_materials(plan.structure, checked));
  return plan;
}

quarnelite::fdtd::Waveform Setup::waveform() const { return pulse(carrier, bandwidth); }

std::array<Window, 2> Setup::inner() const {
  std::array<Window, 2> ranges{};
  for (const Axis a : {Axis::X, Axis::Y}) {
    const std::size_t k = fdfd::three::index(a);
    const double c = static_cast<double>(cpml_cells[k]);
    // Example: corner 0, step 0.02, 300 cells and 22 hidden cells give [0.44, 5.56].
    ranges[k] = {corner(a) + c * step(a), corner(a) + (static_cast<double>(count(a)) - c) * step(a)};
  }
  return ranges;
}

Result<event::Scene> Setup::scene() const {
  const auto [x, y] = inner();
  // A 3D scene shows the grid's whole z span, a 2D one the layer padded by 1 um, as make's default
  // window.
  const Window z = three_d ? Window{grid.z0, grid.z0 + static_cast<double>(grid.nz) * grid.dz}
                           : Window{layer_z_um[0] - 1.0, layer_z_um[1] + 1.0};
  QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(task.wavelength_um));
  return job::scene(structure, x, y, z, task.wavelength_um);
}

Status check(const run::Table& task) {
  // The plan is made and dropped: only make's first error, or its success, is returned.
  QUARNELITE_ASSIGN_OR_RETURN(auto plan, Setup::make(task));
  return {};
}

}  // namespace quarnelite::job::fdtd
