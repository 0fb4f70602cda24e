/*
 * Runs, checks and solves fdfd jobs. `run` builds the Device, settles its direct solver, and
 * records the scene, solver and sweep events. It then evaluates the first wavelength on its own to
 * build a solver, and the remaining wavelengths through run.sweep on that solver's plan. Each
 * evaluation yields the S-parameters, error measures, and for the chosen or swept wavelengths a
 * field map. A read-only Context carries what the evaluations share. `check` validates a job
 * without solving it. `fdfd_s_parameters` repeats the solves in batches and returns the matrices
 * in wavelength order.
 */
#include "job/fdfd/run.hpp"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

#include "backend/automatic.hpp"
#include "backend/choice.hpp"
#include "backend/registry.hpp"
#include "error/try.hpp"
#include "format/quote.hpp"
#include "job/fdfd/device.hpp"
#include "job/kind.hpp"
#include "job/params.hpp"
#include "job/structure.hpp"
#include "numeric/saturate.hpp"
#include "pool/pool.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"
#include "units/units.hpp"

namespace quarnelite::job::fdfd {
namespace {

namespace solver = quarnelite::fdfd;
// The smallest positive normal double. It is a floor for the map peaks, so an all-zero map divides
// to zeros rather than NaN.
constexpr double smallest_normal = 2.2250738585072014e-308;
// The limit on coarse map values summed over every sweep point, used by `decimation`.
constexpr std::uint64_t map_values = 5'000'000;
// Bytes that concurrent solves may use between them, split up by `sweep_width`.
constexpr double memory_budget = 8e9;

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
  return product;
}

// Keeps only the status and drops the unit value.
Status check_wavelength(double wavelength) {
  QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(wavelength));
  return {};
}

// Example: nx = 200 with p = 10 trims 12 cells from each side, leaving 176 columns starting 12 dx
// in from x0.
MapWindow map_window(const solver::Grid2d& grid, std::uint64_t p) {
  const std::uint64_t tx = trim(grid.nx, p), ty = trim(grid.ny, p);
  return MapWindow{grid.nx - 2 * tx, grid.ny - 2 * ty, grid.dx, grid.dy,
                   grid.x0 + static_cast<double>(tx) * grid.dx, grid.y0 + static_cast<double>(ty) * grid.dy, tx, ty};
}

// Everything a wavelength's evaluation reads; shared read-only.
struct Context {
  // Must outlive the Context; `run` keeps the Device on its stack.
  const Device& device;
  std::vector<double> wavelengths;
  std::vector<std::string> names;
  // The index of the wavelength that gets the full-resolution Field event.
  std::size_t field_index = 0;
  bool swept = false;
  // The coarsening factor of the sweep maps. It stays 1 when there is no sweep.
  std::uint64_t f = 1;
  std::uint64_t p = 0;
  MapWindow window;
  std::string map_label;
  // The top of the core layer, reported as the map's height.
  double z_um = 0;
};

// A strict < keeps the earlier of two equally near wavelengths. Example: [1.5, 1.55, 1.6] with
// field_um 1.56 gives 1. A NaN field_um makes every comparison false and gives 0.
std::size_t field_index(const FdfdTask& task, std::span<const double> list) {
  if (!task.field_um || list.size() < 2) return 0;
  std::size_t best = 0;
  for (std::size_t k = 1; k < list.size(); ++k)
    if (std::abs(list[k] - *task.field_um) < std::abs(list[best] - *task.field_um)) best = k;
  return best;
}

// Nearest row of y, halves away from zero; negative and NaN give 0.
std::uint64_t row_of(double y, const solver::Grid2d& grid) {
  return numeric::saturating_cast<std::uint64_t>(std::round((y - grid.y0) / grid.dy));
}

