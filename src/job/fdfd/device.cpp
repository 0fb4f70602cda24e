/*
 * Turns a job's fdfd task into a checked, gridded Device and solves it at one wavelength. `make`
 * runs every check and sizes the grid, and must come before any solve. A solve has three stages.
 * `plane` scans the cell centres and builds the permittivity function from one slab index per
 * distinct layer coverage, kept in a shared Plane. A Solver2d is then built, either fresh or on an
 * earlier solver's plan. Last, each port is placed by `place`, given its column's fundamental mode
 * by `port`, and the ports' S-matrix is computed. The Device is only read during a solve.
 */
#include "job/fdfd/device.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "backend/registry.hpp"
#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "job/params.hpp"
#include "job/structure.hpp"
#include "material/material.hpp"
#include "mode/slab.hpp"
#include "numeric/complex_sqrt.hpp"
#include "numeric/saturate.hpp"
#include "pool/memory.hpp"
#include "pool/stop.hpp"
#include "run/job.hpp"
#include "units/units.hpp"

namespace quarnelite::job::fdfd {
namespace {

namespace solver = quarnelite::fdfd;
using solver::ports::Direction;
using format::shortest;

// Nearest integer, halves away from zero, as a count: negative and NaN give 0.
std::uint64_t nearest_count(double x) { return numeric::saturating_cast<std::uint64_t>(std::round(x)); }

// Two absent windows match and an absent window never matches a present one. Bounds are compared
// exactly, with no tolerance.
bool same_window(const std::optional<Window>& a, const std::optional<Window>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || ((*a)[0] == (*b)[0] && (*a)[1] == (*b)[1]);
}

// Checks ports in task order and returns the first failure. Zero ports pass here; `make` rejects
// that case later.
Status check_ports(const FdfdTask& task) {
  for (std::size_t k = 0; k < task.port.size(); ++k) {
    const PortSpec& given = task.port[k];
    QUARNELITE_RETURN_IF_ERROR(check_finite("a port's x_um", given.x_um));
    if (given.y_um) {
      QUARNELITE_RETURN_IF_ERROR(check_window("a port's y_um", *given.y_um));
      const auto [lo, hi] = *given.y_um;
      // The 1e-9 um slack lets a port's window equal the task's window despite rounding in the
      // given numbers.
      if (lo < task.y_um[0] - 1e-9 || hi > task.y_um[1] + 1e-9) {
        return task_fail(fmt::format("the port at x = {} um: its y_um, {} to {}, must lie inside the window's, {} to {}",
                                     shortest(given.x_um), shortest(lo), shortest(hi), shortest(task.y_um[0]),
                                     shortest(task.y_um[1])));
      }
    }
    // Each port is compared with every earlier one, and the first duplicate found is reported with
    // 1-based numbers. x is compared exactly, so ports a rounding error apart are not caught here.
    for (std::size_t e = 0; e < k; ++e) {
      const PortSpec& earlier = task.port[e];
      if (earlier.x_um == given.x_um && earlier.side == given.side && same_window(earlier.y_um, given.y_um)) {
        return task_fail(fmt::format("ports {} and {} are the same (x = {} um, {}): each port needs its own place",
                                     e + 1, k + 1, shortest(given.x_um), given.side));
      }
    }
  }
  return {};
}

Status check_sweep_of(const WavelengthSweep& sweep) {
  if (sweep.parameter != "wavelength") {
    return task_fail(fmt::format("an fdfd job sweeps the wavelength, not {}",
                                 format::quoted(format::excerpt(sweep.parameter))));
  }
  QUARNELITE_RETURN_IF_ERROR(check_sweep(sweep.points, sweep.from, sweep.to));
  // Only the two ends are checked as wavelengths in um. The points between them come from
  // `wavelengths` in run.cpp.
  QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(sweep.from));
  QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(sweep.to));
  return {};
}

// The bytes a figure of memory is written in: "{} GB" with three digits.
std::string gigabytes(double bytes) { return fmt::format("{:.3g} GB", bytes / 1e9); }

