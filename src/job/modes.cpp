/*
 * Solves the guided modes of a waveguide cross-section and, optionally, sweeps the wavelength, a
 * rect's width or a task parameter. modes() reads and validates the task, draws the task-frame
 * structure, picks its z window and runs the pre-checks for a guide, memory and the threshold. It
 * then records the scene, the cut, the permittivity side view and the solver event, and solves.
 * Modes are recorded highest real n_eff first, each with intensity and signed-field maps, then
 * their residuals. Sweep points rebuild their cross-sections from the shared RunValues in
 * memory-sized chunks, and check_modes repeats the checks without solving.
 */
#include "job/modes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <string>
#include <utility>

#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "job/modes_maps.hpp"
#include "job/outline.hpp"
#include "job/structure.hpp"
#include "mode/region.hpp"
#include "mode/vector/search.hpp"
#include "numeric/saturate.hpp"
#include "pool/pool.hpp"
#include "units/units.hpp"

namespace quarnelite::job {
namespace {

using mode::vector::CrossSection;
using mode::vector::VectorMode;
using Modes = std::vector<VectorMode>;

std::string num(double value) { return format::shortest(value); }

Status check_wavelength(double wavelength_um) {
  // Only whether units::Wavelength accepts the value matters; the built wavelength is dropped.
  QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(wavelength_um));
  return {};
}

// sqrt(max(Re eps, 0)); a NaN real part counts as 0.
Result<double> index_of(const material::Material& material, double wavelength_um) {
  QUARNELITE_ASSIGN_OR_RETURN(auto eps, material.permittivity(wavelength_um));
  const double re = eps.real();
  // For example, eps = 12.1 + 0.1i gives about 3.479, and eps = -100 gives 0.
  return re > 0 ? std::sqrt(re) : 0.0;
}

// Raises `highest` to the material's index (NaN ignored).
Status take_in(double& highest, const material::Material& material, double wavelength_um) {
  QUARNELITE_ASSIGN_OR_RETURN(auto n, index_of(material, wavelength_um));
  if (n > highest) highest = n;
  return {};
}

// The quarter-step points of the cut line across the window, task frame.
std::vector<std::array<double, 2>> cut_points(Axis axis, Window across, double cut, double step_nm) {
  // A quarter of the step in um; for example a 20 nm step gives 0.005 um.
  const double quarter = step_nm / 4000;
  // s quarter-steps cover the window, rounded up; for example a window from 0 to 1.002 with a
  // quarter of 0.005 gives s = 201. That makes 202 points, and the last one is clamped to 1.002.
  const auto s = numeric::saturating_cast<std::uint64_t>(std::ceil((across[1] - across[0]) / quarter));
  std::vector<std::array<double, 2>> points;
  points.reserve(s + 1);
  for (std::uint64_t k = 0; k <= s; ++k) {
    const double sample = std::min(across[0] + static_cast<double>(k) * quarter, across[1]);
    // Along y the cut fixes y and the samples run over x; along x the cut fixes x and the samples
    // run over y.
    points.push_back(axis == Axis::Y ? std::array<double, 2>{sample, cut} : std::array<double, 2>{cut, sample});
  }
  return points;
}

struct Geometry {
  Axis axis;
  Window across;
  double cut;
};

Result<Geometry> geometry_of(const ModesTask& task) {
  QUARNELITE_ASSIGN_OR_RETURN(auto axis, task.along());
  QUARNELITE_ASSIGN_OR_RETURN(auto across, task.across());
  QUARNELITE_ASSIGN_OR_RETURN(auto cut, task.cut());
  return Geometry{axis, across, cut};
}

bool stopped(const run::Stop& stop) { return stop.reason().has_value(); }

// The rounded copy of a raster: a sweep's maps.
raster::Raster rounded(raster::Raster map) {
  // Each value is rounded to three decimals by rounded_map_value.
  for (float& v : map.values) v = rounded_map_value(v);
  return map;
}

std::vector<const VectorMode*> in_mode_order(const Modes& modes) {
  std::vector<const VectorMode*> order;
  for (const VectorMode& m : modes) order.push_back(&m);
  // stable_sort keeps modes with equal real n_eff in the order the solver returned them.
  std::ranges::stable_sort(order, [](const VectorMode* a, const VectorMode* b) { return mode_before(*a, *b); });
  return order;
}

// The structure of the task's stack with the given shapes.
Result<stack::Structure> drawn(const ModesTask& task, std::span<const RectSpec> rects,
                               std::span<const CircleSpec> circles, std::span<const RingSpec> rings) {
  QUARNELITE_ASSIGN_OR_RETURN(auto named, named_stack(task.stack, task.core_nm, task.bottom_oxide_um));
  return draw(std::move(named), rects, circles, rings);
}

// What a run derives once; the sweep points read it.
struct RunValues {
  // The reference members point at modes()'s own locals, so a RunValues is valid only while that
  // call is running.
  const run::Job& job;
  const ModesTask& task;
  SolveContext context;
  Geometry geometry;
  std::string across_name;
  double wavelength = 0;
  double step = 0;
  std::string caption;
  const Frame& frame;
  const stack::Structure& guide;  // guide frame
};

run::PointResult sweep_point(const RunValues& run, std::uint64_t i) {
  const SweepSpec& sweep = *run.task.sweep;
  // A stop before the point starts returns an empty optional: the point gives no events, and no
  // error.
  if (stopped(run.context.stop)) return std::optional<std::vector<Event>>();
  // The values are spaced evenly, with i = 0 giving from and i = points-1 giving to; for example
  // from 1.5, to 1.6 and points 3 give 1.5, 1.55 and 1.6.
  const double value = (static_cast<double>(i) * (sweep.to - sweep.from)) / static_cast<double>(sweep.points - 1) +
                       sweep.from;
  const Axis axis = run.geometry.axis;
  const Window across = run.geometry.across;
  double wavelength = run.wavelength;
  std::optional<CrossSection> cs;
  std::optional<std::vector<SceneShape>> shapes;
  std::optional<raster::Raster> view;
  // A wavelength sweep keeps the run's guide and frame and only re-samples the cross-section; the
  // width and parameter sweeps redraw the shapes.
  if (sweep.parameter == "wavelength") {
    QUARNELITE_RETURN_IF_ERROR(check_wavelength(value));
    wavelength = value;
    auto built = cross_section(run.guide, run.frame.rect, run.frame.circle, run.frame.ring, run.frame.cut_um, across,
                               run.context.z, run.step, wavelength);
    if (!built) return std::unexpected(std::move(built.error()));
    cs.emplace(std::move(*built));
  } else {
    std::vector<RectSpec> rects;
    std::vector<CircleSpec> circles = run.task.circle;
    std::vector<RingSpec> rings = run.task.ring;
    if (sweep.parameter == "width") {
      rects = run.task.rect;
      // The width sweep edits a copy of the rect at index `rect` (0 by default), changing its size
      // across the propagation axis: x for a cut along y, otherwise y.
      const std::uint64_t index = sweep.rect.value_or(0);
      if (index >= rects.size()) return task_fail(fmt::format("the width sweep's rect {} isn't there", index));
      rects[index].size_um[axis == Axis::Y ? 0 : 1] = value;
    } else {
      if (std::ranges::find(run.task.parameter_names, sweep.parameter) == run.task.parameter_names.end()) {
        return task_fail(fmt::format("unknown sweep parameter \"{}\": wavelength, width or a parameter of "
                                     "[task.parameters]",
                                     format::excerpt(sweep.parameter)));
      }
      // Any other name must be a task parameter. The task is re-read with that parameter pinned to
      // the point's value, and its shapes replace the copies.
      QUARNELITE_ASSIGN_OR_RETURN(auto again, modes_task(run.job, params::Pin{sweep.parameter, value}));
      rects = std::move(again.rect);
      circles = std::move(again.circle);
      rings = std::move(again.ring);
    }
    // task_frame supplies the scene shapes as written, while the guide redrawn from the Frame is
    // what the side view and the cross-section sample.
    QUARNELITE_ASSIGN_OR_RETURN(auto task_frame, drawn(run.task, rects, circles, rings));
    const Frame frame = Frame::make(axis, rects, circles, rings, run.geometry.cut);
    QUARNELITE_ASSIGN_OR_RETURN(auto guide, drawn(run.task, frame.rect, frame.circle, frame.ring));
    auto side = guide.side_view(frame.cut_um, across[0], across[1], run.context.z[0], run.context.z[1], 2 * run.step,
                                 wavelength);
    if (!side) return std::unexpected(std::move(side.error()));
    view = rounded(std::move(*side));
    shapes = scene_shapes(task_frame);
    auto built = cross_section(guide, frame.rect, frame.circle, frame.ring, frame.cut_um, across, run.context.z,
                               run.step, wavelength);
    if (!built) return std::unexpected(std::move(built.error()));
    cs.emplace(std::move(*built));
  }
  QUARNELITE_ASSIGN_OR_RETURN(auto solved, solve_modes(run.context, *cs, wavelength));
  // A solve stopped partway also gives this point no events.
  if (!solved) return std::optional<std::vector<Event>>();
  Modes& modes = *solved;
  std::ranges::stable_sort(modes, mode_before);
  const std::size_t n = modes.size();

  std::vector<Event> events;
  event::SweepPoint point{sweep.parameter, value, wavelength, {}, {}};
  for (const VectorMode& m : modes) {
    point.effective_indices.push_back(m.effective_index());
    point.te_fractions.push_back(m.te_fraction());
  }
  events.emplace_back(std::move(point));
  // Shapes and a permittivity map are sent only when the geometry changed, that is for width and
  // parameter sweeps.
  if (shapes) {
    events.emplace_back(event::SweepShapes{i, value, std::move(*shapes)});
    events.emplace_back(event::SweepPermittivity{i, value, run.caption, {run.across_name, "z"}, run.wavelength,
                                                 std::move(*view)});
  }
  // Sweep maps are sampled at twice the run's step, coarser than the single run's maps.
  const double step2 = 2 * run.step;
  const Window z = run.context.z;
  for (std::size_t k = 0; k < n; ++k) {
    // The stop is checked again before each mode, so a stop between modes drops the whole point's
    // events.
    if (stopped(run.context.stop)) return std::optional<std::vector<Event>>();
    QUARNELITE_ASSIGN_OR_RETURN(auto fields, modes[k].fields(*cs));
    auto [component, field] = signed_field(fields, *cs, run.across_name, across[0], across[1], z[0], z[1], step2);
    auto map = intensity(fields, *cs, across[0], across[1], z[0], z[1], step2);
    events.emplace_back(event::SweepMode{i, value, fmt::format("mode {} of {}", k + 1, n), wavelength,
                                         modes[k].effective_index(), modes[k].te_fraction(), rounded(std::move(map)),
                                         std::move(component), rounded(std::move(field)), run.geometry.cut});
  }
  for (std::size_t j = 0; j < n; ++j) {
    QUARNELITE_ASSIGN_OR_RETURN(auto residual, modes[j].residual(*cs));
    events.emplace_back(event::SolveError{i, value, fmt::format("eigen-residual, mode {} of {}", j + 1, n), residual});
  }
  return std::optional<std::vector<Event>>(std::move(events));
}

// The task's layer, found by name, must reach into the z window.
Status check_layer_reached(const ModesTask& task, const stack::Structure& structure, Window z) {
  const auto span = structure.stack().layer(task.layer);
  if (!span) return task_fail("the stack has no layer " + format::excerpt(task.layer));
  // The layer fails when it lies wholly above or below the window, and touching at an edge counts
  // as not reaching; for example a layer from 0 to 0.22 fails a window from 0.22 to 1.
  if (span->bottom_z >= z[1] || span->top_z <= z[0]) {
    return task_fail(fmt::format("z_um, {} to {}, doesn't reach the layer {} ({} to {} um): the cross-section would "
                                 "hold no guide",
                                 num(z[0]), num(z[1]), task.layer, num(span->bottom_z), num(span->top_z)));
  }
  return {};
}

// Whether one of the points lies inside one of the shapes.
bool meets(std::span<const geometry::Shape> shapes, std::span<const std::array<double, 2>> points) {
  // Returns true at the first point inside any shape; empty points or empty shapes give false.
  return std::ranges::any_of(points, [&](const auto& p) {
    return std::ranges::any_of(shapes, [&](const auto& shape) { return shape.contains(p[0], p[1]); });
  });
}

// The highest index the z window holds, bottom up: the substrate when
// z_lo < 0, the fill of every layer the window meets and, when one of that
// layer's own shapes contains one of `points`, its shape material; the
// cladding when z_hi is above the last layer. No points: the backgrounds only.
Result<double> highest_index(const stack::Structure& structure, double z_lo, double z_hi, double wavelength_um,
                             std::span<const std::array<double, 2>> points) {
  const stack::LayerStack& stack = structure.stack();
  double highest = 0;
  // Layers stack upward from z = 0, so only a window reaching below 0 meets the substrate.
  if (z_lo < 0) {
    QUARNELITE_RETURN_IF_ERROR(take_in(highest, stack.substrate(), wavelength_um));
  }
  double bottom = 0;
  for (std::size_t l = 0; l < stack.layers().size(); ++l) {
    const stack::Layer& layer = stack.layers()[l];
    const double top = bottom + layer.thickness;
    // Open overlap: a layer that touches the window only at an edge is skipped.
    if (bottom < z_hi && top > z_lo) {
      QUARNELITE_RETURN_IF_ERROR(take_in(highest, layer.fill, wavelength_um));
      // The layer's shape material counts only when the cut line passes through one of that
      // layer's shapes.
      if (!points.empty() && meets(structure.shapes()[l], points)) {
        if (auto ok = take_in(highest, layer.material, wavelength_um); !ok)
          return std::unexpected(std::move(ok.error()));
      }
    }
    bottom = top;
  }
  // After the loop, bottom is the top of the stack.
  if (z_hi > bottom) {
    QUARNELITE_RETURN_IF_ERROR(take_in(highest, stack.cladding(), wavelength_um));
  }
  return highest;
}

// The cross-section's memory at about one cell a step, refused before
// anything is sampled when the machine can't hold its solve.
Status check_solve_memory(const ModesTask& task, Window z) {
  // Cell counts are rounded up; for example a 4 um wide, 2 um tall window at 20 nm gives 200 × 100
  // = 20000. If across() fails, the empty window gives 0.
  const double step = task.step_nm / 1000;
  const Window across = task.across().value_or(Window{0, 0});
  return check_modes_memory(std::ceil((across[1] - across[0]) / step) * std::ceil((z[1] - z[0]) / step));
}

}  // namespace