// Port 1's mode found again at the column nearest the window's edge on its
// side, when it is the same mode; else port 1's own. Nothing when the
// search stops.
std::optional<solver::ports::PortMode> source_mode(const Context& context, const Solved& solved,
                                                   const std::function<bool()>& stop) {
  const solver::ports::PortMode& own = solved.ports.front().mode;
  const PortSpec& given = context.device.task.port.front();
  const solver::Grid2d& grid = solved.solver.grid();
  std::uint64_t column = 0;
  // Uses the outermost column that `place` allows on the port's side: p + 2 on the left, nx - (p +
  // 3) on the right.
  if (given.side == "left") {
    column = saturating_add(context.p, 2);
  } else {
    const std::uint64_t margin = saturating_add(context.p, 3);
    // The grid is too narrow for an edge column, so port 1's own mode is kept.
    if (grid.nx < margin) return own;
    column = grid.nx - margin;
  }
  std::uint64_t first = 0, end = grid.ny;
  if (given.y_um) {
    first = std::min<std::uint64_t>(row_of((*given.y_um)[0], grid), grid.ny);
    end = std::min<std::uint64_t>(row_of((*given.y_um)[1], grid), grid.ny);
  }
  // A stop gives nothing. An error or an empty search falls back to port 1's own mode.
  auto found = solved.solver.port_modes_until(column, first, end, 1, stop);
  if (found && !*found) return std::nullopt;
  if (!found || (*found)->empty()) return own;
  const solver::ports::PortMode& candidate = (*found)->front();
  // Compares effective indices, beta / k0. The edge mode is taken only within 1e-8, so a different
  // mode found at the edge is not used.
  const double distance = std::abs(candidate.beta / candidate.k0 - own.beta / own.k0);
  return distance < 1e-8 ? candidate : own;
}

struct Evaluated {
  std::vector<Event> events;
  Solved solved;
};

// The events and solver of wavelength k; nothing when `stop` fires inside
// its solves.
Result<std::optional<Evaluated>> evaluate(const Context& context, std::size_t k, const solver::Solver2d* previous,
                                          const std::function<bool()>& stop) {
  const double lambda = context.wavelengths[k];
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(lambda));
  QUARNELITE_ASSIGN_OR_RETURN(auto solving, context.device.solve_until(previous, lambda, stop));
  if (!solving) return std::nullopt;
  Solved& solved = *solving;
  const SMatrix& s = solved.s;

  // The largest |S_ij - S_ji| over i > j. A NaN is replaced by the first finite difference, so NaN
  // is kept only when every difference is NaN. A one-port matrix leaves it empty, and no
  // reciprocity event is recorded.
  std::optional<double> reciprocity;
  for (std::size_t i = 0; i < s.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const double d = std::abs(s[i][j] - s[j][i]);
      if (!reciprocity || (std::isnan(*reciprocity) && !std::isnan(d)) || d > *reciprocity) reciprocity = d;
    }
  }
  std::vector<double> indices;
  for (const auto& placed : solved.ports) indices.push_back(placed.mode.beta.real() / placed.mode.k0);

  std::vector<Event> events;
  // The matrix is copied, because `solved` is returned with it.
  events.emplace_back(event::SParameters{lambda, context.names, std::move(indices), s});
  const std::optional<std::uint64_t> point = context.swept ? std::optional<std::uint64_t>(k) : std::nullopt;

  // Only the chosen wavelength is solved for a field when unswept. In a sweep, every wavelength
  // is.
  if (k == context.field_index || context.swept) {
    const std::optional<solver::ports::PortMode> mode = source_mode(context, solved, stop);
    if (!mode) return std::nullopt;
    // Excites port 1's mode in port 1's direction.
    const std::vector<Complex> b = solved.solver.mode_source(*mode, solved.ports.front().direction);
    QUARNELITE_ASSIGN_OR_RETURN(auto solving_field, solved.solver.solve_system_until(b, stop));
    if (!solving_field) return std::nullopt;
    const solver::Field2d& field = *solving_field;
    QUARNELITE_ASSIGN_OR_RETURN(auto residual, solved.solver.residual(field, b));

    const MapWindow& w = context.window;
    const std::size_t nx = solved.solver.grid().nx;
    std::vector<double> values;
    values.reserve(w.nx * w.ny);
    for (std::uint64_t j = 0; j < w.ny; ++j) {
      for (std::uint64_t i = 0; i < w.nx; ++i) {
        // The field is row-major with the full grid's nx as the row stride, offset by the trimmed
        // cells.
        const Complex v = field.values[(w.tx + i) + (w.ty + j) * nx];
        values.push_back(v.real() * v.real() + v.imag() * v.imag());
      }
    }
    if (k == context.field_index) {
      double peak = 0;
      for (double v : values)
        if (v > peak) peak = v;
      // Normalises the map to a peak of 1.
      peak = std::max(peak, smallest_normal);
      raster::Raster map{w.nx, w.ny, w.x0, w.x0 + static_cast<double>(w.nx) * w.dx, w.y0,
                         w.y0 + static_cast<double>(w.ny) * w.dy, {}};
      map.values.reserve(values.size());
      for (double v : values) map.values.push_back(static_cast<float>(v / peak));
      events.emplace_back(event::Field{context.map_label, lambda, context.z_um, std::move(map)});
    }
    if (context.swept) {
      // The same intensities, averaged into f x f blocks for the sweep.
      events.emplace_back(
          event::SweepField{k, lambda, context.map_label, lambda, context.z_um, coarse(values, w, context.f)});
    }
    // The residual is recorded whenever a field was solved, swept or not.
    events.emplace_back(event::SolveError{point, lambda, "linear residual", residual});
  }
  if (reciprocity) events.emplace_back(event::SolveError{point, lambda, "reciprocity", *reciprocity});
  return Evaluated{std::move(events), std::move(solved)};
}