// One flag per layer of the stack: does a shape of that layer hold (x, y)?
// The first 64 layers sit in a word, so that the solver's many samples
// allocate nothing; deeper stacks spill into `rest`.
struct Coverage {
  // Bit k is set when layer k (k < 64) is covered at the point.
  std::uint64_t first = 0;
  // Flags of layers 64 onward, in layer order; empty for stacks of 64 layers or fewer.
  std::vector<bool> rest;
  // Coverages of one structure always have `rest` of the same length, so equality means every
  // layer's flag matches.
  bool operator==(const Coverage&) const = default;
};

// Example: with three layers and shapes of layers 0 and 2 holding (x, y), `first` is 0b101 = 5.
Coverage coverage(const stack::Structure& structure, double x, double y) {
  const std::size_t layers = structure.stack().layers().size();
  Coverage flags;
  for (std::size_t k = 0; k < layers; ++k) {
    const bool covered = structure.covered(k, x, y);
    if (k < 64) {
      // k < 64 here, so the shift stays within the word.
      flags.first |= static_cast<std::uint64_t>(covered) << k;
    } else {
      flags.rest.push_back(covered);
    }
  }
  return flags;
}

// Holds its own copy of the structure, so the permittivity function that shares it does not depend
// on the caller's structure staying alive.
struct Plane {
  stack::Structure structure;
  // Each entry pairs a coverage with its slab index. Lookups are a linear search, which suits the
  // few distinct coverages a device usually has.
  std::vector<std::pair<Coverage, double>> cache;  // in the order first met

  // A point whose coverage was never met at a cell centre during `plane`'s scan takes the first
  // cached index.
  double index_at(double x, double y) const {
    const Coverage flags = coverage(structure, x, y);
    for (const auto& [known, index] : cache)
      if (known == flags) return index;
    return cache.front().second;
  }
};

}  // namespace

// Uses the GCC/Clang overflow builtin. For example, the largest count plus 1 gives the largest
// count.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<std::uint64_t>::max();
  return sum;
}

// Example: window [0, 2.05] at step 0.1 gives 20.5, which rounds to 21 cells. A NaN or negative
// ratio gives 0 and is raised to 1.
std::uint64_t cells_across(Window window, double step_um) {
  return std::max<std::uint64_t>(1, nearest_count((window[1] - window[0]) / step_um));
}