bool mode_before(const VectorMode& a, const VectorMode& b) {
  // Sorts by descending real n_eff. strong_order is a total order on doubles, so a NaN gets a
  // fixed place instead of breaking the sort.
  return std::strong_order(a.effective_index().real(), b.effective_index().real()) == std::strong_ordering::greater;
}

std::uint64_t sweep_chunk(std::uint64_t threads, std::uint64_t unknowns) {
  // The threads share an 8e9-byte budget at unknowns × bytes_per_unknown per point, with at least
  // 1 byte per point. The chunk is min(threads, fits) but never 0; for example 16 threads at 2e9
  // bytes per point give 4.
  const double budget = 8e9 / std::max(bytes_per_unknown * static_cast<double>(unknowns), 1.0);
  const auto fits = numeric::saturating_cast<std::uint64_t>(std::floor(budget));
  return std::max<std::uint64_t>(1, std::min(threads, fits));
}

float rounded_map_value(float v) {
  // For example 0.12345 becomes 0.123, and -0.0004 rounds to -0, which the addition turns into +0.
  const double r = std::round(1000.0 * static_cast<double>(v)) / 1000.0;
  return static_cast<float>(r) + 0.0f;  // -0 becomes +0
}

Status modes_guide(const ModesTask& task, const stack::Structure& structure, Window z) {
  QUARNELITE_RETURN_IF_ERROR(check_layer_reached(task, structure, z));
  QUARNELITE_ASSIGN_OR_RETURN(auto g, geometry_of(task));
  const auto points = cut_points(g.axis, g.across, g.cut, task.step_nm);
  // A guide on any layer counts, not only on the task's.
  for (const auto& layer : structure.shapes())
    if (meets(layer, points)) return {};
  const std::string_view axis = axis_name(g.axis);
  const std::string_view across = g.axis == Axis::Y ? "x" : "y";
  return task_fail(fmt::format("the cross-section at {} = {} um meets no shape between {} = {} and {} um: there is no "
                               "guide there to solve",
                               axis, num(g.cut), across, num(g.across[0]), num(g.across[1])));
}