// The device's direct-solver choice made concrete, and the "direct solver"
// text that reports it.
Result<std::string> settle(Device& device) {
  // An explicit choice is used as given and reported by name and version.
  if (device.direct.kind() != backend::Choice::Kind::Auto) {
    auto chosen = backend::direct(device.direct);
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    const auto caps = (*chosen)->capabilities();
    return fmt::format("{} {}", caps.name, caps.version);
  }
  const auto decision =
      backend::automatic::decide({"fdfd2d", saturating_mul(device.grid.nx, device.grid.ny), true});
  std::string note = decision.reason;
  auto parsed = backend::Choice::parse(decision.backend);
  Result<std::shared_ptr<const backend::DirectSolver>> chosen =
      parsed ? backend::direct(*parsed) : std::unexpected(parsed.error());
  // The concrete choice is stored in the device so that every later solve uses it.
  if (chosen) {
    device.direct = *parsed;
  } else {
    // If the automatic pick cannot be loaded, the solver falls back to Choice::own() and the note
    // records why.
    note = fmt::format("{} was chosen and couldn't be had: {}", decision.backend, chosen.error().message());
    chosen = backend::direct(backend::Choice::own());
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    device.direct = backend::Choice::own();
  }
  const auto caps = (*chosen)->capabilities();
  return fmt::format("{} {} (auto: {})", caps.name, caps.version, note);
}

std::vector<Event> solver_event(const Device& device, const std::string& direct_text) {
  const auto& grid = device.grid;
  std::vector<TextPair> details{
      device.h_along_z ? TextPair{"field", "H along z: the slab's TE mode, E in the plane"}
                       : TextPair{"field", "E along z: the slab's TM mode"},
      {"permittivity", "the effective index method: each point's slab mode index, squared"},
      {"PML", fmt::format("{} cells on each side, inside the window", device.pml())},
      {"ports", fmt::format("{}", device.task.port.size())},
      {"linear solve", "sparse LU with one step of iterative refinement; a sweep analyses the sparsity once"},
      {"direct solver", direct_text}};
  std::vector<Event> out;
  // Unknowns are nx * ny, saturated.
  out.emplace_back(event::Solver{"fdfd", {grid.nx, grid.ny}, device.task.step_nm / 1000,
                                 saturating_mul(grid.nx, grid.ny), std::move(details)});
  return out;
}

}  // namespace

// The cells cut from each end: the PML plus two. There is no trim when the two cuts would not
// leave any cells. Example: n = 20, p = 10 gives t = 12, and 24 is not below 20, so 0.
std::uint64_t trim(std::uint64_t n, std::uint64_t p) {
  const std::uint64_t t = saturating_add(p, 2);
  return saturating_add(t, t) < n ? t : 0;
}

// The smallest factor from 2 upward whose coarse maps over all points fit map_values. Example:
// 1000 x 1000 cells with 101 points gives 5 (200 * 101 * 200 = 4,040,000). When no factor below
// min(nx, ny) fits, that minimum is returned.
std::uint64_t decimation(std::uint64_t nx, std::uint64_t ny, std::uint64_t points) {
  const std::uint64_t m = std::min(nx, ny);
  for (std::uint64_t i = 2; i < m; ++i)
    if (saturating_mul(saturating_mul(nx / i, points), ny / i) <= map_values) return i;
  return m;
}

// Assumes 5000 bytes a cell per solve. Example: 1e6 cells need 5e9 bytes, and floor(8e9 / 5e9) =
// 1, so one solve at a time. The width is always at least 1.
std::uint64_t sweep_width(std::uint64_t cells, std::uint64_t threads) {
  const double per = 5000.0 * static_cast<double>(cells);
  const std::uint64_t w = numeric::saturating_cast<std::uint64_t>(std::floor(memory_budget / std::max(per, 1.0)));
  return std::max<std::uint64_t>(1, std::min(threads, w));
}