// Checks run in the order listed in the header, and the first failure is returned. The grid is
// sized only after every check passes.
Result<Device> Device::make(const run::Job& job) {
  QUARNELITE_ASSIGN_OR_RETURN(FdfdTask task, params::task<FdfdTask>(job));
  QUARNELITE_RETURN_IF_ERROR(check_window("x_um", task.x_um));
  QUARNELITE_RETURN_IF_ERROR(check_window("y_um", task.y_um));
  QUARNELITE_RETURN_IF_ERROR(check_step(task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_cells("x_um", task.x_um, task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_cells("y_um", task.y_um, task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_finite("field_um", task.field_um));
  // Only an explicit 0 is refused here. An absent pml_cells takes default_pml_cells below.
  if (task.pml_cells == 0u) {
    return task_fail(
        "pml_cells must be at least 1: without PMLs the window's walls send everything back, and the S-parameters "
        "are a closed box's");
  }
  QUARNELITE_RETURN_IF_ERROR(check_ports(task));
  if (task.sweep) {
    QUARNELITE_RETURN_IF_ERROR(check_sweep_of(*task.sweep));
  }

  QUARNELITE_ASSIGN_OR_RETURN(auto named, named_stack(task.stack, task.core_nm, task.bottom_oxide_um));
  QUARNELITE_ASSIGN_OR_RETURN(auto structure, draw(std::move(named), task.rect, task.circle, task.ring));

  // The named layer's bottom and top z become `core`, the slab that `plane` solves at each point.
  const auto span = structure.stack().layer(task.layer);
  if (!span) return task_fail(fmt::format("the stack has no layer {}", format::excerpt(task.layer)));

  const std::uint64_t p = task.pml_cells.value_or(default_pml_cells);
  // The same cell count p is used at both ends of both axes.
  const solver::AxisBoundary pml{solver::AxisBoundary::Pml{p, p}};
  // Aggregate initialisation in member order: task, structure, boundaries, direct, label, core,
  // grid (empty until the end), h_along_z, polarization. The defaults are those of TE; `task` has
  // been moved, so `t` below refers to device.task.
  Device device{std::move(task), std::move(structure), solver::Boundaries2d{pml, pml, 1e-8, 3.0}, job.direct, "|H_z|^2", {span->bottom_z, span->top_z},
                {}, true, mode::Polarization::Te};
  const FdfdTask& t = device.task;
  // An absent polarization or "te" keeps the TE defaults. The text is compared exactly, so "TM" is
  // refused.
  if (t.polarization && *t.polarization == "tm") {
    device.label = "|E_z|^2";
    device.h_along_z = false;
    device.polarization = mode::Polarization::Tm;
  } else if (t.polarization && *t.polarization != "te") {
    return task_fail(fmt::format("unknown polarization {}: te or tm",
                                 format::quoted(format::excerpt(*t.polarization))));
  }
  if (t.port.empty()) return task_fail("an fdfd job needs at least one [[task.port]]");

  // Converts step_nm to um.
  const double step = t.step_nm / 1000;
  const std::uint64_t nx = cells_across(t.x_um, step), ny = cells_across(t.y_um, step);
  // The sparse LU of a big grid outgrows memory long before any count wraps:
  // refuse it here rather than fail an allocation deep inside the solve.
  const double needed = bytes_per_cell * static_cast<double>(nx) * static_cast<double>(ny);
  const double memory = static_cast<double>(pool::available_memory());
  if (needed > memory) {
    return task_fail(fmt::format("a grid of {} x {} cells needs about {} to solve ({} bytes a cell), more than the {} "
                                 "of this machine's memory",
                                 nx, ny, gigabytes(needed), shortest(bytes_per_cell), gigabytes(memory)));
  }
  // The spacing is recomputed from the rounded cell count so the cells tile the window exactly.
  // Example: 2.05 um across 21 cells gives dx ≈ 0.0976 um, not the step of 0.1 um.
  device.grid = solver::Grid2d{nx, ny, (t.x_um[1] - t.x_um[0]) / static_cast<double>(nx),
                               (t.y_um[1] - t.y_um[0]) / static_cast<double>(ny), t.x_um[0], t.y_um[0]};
  return device;
}

std::vector<std::string> Device::port_names() const {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < task.port.size(); ++k)
    names.push_back(fmt::format("{} ({}, x = {} um)", k + 1, task.port[k].side, format::plain(task.port[k].x_um)));
  return names;
}

// Example: x0 = 0, dx = 0.1, x = 0.55 gives column 5. The negated comparison also rejects a NaN x.
Result<Placement> place(const solver::Grid2d& grid, const solver::Boundaries2d& boundaries, const PortSpec& given) {
  const double x = given.x_um;
  const double c = std::floor((x - grid.x0) / grid.dx);
  if (!(c >= 0 && c < static_cast<double>(grid.nx))) {
    return task_fail(fmt::format("the port at x = {} um is outside the window", shortest(x)));
  }
  Placement out;
  out.column = static_cast<std::size_t>(c);
  // left maps to Forward and right to Backward. Any other side fails after the column check.
  if (given.side == "left") {
    out.direction = Direction::Forward;
  } else if (given.side == "right") {
    out.direction = Direction::Backward;
  } else {
    return task_fail(fmt::format("unknown port side {}: left or right", format::quoted(format::excerpt(given.side))));
  }
  const auto fail = [&](const std::string& message) {
    return task_fail(fmt::format("the port at x = {} um: {}", shortest(x), message));
  };
  const std::size_t ny = grid.ny;
  if (given.y_um) {
    const auto [lo, hi] = *given.y_um;
    // Both ends round to the nearest row boundary and are then clamped to ny. Example: y0 = 0, dy
    // = 0.1, y_um [0.04, 0.26] gives rows 0 to 2, three rows, which passes. A lo above the window
    // gives r_lo >= end and fails.
    const std::uint64_t r_lo = nearest_count((lo - grid.y0) / grid.dy);
    const std::uint64_t r_hi = nearest_count((hi - grid.y0) / grid.dy);
    out.first = std::min<std::uint64_t>(r_lo, ny);
    out.end = std::min<std::uint64_t>(r_hi, ny);
    if (r_lo >= out.end || out.end - out.first < 3) {
      const std::size_t covered = r_lo < out.end ? out.end - out.first : 0;
      // Rounds the window's edges to 1e-6 um so floating error does not show in the message.
      const auto micro = [](double v) { return std::round(v * 1e6) / 1e6; };
      return fail(fmt::format("its y_um [{}, {}] covers {} {} of the window (y from {} to {} um, {} rows); a port "
                              "needs 3 rows or more",
                              shortest(lo), shortest(hi), covered, covered == 1 ? "row" : "rows",
                              shortest(micro(grid.y0)),
                              shortest(micro(grid.y0 + static_cast<double>(ny) * grid.dy)), ny));
    }
  } else {
    out.first = 0;
    out.end = ny;
    if (ny < 3) return fail(fmt::format("the window, rows 0 to {}, must have 3 rows or more on the grid's {}", ny, ny));
  }
  // The x axis's PML widths, or zero when that axis has no PML.
  std::uint64_t lo = 0, hi = 0;
  if (const auto* pml = std::get_if<solver::AxisBoundary::Pml>(&boundaries.x.kind)) {
    lo = pml->lo;
    hi = pml->hi;
  }
  // c < lo + 2 and c + hi + 3 > nx, written so that no sum can wrap.
  if (out.column < saturating_add(lo, 2) || saturating_add(saturating_add(out.column, hi), 3) > grid.nx) {
    return fail(fmt::format("column {} must be two cells clear of the PMLs ({} and {} cells) and the ends of {} columns",
                            out.column, lo, hi, grid.nx));
  }
  return out;
}

// Mode search errors of kind InvalidValue become task errors carrying the port's position. Other
// errors pass through unchanged. An empty optional means the search stopped.
Result<std::optional<solver::ports::Port>> port(const solver::Solver2d& solver,
                                                const solver::Boundaries2d& boundaries, const PortSpec& given,
                                                const std::function<bool()>& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(auto placed, place(solver.grid(), boundaries, given));
  auto modes = solver.port_modes_until(placed.column, placed.first, placed.end, 1, stop);
  const auto fail = [&](const std::string& message) {
    return task_fail(fmt::format("the port at x = {} um: {}", shortest(given.x_um), message));
  };
  if (!modes) {
    if (const auto* invalid = modes.error().get_if<error::InvalidValue>()) return fail(invalid->reason);
    return std::unexpected(std::move(modes.error()));
  }
  if (!*modes) return std::nullopt;
  if ((*modes)->empty()) return fail("its column guides no mode");
  // Only one mode was requested, so the front one is the fundamental.
  return solver::ports::Port{std::move((*modes)->front()), placed.direction};
}

Result<double> slab_index(const std::function<const material::Material&(double)>& material_at,
                          mode::Polarization polarization, double bottom, double top, double wavelength) {
  // Samples 1e-6 um below the core, at its middle, and 1e-6 um above it. Each index is the real
  // part of the principal square root of the permittivity.
  const double heights[] = {bottom - 1e-6, (bottom + top) / 2, top + 1e-6};
  double n[3] = {};
  for (int k = 0; k < 3; ++k) {
    QUARNELITE_ASSIGN_OR_RETURN(auto eps, material_at(heights[k]).permittivity(wavelength));
    n[k] = numeric::principal_sqrt(eps).real();
  }
  const auto [below, core, above] = n;
  // A NaN on one side gives way to the other side. If both sides are NaN, `outer` is NaN, the
  // comparison below fails, and the slab is tried.
  double outer = std::isnan(below) ? above : std::isnan(above) ? below : std::max(below, above);
  // With no index contrast, for example a 1.45 core inside 1.45 cladding, the core's index is
  // returned without solving a slab.
  if (outer >= core) return core;
  QUARNELITE_ASSIGN_OR_RETURN(auto slab, mode::slab::Slab::make(below, core, above, top - bottom));
  QUARNELITE_ASSIGN_OR_RETURN(const auto checked, units::Wavelength::um(wavelength));
  // Only the first mode is used: a thick core guides thousands.
  const auto first = slab.fundamental(polarization, checked);
  return first ? first->n_eff : core;
}

Result<std::optional<solver::Permittivity2d>> plane(const stack::Structure& structure, Window core,
                                                    mode::Polarization polarization, double wavelength,
                                                    const solver::Grid2d& grid, const std::function<bool()>& stop) {
  // Structure copied into the shared Plane; the cache starts empty.
  auto data = std::make_shared<Plane>(Plane{structure, {}});
  for (std::size_t j = 0; j < grid.ny; ++j) {
    // Polled before each row, so a stop leaves at most one row unscanned.
    if (stop()) return std::nullopt;
    // Cell centres sit half a step inside each cell.
    const double y = grid.y0 + (static_cast<double>(j) + 0.5) * grid.dy;
    for (std::size_t i = 0; i < grid.nx; ++i) {
      const double x = grid.x0 + (static_cast<double>(i) + 0.5) * grid.dx;
      Coverage flags = coverage(data->structure, x, y);
      bool known = false;
      // Checks the flags against every cached entry. Once a match is found, `known` stays true.
      for (const auto& entry : data->cache) known = known || entry.first == flags;
      if (known) continue;
      const stack::Structure& s = data->structure;
      // Captures x and y by reference; the lambda is used only within this call. Each distinct
      // coverage costs one slab solve, so a ring on one layer costs two for the whole grid.
      auto index = slab_index([&](double z) -> const material::Material& { return s.material_at(x, y, z); },
                              polarization, core[0], core[1], wavelength);
      if (!index) return std::unexpected(std::move(index.error()));
      data->cache.emplace_back(std::move(flags), *index);
    }
  }
  // The lambda copies this const pointer, so every copy of the permittivity function shares one
  // Plane.
  std::shared_ptr<const Plane> shared = std::move(data);
  return std::optional(solver::Permittivity2d([shared](double x, double y) {
    const double n = shared->index_at(x, y);
    // The permittivity is the square of the slab index, and is real.
    return n * n;
  }));
}

// Polls pool::never_stop's predicate and unwraps the optional with pool::unstopped.
Result<Solved> Device::solve(const solver::Solver2d* previous, double wavelength) const {
  return pool::unstopped(solve_until(previous, wavelength, pool::never_stop()));
}

Result<std::optional<Solved>> Device::solve_until(const solver::Solver2d* previous, double wavelength,
                                                  const std::function<bool()>& stop) const {
  // The memory estimate of `make` is rough: an allocation that still fails
  // ends this solve with an error, not the process.
  try {
    return solve_unguarded(previous, wavelength, stop);
  } catch (const std::bad_alloc&) {
    return task_fail(fmt::format("the grid of {} x {} cells ran out of memory while solving at {} um", grid.nx,
                                 grid.ny, shortest(wavelength)));
  }
}

Result<std::optional<Solved>> Device::solve_unguarded(const solver::Solver2d* previous, double wavelength,
                                                      const std::function<bool()>& stop) const {
  // The permittivity is rebuilt at each wavelength, because the materials' indices depend on it.
  QUARNELITE_ASSIGN_OR_RETURN(auto eps, plane(structure, core, polarization, wavelength, grid, stop));
  if (!eps) return std::nullopt;
  // With `previous`, the grid, field orientation, boundaries and direct plan come from that
  // solver, not from this device. Otherwise the device's own settings and backend choice are used.
  auto built = previous ? solver::Solver2d::build_until(previous->grid(), previous->h_along_z(), std::move(*eps),
                                                        previous->boundaries(), previous->direct().plan(), wavelength,
                                                        stop)
                        : solver::Solver2d::new_on_until(grid, h_along_z, std::move(*eps), boundaries, direct,
                                                         wavelength, stop);
  if (!built) return std::unexpected(std::move(built.error()));
  if (!*built) return std::nullopt;
  const solver::Solver2d& made = **built;
  std::vector<solver::ports::Port> ports;
  // Ports are placed in task order. A stop during any port's search abandons the whole solve.
  for (const PortSpec& given : task.port) {
    QUARNELITE_ASSIGN_OR_RETURN(auto placed, port(made, boundaries, given, stop));
    if (!placed) return std::nullopt;
    ports.push_back(std::move(*placed));
  }
  QUARNELITE_ASSIGN_OR_RETURN(auto s, made.s_matrix_until(ports, stop));
  if (!s) return std::nullopt;
  // The solver is moved into Solved last, since `made` refers to it.
  return Solved{std::move(**built), std::move(ports), std::move(*s)};
}

}  // namespace quarnelite::job::fdfd