Result<double> window_edge_highest(const stack::Structure& structure, double z_lo, double z_hi,
                                   double wavelength_um) {
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(wavelength_um));
  // With no points, only the background media count, not the shapes' materials.
  return highest_index(structure, z_lo, z_hi, wavelength_um, {});
}

Status check_threshold(const ModesTask& task, const stack::Structure& structure, std::span<const double> wavelengths,
                       double z_lo, double z_hi) {
  if (!task.modes_above) return {};
  const double t = *task.modes_above;
  QUARNELITE_ASSIGN_OR_RETURN(const Geometry g, geometry_of(task));
  const auto points = cut_points(g.axis, g.across, g.cut, task.step_nm);
  for (const double wavelength : wavelengths) {
    QUARNELITE_RETURN_IF_ERROR(check_wavelength(wavelength));
    QUARNELITE_ASSIGN_OR_RETURN(auto highest, highest_index(structure, z_lo, z_hi, wavelength, points));
    // A threshold at or above the highest index leaves no mode above it; for example modes_above
    // 3.5 fails when the highest index is near 3.48. Each checked wavelength is tested, and the
    // first failure is returned.
    if (t >= highest) {
      return task_fail(fmt::format("modes_above = {} is not below the highest index the cross-section holds at {} um, "
                                   "{:.4f}: no mode lies above it (the cladding's index gives every guided mode)",
                                   num(t), num(wavelength), highest));
    }
  }
  return {};
}