// Evenly spaced points that include both ends. Example: 1.5 to 1.6 with 3 points gives 1.5, 1.55,
// 1.6. The step is multiplied before dividing.
std::vector<double> wavelengths(const FdfdTask& task) {
  if (!task.sweep) return {task.wavelength_um};
  const WavelengthSweep& sweep = *task.sweep;
  std::vector<double> list;
  list.reserve(sweep.points);
  for (std::uint64_t i = 0; i < sweep.points; ++i)
    list.push_back(sweep.from + (static_cast<double>(i) * (sweep.to - sweep.from)) /
                                    static_cast<double>(sweep.points - 1));
  return list;
}

// Averages f x f blocks, normalises them to the largest mean, and rounds to three decimals.
// Leftover rows and columns are dropped: 176 columns at f = 5 give 35.
raster::Raster coarse(std::span<const double> values, const MapWindow& window, std::uint64_t f) {
  const std::uint64_t cnx = window.nx / f, cny = window.ny / f;
  std::vector<double> means;
  means.reserve(cnx * cny);
  const double area = static_cast<double>(f) * static_cast<double>(f);
  for (std::uint64_t J = 0; J < cny; ++J) {
    for (std::uint64_t I = 0; I < cnx; ++I) {
      double sum = -0.0;
      for (std::uint64_t r = 0; r < f; ++r)
        for (std::uint64_t c = 0; c < f; ++c) sum += values[(f * I + c) + (f * J + r) * window.nx];
      means.push_back(sum / area);
    }
  }
  double peak = 0;
  for (double m : means)
    if (m > peak) peak = m;
  peak = std::max(peak, smallest_normal);
  // The extent covers only the f * cnx columns and f * cny rows kept.
  raster::Raster out{cnx, cny, window.x0, window.x0 + static_cast<double>(f * cnx) * window.dx, window.y0,
                     window.y0 + static_cast<double>(f * cny) * window.dy, {}};
  out.values.reserve(means.size());
  for (double m : means) out.values.push_back(static_cast<float>(std::round(m / peak * 1000) / 1000));
  return out;
}

// Recomputes the trimmed window the same way as map_window, from the task alone, and pads the z
// range by 1 um above and below the layer.
Result<event::Scene> scene_of(const FdfdTask& task, const stack::Structure& structure) {
  const double step = task.step_nm / 1000;
  const std::uint64_t p = task.pml_cells.value_or(default_pml_cells);
  const auto range = [&](Window w) {
    const std::uint64_t n = cells_across(w, step);
    const std::uint64_t t = trim(n, p);
    const double d = (w[1] - w[0]) / static_cast<double>(n);
    const double a = w[0] + static_cast<double>(t) * d;
    // Example: [0, 2] at step 0.1 with p = 10 gives 20 cells, which are not trimmed, so the range
    // stays [0, 2].
    return Window{a, a + static_cast<double>(n - 2 * t) * d};
  };
  const auto span = structure.stack().layer(task.layer);
  if (!span) return task_fail(fmt::format("the stack has no layer {}", format::excerpt(task.layer)));
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(task.wavelength_um));
  return scene(structure, range(task.x_um), range(task.y_um), Window{span->bottom_z - 1, span->top_z + 1},
               task.wavelength_um);
}

Status run(const run::Job& job, run::Run& run, const run::Stop& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(Device device, Device::make(job));
  // Settled before any solve, so every wavelength uses the same concrete backend.
  QUARNELITE_ASSIGN_OR_RETURN(auto direct_text, settle(device));
  QUARNELITE_ASSIGN_OR_RETURN(auto scene_event, scene_of(device.task, device.structure));
  QUARNELITE_RETURN_IF_ERROR(run.record(std::move(scene_event)));

  // Field indices are filled in with placeholders; field_index and f are set below.
  Context context{device, wavelengths(device.task), device.port_names(), 0, device.task.sweep.has_value(), 1,
                  device.pml(), map_window(device.grid, device.pml()),
                  fmt::format("{} from port 1, 2D by the effective index method", device.label), device.core[1]};
  context.field_index = field_index(device.task, context.wavelengths);
  for (Event& e : solver_event(device, direct_text))
    QUARNELITE_RETURN_IF_ERROR(run.record(e));
  if (const auto& sweep = device.task.sweep) {
    QUARNELITE_RETURN_IF_ERROR(run.record(event::Sweep{"wavelength", sweep->from, sweep->to, sweep->points}));
    context.f = decimation(context.window.nx, context.window.ny, sweep->points);
  }
  // An empty list or an already requested stop ends the run after the setup events.
  if (context.wavelengths.empty() || stop.reason()) return {};

  // Polled inside every wavelength's solves too (from pool threads): a
  // wavelength cut short records nothing, and the run ends as stopped.
  const std::function<bool()> stopped = stop.predicate();
  // The first wavelength is solved alone with no previous solver. Every later wavelength reuses
  // its solver's plan.
  QUARNELITE_ASSIGN_OR_RETURN(auto first, evaluate(context, 0, nullptr, stopped));
  if (!first) return {};
  for (const Event& e : first->events)
    QUARNELITE_RETURN_IF_ERROR(run.record(e));
  const solver::Solver2d& s0 = first->solved.solver;

  const std::uint64_t width = sweep_width(saturating_mul(device.grid.nx, device.grid.ny), pool::threads());
  // Points 1 onward run in parallel. The lambda holds `context` and `s0` by reference, and both
  // stay alive until run.sweep returns. A stopped point gives an empty optional.
  return run.sweep(stop, 1, context.wavelengths.size(), width, [&](std::uint64_t k) -> run::PointResult {
    QUARNELITE_ASSIGN_OR_RETURN(auto later, evaluate(context, k, &s0, stopped));
    if (!later) return std::optional<std::vector<Event>>();
    return std::optional<std::vector<Event>>(std::move(later->events));
  });
}