Result<Event> modes_scene(const ModesTask& task, const stack::Structure& structure) {
  QUARNELITE_ASSIGN_OR_RETURN(auto g, geometry_of(task));
  // The along extent reaches back from the cut by the across width, so the scene's two in-plane
  // sides are equal.
  const Window along{g.cut - (g.across[1] - g.across[0]), g.cut};
  QUARNELITE_ASSIGN_OR_RETURN(auto z, window_z(task.z_um, task.layer, structure, task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(task.wavelength_um));
  auto scene = g.axis == Axis::Y ? job::scene(structure, g.across, along, z, task.wavelength_um)
                                  : job::scene(structure, along, g.across, z, task.wavelength_um);
  if (!scene) return std::unexpected(std::move(scene.error()));
  return Event(std::move(*scene));
}

Result<std::optional<Modes>> solve_modes(const SolveContext& context, const CrossSection& cs, double wavelength_um) {
  const run::Stop& stop = context.stop;
  const mode::vector::Stop predicate = stop.predicate();
  if (context.task.modes_above) {
    // The 16 and the 1e-10 match the text of the solver event for the threshold path.
    const mode::region::SearchOptions options{std::nullopt, 16, 1e-10, 40};
    auto found = mode::vector::modes_above_until(cs, wavelength_um, *context.task.modes_above, options, predicate);
    if (!found) return std::unexpected(std::move(found.error()));
    // An empty outer optional means the search was stopped; it is passed on without error.
    if (!*found) return std::optional<Modes>();
    return std::optional<Modes>(std::move((*found)->modes));
  }
  // Without a threshold, `count` modes are asked for, and those at or below the window's highest
  // background index are dropped, so fewer than count may come back.
  QUARNELITE_ASSIGN_OR_RETURN(const double edge,
                              window_edge_highest(context.structure, context.z[0], context.z[1], wavelength_um));
  QUARNELITE_ASSIGN_OR_RETURN(auto found,
                              mode::vector::modes_until(cs, wavelength_um, context.count, std::nullopt, predicate));
  if (!found) return std::optional<Modes>();
  Modes kept;
  for (VectorMode& m : *found) {
    if (m.effective_index().real() > edge) kept.push_back(std::move(m));
  }
  return std::optional<Modes>(std::move(kept));
}

namespace {

// The task's wavelength and, with a wavelength sweep, its ends: those the
// threshold is checked at.
std::vector<double> checked_wavelengths(const ModesTask& task) {
  std::vector<double> wavelengths{task.wavelength_um};
  if (task.sweep && task.sweep->parameter == "wavelength") {
    wavelengths.push_back(task.sweep->from);
    wavelengths.push_back(task.sweep->to);
  }
  return wavelengths;
}

// The "solver" event of the cross-section; without a threshold, what it
// keeps needs the window's highest background index.
Result<event::Solver> solver_event(const ModesTask& task, const stack::Structure& structure, Window z,
                                   const CrossSection& cs, std::uint64_t count, double step, double wavelength) {
  std::string asked;
  std::string solver;
  if (task.modes_above) {
    asked = "every one with n_eff above " + format::plain(*task.modes_above);
    solver = "contour integrals (FEAST) over n_eff from the threshold to the highest index, 16 points, each a "
             "multifrontal LU; an eigenpair is accepted at a residual of 1e-10";
  } else {
    QUARNELITE_ASSIGN_OR_RETURN(const double edge, window_edge_highest(structure, z[0], z[1], wavelength));
    asked = fmt::format("{}, the guided ones kept: n_eff above {:.4f}, the highest index of the media around the "
                        "guides (the window has no absorbing layers, so a mode below it is the window's own)",
                        count, edge);
    solver = "shift-and-invert Arnoldi about the highest index with Krylov-Schur restarts, sparse LU of the shifted "
             "matrix; an eigenpair is accepted at a residual of 1e-9";
  }
  return event::Solver{"mode::vector",
                       {cs.nx() - 1, cs.ny() - 1},
                       step,
                       cs.unknowns(),
                       {{"modes asked for", std::move(asked)},
                        {"eigen-solver", std::move(solver)},
                        {"nodes", "on every shape's edge and layer interface, cells of about the step between them"}}};
}

// One mode's "mode" (its intensity) and "mode_field" (its signed component)
// events.
Status record_mode(run::Run& run, const RunValues& values, const CrossSection& cs, const VectorMode& m,
                   const std::string& label) {
  const Window across = values.geometry.across, z = values.context.z;
  QUARNELITE_ASSIGN_OR_RETURN(const auto fields, m.fields(cs));
  auto map = intensity(fields, cs, across[0], across[1], z[0], z[1], values.step);
  QUARNELITE_RETURN_IF_ERROR(run.record(event::Mode{label, values.wavelength, m.effective_index(), m.te_fraction(),
                                                    std::move(map), values.geometry.cut}));
  auto [component, field] =
      signed_field(fields, cs, values.across_name, across[0], across[1], z[0], z[1], values.step);
  return run.record(event::ModeField{label, values.wavelength, std::move(component), std::move(field)});
}

// Each mode's relative eigen-residual, in the mode order.
Status record_residuals(run::Run& run, std::span<const VectorMode* const> order, const CrossSection& cs,
                        double wavelength) {
  const std::size_t n = order.size();
  for (std::size_t j = 0; j < n; ++j) {
    QUARNELITE_ASSIGN_OR_RETURN(const double residual, order[j]->residual(cs));
    QUARNELITE_RETURN_IF_ERROR(run.record(
        event::SolveError{std::nullopt, wavelength, fmt::format("eigen-residual, mode {} of {}", j + 1, n), residual}));
  }
  return {};
}

}  // namespace

Status modes(const run::Job& job, run::Run& run, const run::Stop& stop) {
  // The task, its wavelength, step and cut.
  QUARNELITE_ASSIGN_OR_RETURN(const ModesTask task, modes_task(job));
  QUARNELITE_RETURN_IF_ERROR(task.validate());
  // Two modes by default.
  const std::uint64_t count = task.modes.value_or(2);
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(task.wavelength_um));
  const double wavelength = task.wavelength_um;
  const double step = task.step_nm / 1000;
  QUARNELITE_ASSIGN_OR_RETURN(const Geometry g, geometry_of(task));
  const std::string_view axis = axis_name(g.axis);
  const std::string across_name = g.axis == Axis::Y ? "x" : "y";
  const std::string caption = fmt::format("cross-section at {} = {} um", axis, format::plain(g.cut));

  // The task-frame structure, its z window and the checks before any event.
  QUARNELITE_ASSIGN_OR_RETURN(const stack::Structure structure, drawn(task, task.rect, task.circle, task.ring));
  QUARNELITE_ASSIGN_OR_RETURN(const Window z, window_z(task.z_um, task.layer, structure, task.step_nm));
  // All of these checks run before the first event, so a refused task records nothing.
  QUARNELITE_RETURN_IF_ERROR(modes_guide(task, structure, z));
  QUARNELITE_RETURN_IF_ERROR(check_solve_memory(task, z));
  QUARNELITE_RETURN_IF_ERROR(check_threshold(task, structure, checked_wavelengths(task), z[0], z[1]));

  // The scene, the cut, the guide-frame view and the cross-section.
  QUARNELITE_ASSIGN_OR_RETURN(const Event scene, modes_scene(task, structure));
  QUARNELITE_RETURN_IF_ERROR(run.record(scene));
  // The cut event is recorded only for tasks with propagation.
  if (task.propagation) QUARNELITE_RETURN_IF_ERROR(run.record(event::Cut{std::string(axis), g.cut}));
  // The Frame re-expresses the shapes for the cut; structure stays in the task frame for the scene
  // and the checks.
  const Frame frame = Frame::make(g.axis, task.rect, task.circle, task.ring, g.cut);
  QUARNELITE_ASSIGN_OR_RETURN(const stack::Structure guide, drawn(task, frame.rect, frame.circle, frame.ring));
  QUARNELITE_ASSIGN_OR_RETURN(auto view,
                              guide.side_view(frame.cut_um, g.across[0], g.across[1], z[0], z[1], step, wavelength));
  QUARNELITE_RETURN_IF_ERROR(run.record(event::Permittivity{caption, {across_name, "z"}, wavelength, std::move(view)}));
  QUARNELITE_ASSIGN_OR_RETURN(
      const CrossSection cs,
      cross_section(guide, frame.rect, frame.circle, frame.ring, frame.cut_um, g.across, z, step, wavelength));
  QUARNELITE_ASSIGN_OR_RETURN(auto solver, solver_event(task, structure, z, cs, count, step, wavelength));
  QUARNELITE_RETURN_IF_ERROR(run.record(std::move(solver)));

  // The modes in the mode order, each with its maps, then their residuals.
  const SolveContext context{stop, task, structure, z, count};
  QUARNELITE_ASSIGN_OR_RETURN(const auto solved, solve_modes(context, cs, wavelength));
  // A stopped solve ends the run without error and without mode events.
  if (!solved) return {};
  const RunValues values{job, task, context, g, across_name, wavelength, step, caption, frame, guide};
  const auto order = in_mode_order(*solved);
  const std::size_t n = order.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A stop between modes keeps the modes already recorded and skips the residuals.
    if (stopped(stop)) return {};
    QUARNELITE_RETURN_IF_ERROR(record_mode(run, values, cs, *order[i], fmt::format("mode {} of {}", i + 1, n)));
  }
  QUARNELITE_RETURN_IF_ERROR(record_residuals(run, order, cs, wavelength));

  // The sweep, point by point.
  if (!task.sweep) return {};
  const SweepSpec& sweep = *task.sweep;
  QUARNELITE_RETURN_IF_ERROR(run.record(event::Sweep{sweep.parameter, sweep.from, sweep.to, sweep.points}));
  // Points per chunk, from the thread count and the cross-section's memory, as computed by
  // sweep_chunk.
  const std::uint64_t chunk = sweep_chunk(pool::threads(), cs.unknowns());
  // values lives on this frame for the whole run.sweep call, which each point reads by reference.
  return run.sweep(stop, 0, sweep.points, chunk, [&values](std::uint64_t i) { return sweep_point(values, i); });
}

Status check_modes(const run::Job& job) {
  QUARNELITE_ASSIGN_OR_RETURN(auto task, modes_task(job));
  QUARNELITE_RETURN_IF_ERROR(task.validate());
  QUARNELITE_ASSIGN_OR_RETURN(auto structure, drawn(task, task.rect, task.circle, task.ring));
  QUARNELITE_ASSIGN_OR_RETURN(auto z, window_z(task.z_um, task.layer, structure, task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(modes_guide(task, structure, z));
  const std::vector<double> wavelengths = checked_wavelengths(task);
  // The threshold reads the media's indices: their ranges are checked first.
  if (task.modes_above) QUARNELITE_RETURN_IF_ERROR(check_materials(structure, wavelengths));
  QUARNELITE_RETURN_IF_ERROR(check_threshold(task, structure, wavelengths, z[0], z[1]));
  // For a parameter sweep, both end values are re-read and drawn, so a shape that fails at either
  // end is reported with that value.
  if (task.sweep && std::ranges::find(task.parameter_names, task.sweep->parameter) != task.parameter_names.end()) {
    for (const double value : {task.sweep->from, task.sweep->to}) {
      QUARNELITE_ASSIGN_OR_RETURN(auto again, modes_task(job, params::Pin{task.sweep->parameter, value}));
      QUARNELITE_ASSIGN_OR_RETURN(auto named, named_stack(again.stack, again.core_nm, again.bottom_oxide_um));
      if (auto ok = draw(std::move(named), again.rect, again.circle, again.ring); !ok) {
        return task_fail(
            fmt::format("at the sweep's {} = {}: {}", task.sweep->parameter, num(value), ok.error().message()));
      }
    }
  }
  QUARNELITE_RETURN_IF_ERROR(check_solve_memory(task, z));
  // The material ranges are checked last; with a threshold they were also checked before it.
  return check_materials(structure, wavelengths);
}

}  // namespace quarnelite::job