// Validates a job without solving it: the device, its grid and boundaries, each port's placement,
// and the materials at the base wavelength and the sweep's ends.
Status check(const run::Job& job) {
  QUARNELITE_ASSIGN_OR_RETURN(auto device, Device::make(job));
  QUARNELITE_RETURN_IF_ERROR(quarnelite::fdfd::check(device.grid, device.boundaries));
  for (const PortSpec& given : device.task.port)
    if (auto placed = place(device.grid, device.boundaries, given); !placed)
      return std::unexpected(std::move(placed.error()));
  std::vector<double> list{device.task.wavelength_um};
  if (const auto& sweep = device.task.sweep) {
    list.push_back(sweep->from);
    list.push_back(sweep->to);
  }
  return check_materials(device.structure, list);
}

Result<SParameterSweep> fdfd_s_parameters(const run::Job& job, const std::optional<std::vector<double>>& given) {
  QUARNELITE_ASSIGN_OR_RETURN(auto kind, kind_of(job.task));
  if (kind != "fdfd") {
    return task_fail(fmt::format("fdfd_s_parameters solves jobs of kind \"fdfd\", not {}",
                                 format::quoted(format::excerpt(kind))));
  }
  QUARNELITE_ASSIGN_OR_RETURN(const Device device, Device::make(job));
  SParameterSweep out;
  out.ports = device.port_names();
  // A given list replaces the task's wavelengths. An empty list returns only the ports, cell size
  // and polarization.
  out.wavelength_um = given ? *given : wavelengths(device.task);
  out.cell_um = {device.grid.dx, device.grid.dy};
  out.polarization = device.polarization;
  const std::vector<double>& list = out.wavelength_um;
  if (list.empty()) return out;

  const auto indices = [](const Solved& solved) {
    std::vector<double> n;
    for (const auto& placed : solved.ports) n.push_back(placed.mode.beta.real() / placed.mode.k0);
    return n;
  };
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(list[0]));
  // Solved alone first, so its solver's plan serves every batch that follows.
  QUARNELITE_ASSIGN_OR_RETURN(auto first, device.solve(nullptr, list[0]));
  out.s.push_back(first.s);
  out.effective_index.push_back(indices(first));
  const solver::Solver2d& s0 = first.solver;

  struct Slot {
    std::optional<error::Error> error;
    SMatrix s;
    std::vector<double> n;
  };
  const std::uint64_t width = sweep_width(saturating_mul(device.grid.nx, device.grid.ny), pool::threads());
  // Batches of `width` wavelengths. Each slot is written by one thread, which keeps results in
  // wavelength order.
  for (std::size_t start = 1; start < list.size();) {
    const std::size_t count = std::min<std::size_t>(width, list.size() - start);
    std::vector<Slot> slots(count);
    pool::for_each(count, [&](std::size_t c) {
      const double lambda = list[start + c];
      if (auto ok = check_wavelength(lambda); !ok) {
        slots[c].error = std::move(ok.error());
        return;
      }
      auto solved = device.solve(&s0, lambda);
      if (!solved) {
        slots[c].error = std::move(solved.error());
        return;
      }
      slots[c].s = std::move(solved->s);
      slots[c].n = indices(*solved);
    });
    for (Slot& slot : slots) {
      // The whole batch finishes before its first error, in slot order, is returned; results
      // already gathered are dropped.
      if (slot.error) return std::unexpected(std::move(*slot.error));
      out.s.push_back(std::move(slot.s));
      out.effective_index.push_back(std::move(slot.n));
    }
    start += count;
  }
  return out;
}

}  // namespace quarnelite::job::fdfd
