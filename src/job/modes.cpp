#include "job/modes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <string>
#include <utility>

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
  if (auto w = units::Wavelength::um(wavelength_um); !w) return std::unexpected(std::move(w.error()));
  return {};
}

// sqrt(max(Re eps, 0)); a NaN real part counts as 0.
Result<double> index_of(const material::Material& material, double wavelength_um) {
  auto eps = material.permittivity(wavelength_um);
  if (!eps) return std::unexpected(std::move(eps.error()));
  const double re = eps->real();
  return re > 0 ? std::sqrt(re) : 0.0;
}

// Raises `highest` to the material's index (NaN ignored).
Status take_in(double& highest, const material::Material& material, double wavelength_um) {
  auto n = index_of(material, wavelength_um);
  if (!n) return std::unexpected(std::move(n.error()));
  if (*n > highest) highest = *n;
  return {};
}

// The quarter-step points of the cut line across the window, task frame.
std::vector<std::array<double, 2>> cut_points(Axis axis, Window across, double cut, double step_nm) {
  const double quarter = step_nm / 4000;
  const auto s = numeric::saturating_cast<std::uint64_t>(std::ceil((across[1] - across[0]) / quarter));
  std::vector<std::array<double, 2>> points;
  points.reserve(s + 1);
  for (std::uint64_t k = 0; k <= s; ++k) {
    const double sample = std::min(across[0] + static_cast<double>(k) * quarter, across[1]);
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
  auto axis = task.along();
  if (!axis) return std::unexpected(std::move(axis.error()));
  auto across = task.across();
  if (!across) return std::unexpected(std::move(across.error()));
  auto cut = task.cut();
  if (!cut) return std::unexpected(std::move(cut.error()));
  return Geometry{*axis, *across, *cut};
}

bool stopped(const run::Stop& stop) { return stop.reason().has_value(); }

// The rounded copy of a raster: a sweep's maps.
raster::Raster rounded(raster::Raster map) {
  for (float& v : map.values) v = rounded_map_value(v);
  return map;
}

std::vector<const VectorMode*> in_mode_order(const Modes& modes) {
  std::vector<const VectorMode*> order;
  for (const VectorMode& m : modes) order.push_back(&m);
  std::ranges::stable_sort(order, [](const VectorMode* a, const VectorMode* b) { return mode_before(*a, *b); });
  return order;
}

// The structure of the task's stack with the given shapes.
Result<stack::Structure> drawn(const ModesTask& task, std::span<const RectSpec> rects,
                               std::span<const CircleSpec> circles, std::span<const RingSpec> rings) {
  auto named = named_stack(task.stack, task.core_nm, task.bottom_oxide_um);
  if (!named) return std::unexpected(std::move(named.error()));
  return draw(std::move(*named), rects, circles, rings);
}

// What a run derives once; the sweep points read it.
struct RunValues {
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
  if (stopped(run.context.stop)) return std::optional<std::vector<Event>>();
  const double value = (static_cast<double>(i) * (sweep.to - sweep.from)) / static_cast<double>(sweep.points - 1) +
                       sweep.from;
  const Axis axis = run.geometry.axis;
  const Window across = run.geometry.across;
  double wavelength = run.wavelength;
  std::optional<CrossSection> cs;
  std::optional<std::vector<SceneShape>> shapes;
  std::optional<raster::Raster> view;
  if (sweep.parameter == "wavelength") {
    if (auto ok = check_wavelength(value); !ok) return std::unexpected(std::move(ok.error()));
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
      const std::uint64_t index = sweep.rect.value_or(0);
      if (index >= rects.size()) return task_fail(fmt::format("the width sweep's rect {} isn't there", index));
      rects[index].size_um[axis == Axis::Y ? 0 : 1] = value;
    } else {
      if (std::ranges::find(run.task.parameter_names, sweep.parameter) == run.task.parameter_names.end()) {
        return task_fail(fmt::format("unknown sweep parameter \"{}\": wavelength, width or a parameter of "
                                     "[task.parameters]",
                                     format::excerpt(sweep.parameter)));
      }
      auto again = modes_task(run.job, params::Pin{sweep.parameter, value});
      if (!again) return std::unexpected(std::move(again.error()));
      rects = std::move(again->rect);
      circles = std::move(again->circle);
      rings = std::move(again->ring);
    }
    auto task_frame = drawn(run.task, rects, circles, rings);
    if (!task_frame) return std::unexpected(std::move(task_frame.error()));
    const Frame frame = Frame::make(axis, rects, circles, rings, run.geometry.cut);
    auto guide = drawn(run.task, frame.rect, frame.circle, frame.ring);
    if (!guide) return std::unexpected(std::move(guide.error()));
    auto side = guide->side_view(frame.cut_um, across[0], across[1], run.context.z[0], run.context.z[1], 2 * run.step,
                                 wavelength);
    if (!side) return std::unexpected(std::move(side.error()));
    view = rounded(std::move(*side));
    shapes = scene_shapes(*task_frame);
    auto built = cross_section(*guide, frame.rect, frame.circle, frame.ring, frame.cut_um, across, run.context.z,
                               run.step, wavelength);
    if (!built) return std::unexpected(std::move(built.error()));
    cs.emplace(std::move(*built));
  }
  auto solved = solve_modes(run.context, *cs, wavelength);
  if (!solved) return std::unexpected(std::move(solved.error()));
  if (!*solved) return std::optional<std::vector<Event>>();
  Modes& modes = **solved;
  std::ranges::stable_sort(modes, mode_before);
  const std::size_t n = modes.size();

  std::vector<Event> events;
  event::SweepPoint point{sweep.parameter, value, wavelength, {}, {}};
  for (const VectorMode& m : modes) {
    point.effective_indices.push_back(m.effective_index());
    point.te_fractions.push_back(m.te_fraction());
  }
  events.emplace_back(std::move(point));
  if (shapes) {
    events.emplace_back(event::SweepShapes{i, value, std::move(*shapes)});
    events.emplace_back(event::SweepPermittivity{i, value, run.caption, {run.across_name, "z"}, run.wavelength,
                                                 std::move(*view)});
  }
  const double step2 = 2 * run.step;
  const Window z = run.context.z;
  for (std::size_t k = 0; k < n; ++k) {
    if (stopped(run.context.stop)) return std::optional<std::vector<Event>>();
    auto fields = modes[k].fields(*cs);
    if (!fields) return std::unexpected(std::move(fields.error()));
    auto [component, field] = signed_field(*fields, *cs, run.across_name, across[0], across[1], z[0], z[1], step2);
    auto map = intensity(*fields, *cs, across[0], across[1], z[0], z[1], step2);
    events.emplace_back(event::SweepMode{i, value, fmt::format("mode {} of {}", k + 1, n), wavelength,
                                         modes[k].effective_index(), modes[k].te_fraction(), rounded(std::move(map)),
                                         std::move(component), rounded(std::move(field)), run.geometry.cut});
  }
  for (std::size_t j = 0; j < n; ++j) {
    auto residual = modes[j].residual(*cs);
    if (!residual) return std::unexpected(std::move(residual.error()));
    events.emplace_back(event::SolveError{i, value, fmt::format("eigen-residual, mode {} of {}", j + 1, n), *residual});
  }
  return std::optional<std::vector<Event>>(std::move(events));
}

// The cross-section's memory at about one cell a step, refused before
// anything is sampled when the machine can't hold its solve.
Status check_solve_memory(const ModesTask& task, Window z) {
  const double step = task.step_nm / 1000;
  const Window across = task.across().value_or(Window{0, 0});
  return check_modes_memory(std::ceil((across[1] - across[0]) / step) * std::ceil((z[1] - z[0]) / step));
}

}  // namespace

bool mode_before(const VectorMode& a, const VectorMode& b) {
  return std::strong_order(a.effective_index().real(), b.effective_index().real()) == std::strong_ordering::greater;
}

std::uint64_t sweep_chunk(std::uint64_t threads, std::uint64_t unknowns) {
  const double budget = 8e9 / std::max(bytes_per_unknown * static_cast<double>(unknowns), 1.0);
  const auto fits = numeric::saturating_cast<std::uint64_t>(std::floor(budget));
  return std::max<std::uint64_t>(1, std::min(threads, fits));
}

float rounded_map_value(float v) {
  const double r = std::round(1000.0 * static_cast<double>(v)) / 1000.0;
  return static_cast<float>(r) + 0.0f;  // -0 becomes +0
}

Status modes_guide(const ModesTask& task, const stack::Structure& structure, Window z) {
  const auto span = structure.stack().layer(task.layer);
  if (!span) return task_fail("the stack has no layer " + format::excerpt(task.layer));
  if (span->bottom_z >= z[1] || span->top_z <= z[0]) {
    return task_fail(fmt::format("z_um, {} to {}, doesn't reach the layer {} ({} to {} um): the cross-section would "
                                 "hold no guide",
                                 num(z[0]), num(z[1]), task.layer, num(span->bottom_z), num(span->top_z)));
  }
  auto g = geometry_of(task);
  if (!g) return std::unexpected(std::move(g.error()));
  for (const auto& [x, y] : cut_points(g->axis, g->across, g->cut, task.step_nm)) {
    for (const auto& layer : structure.shapes()) {
      for (const auto& shape : layer) {
        if (shape.contains(x, y)) return {};
      }
    }
  }
  const std::string_view axis = axis_name(g->axis);
  const std::string_view across = g->axis == Axis::Y ? "x" : "y";
  return task_fail(fmt::format("the cross-section at {} = {} um meets no shape between {} = {} and {} um: there is no "
                               "guide there to solve",
                               axis, num(g->cut), across, num(g->across[0]), num(g->across[1])));
}

Result<double> window_edge_highest(const stack::Structure& structure, double z_lo, double z_hi,
                                   double wavelength_um) {
  if (auto ok = check_wavelength(wavelength_um); !ok) return std::unexpected(std::move(ok.error()));
  const stack::LayerStack& stack = structure.stack();
  double highest = 0;
  if (z_lo < 0) {
    if (auto ok = take_in(highest, stack.substrate(), wavelength_um); !ok) return std::unexpected(std::move(ok.error()));
  }
  double bottom = 0;
  for (const stack::Layer& layer : stack.layers()) {
    const double top = bottom + layer.thickness;
    if (bottom < z_hi && top > z_lo) {
      if (auto ok = take_in(highest, layer.fill, wavelength_um); !ok) return std::unexpected(std::move(ok.error()));
    }
    bottom = top;
  }
  if (z_hi > bottom) {
    if (auto ok = take_in(highest, stack.cladding(), wavelength_um); !ok) return std::unexpected(std::move(ok.error()));
  }
  return highest;
}

Status check_threshold(const ModesTask& task, const stack::Structure& structure, std::span<const double> wavelengths,
                       double z_lo, double z_hi) {
  if (!task.modes_above) return {};
  const double t = *task.modes_above;
  for (const double wavelength : wavelengths) {
    if (auto ok = check_wavelength(wavelength); !ok) return ok;
    auto g = geometry_of(task);
    if (!g) return std::unexpected(std::move(g.error()));
    const auto points = cut_points(g->axis, g->across, g->cut, task.step_nm);
    const stack::LayerStack& stack = structure.stack();
    double highest = 0;
    if (z_lo < 0) {
      if (auto ok = take_in(highest, stack.substrate(), wavelength); !ok) return ok;
    }
    double bottom = 0;
    for (std::size_t l = 0; l < stack.layers().size(); ++l) {
      const stack::Layer& layer = stack.layers()[l];
      const double top = bottom + layer.thickness;
      if (bottom < z_hi && top > z_lo) {
        if (auto ok = take_in(highest, layer.fill, wavelength); !ok) return ok;
        const auto& shapes = structure.shapes()[l];
        const bool met = std::ranges::any_of(points, [&](const auto& p) {
          return std::ranges::any_of(shapes, [&](const auto& shape) { return shape.contains(p[0], p[1]); });
        });
        if (met) {
          if (auto ok = take_in(highest, layer.material, wavelength); !ok) return ok;
        }
      }
      bottom = top;
    }
    if (z_hi > bottom) {
      if (auto ok = take_in(highest, stack.cladding(), wavelength); !ok) return ok;
    }
    if (t >= highest) {
      return task_fail(fmt::format("modes_above = {} is not below the highest index the cross-section holds at {} um, "
                                   "{:.4f}: no mode lies above it (the cladding's index gives every guided mode)",
                                   num(t), num(wavelength), highest));
    }
  }
  return {};
}

Result<Event> modes_scene(const ModesTask& task, const stack::Structure& structure) {
  auto g = geometry_of(task);
  if (!g) return std::unexpected(std::move(g.error()));
  const Window along{g->cut - (g->across[1] - g->across[0]), g->cut};
  auto z = window_z(task.z_um, task.layer, structure, task.step_nm);
  if (!z) return std::unexpected(std::move(z.error()));
  if (auto ok = check_wavelength(task.wavelength_um); !ok) return std::unexpected(std::move(ok.error()));
  auto scene = g->axis == Axis::Y ? job::scene(structure, g->across, along, *z, task.wavelength_um)
                                  : job::scene(structure, along, g->across, *z, task.wavelength_um);
  if (!scene) return std::unexpected(std::move(scene.error()));
  return Event(std::move(*scene));
}

Result<std::optional<Modes>> solve_modes(const SolveContext& context, const CrossSection& cs, double wavelength_um) {
  const run::Stop& stop = context.stop;
  const mode::vector::Stop predicate = [&stop] { return stop.reason().has_value(); };
  if (context.task.modes_above) {
    const mode::region::SearchOptions options{std::nullopt, 16, 1e-10, 40};
    auto found = mode::vector::modes_above_until(cs, wavelength_um, *context.task.modes_above, options, predicate);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) return std::optional<Modes>();
    return std::optional<Modes>(std::move((*found)->modes));
  }
  auto edge = window_edge_highest(context.structure, context.z[0], context.z[1], wavelength_um);
  if (!edge) return std::unexpected(std::move(edge.error()));
  auto found = mode::vector::modes_until(cs, wavelength_um, context.count, std::nullopt, predicate);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<Modes>();
  Modes kept;
  for (VectorMode& m : **found) {
    if (m.effective_index().real() > *edge) kept.push_back(std::move(m));
  }
  return std::optional<Modes>(std::move(kept));
}

Status modes(const run::Job& job, run::Run& run, const run::Stop& stop) {
  auto task = modes_task(job);
  if (!task) return std::unexpected(std::move(task.error()));
  if (auto ok = task->validate(); !ok) return ok;
  const std::uint64_t count = task->modes.value_or(2);
  if (auto ok = check_wavelength(task->wavelength_um); !ok) return ok;
  const double wavelength = task->wavelength_um;
  const double step = task->step_nm / 1000;
  auto g = geometry_of(*task);
  if (!g) return std::unexpected(std::move(g.error()));
  const std::string_view axis = axis_name(g->axis);
  const std::string across_name = g->axis == Axis::Y ? "x" : "y";
  const std::string caption = fmt::format("cross-section at {} = {} um", axis, num(g->cut));

  auto structure = drawn(*task, task->rect, task->circle, task->ring);
  if (!structure) return std::unexpected(std::move(structure.error()));
  auto z = window_z(task->z_um, task->layer, *structure, task->step_nm);
  if (!z) return std::unexpected(std::move(z.error()));
  if (auto ok = modes_guide(*task, *structure, *z); !ok) return ok;
  if (auto ok = check_solve_memory(*task, *z); !ok) return ok;
  std::vector<double> wavelengths{wavelength};
  if (task->sweep && task->sweep->parameter == "wavelength") {
    wavelengths.push_back(task->sweep->from);
    wavelengths.push_back(task->sweep->to);
  }
  if (auto ok = check_threshold(*task, *structure, wavelengths, (*z)[0], (*z)[1]); !ok) return ok;

  auto scene = modes_scene(*task, *structure);
  if (!scene) return std::unexpected(std::move(scene.error()));
  if (auto ok = run.record(*scene); !ok) return ok;
  if (task->propagation) {
    if (auto ok = run.record(event::Cut{std::string(axis), g->cut}); !ok) return ok;
  }
  const Frame frame = Frame::make(g->axis, task->rect, task->circle, task->ring, g->cut);
  auto guide = drawn(*task, frame.rect, frame.circle, frame.ring);
  if (!guide) return std::unexpected(std::move(guide.error()));
  auto view = guide->side_view(frame.cut_um, g->across[0], g->across[1], (*z)[0], (*z)[1], step, wavelength);
  if (!view) return std::unexpected(std::move(view.error()));
  if (auto ok = run.record(event::Permittivity{caption, {across_name, "z"}, wavelength, std::move(*view)}); !ok) {
    return ok;
  }
  auto cs = cross_section(*guide, frame.rect, frame.circle, frame.ring, frame.cut_um, g->across, *z, step, wavelength);
  if (!cs) return std::unexpected(std::move(cs.error()));

  std::string asked;
  std::string solver;
  if (task->modes_above) {
    asked = "every one with n_eff above " + num(*task->modes_above);
    solver = "contour integrals (FEAST) over n_eff from the threshold to the highest index, 16 points, each a "
             "multifrontal LU; an eigenpair is accepted at a residual of 1e-10";
  } else {
    auto edge = window_edge_highest(*structure, (*z)[0], (*z)[1], wavelength);
    if (!edge) return std::unexpected(std::move(edge.error()));
    asked = fmt::format("{}, the guided ones kept: n_eff above {:.4f}, the highest index of the media around the "
                        "guides (the window has no absorbing layers, so a mode below it is the window's own)",
                        count, *edge);
    solver = "shift-and-invert Arnoldi about the highest index with Krylov-Schur restarts, sparse LU of the shifted "
             "matrix; an eigenpair is accepted at a residual of 1e-9";
  }
  event::Solver solver_event{"mode::vector",
                             {cs->nx() - 1, cs->ny() - 1},
                             step,
                             cs->unknowns(),
                             {{"modes asked for", std::move(asked)},
                              {"eigen-solver", std::move(solver)},
                              {"nodes", "on every shape's edge and layer interface, cells of about the step between "
                                        "them"}}};
  if (auto ok = run.record(std::move(solver_event)); !ok) return ok;

  const SolveContext context{stop, *task, *structure, *z, count};
  auto solved = solve_modes(context, *cs, wavelength);
  if (!solved) return std::unexpected(std::move(solved.error()));
  if (!*solved) return {};
  const auto order = in_mode_order(**solved);
  const std::size_t n = order.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (stopped(stop)) return {};
    const VectorMode& m = *order[i];
    auto fields = m.fields(*cs);
    if (!fields) return std::unexpected(std::move(fields.error()));
    const std::string label = fmt::format("mode {} of {}", i + 1, n);
    auto map = intensity(*fields, *cs, g->across[0], g->across[1], (*z)[0], (*z)[1], step);
    if (auto ok = run.record(event::Mode{label, wavelength, m.effective_index(), m.te_fraction(), std::move(map), g->cut});
        !ok) {
      return ok;
    }
    auto [component, values] = signed_field(*fields, *cs, across_name, g->across[0], g->across[1], (*z)[0], (*z)[1], step);
    if (auto ok = run.record(event::ModeField{label, wavelength, std::move(component), std::move(values)}); !ok) return ok;
  }
  for (std::size_t j = 0; j < n; ++j) {
    auto residual = order[j]->residual(*cs);
    if (!residual) return std::unexpected(std::move(residual.error()));
    if (auto ok = run.record(event::SolveError{std::nullopt, wavelength,
                                               fmt::format("eigen-residual, mode {} of {}", j + 1, n), *residual});
        !ok) {
      return ok;
    }
  }
  if (!task->sweep) return {};
  const SweepSpec& sweep = *task->sweep;
  if (auto ok = run.record(event::Sweep{sweep.parameter, sweep.from, sweep.to, sweep.points}); !ok) return ok;
  const RunValues values{job, *task, context, *g, across_name, wavelength, step, caption, frame, *guide};
  const std::uint64_t chunk = sweep_chunk(pool::threads(), cs->unknowns());
  return run.sweep(stop, 0, sweep.points, chunk, [&values](std::uint64_t i) { return sweep_point(values, i); });
}

Status check_modes(const run::Job& job) {
  auto task = modes_task(job);
  if (!task) return std::unexpected(std::move(task.error()));
  if (auto ok = task->validate(); !ok) return ok;
  auto structure = drawn(*task, task->rect, task->circle, task->ring);
  if (!structure) return std::unexpected(std::move(structure.error()));
  auto z = window_z(task->z_um, task->layer, *structure, task->step_nm);
  if (!z) return std::unexpected(std::move(z.error()));
  if (auto ok = modes_guide(*task, *structure, *z); !ok) return ok;
  std::vector<double> sweep_wavelengths;
  if (task->sweep && task->sweep->parameter == "wavelength") sweep_wavelengths = {task->sweep->from, task->sweep->to};
  const double own[] = {task->wavelength_um};
  if (task->modes_above) {
    if (auto ok = check_materials(*structure, own); !ok) return ok;
    if (auto ok = check_materials(*structure, sweep_wavelengths); !ok) return ok;
  }
  std::vector<double> all{task->wavelength_um};
  all.insert(all.end(), sweep_wavelengths.begin(), sweep_wavelengths.end());
  if (auto ok = check_threshold(*task, *structure, all, (*z)[0], (*z)[1]); !ok) return ok;
  if (task->sweep && std::ranges::find(task->parameter_names, task->sweep->parameter) != task->parameter_names.end()) {
    for (const double value : {task->sweep->from, task->sweep->to}) {
      auto again = modes_task(job, params::Pin{task->sweep->parameter, value});
      if (!again) return std::unexpected(std::move(again.error()));
      auto named = named_stack(again->stack, again->core_nm, again->bottom_oxide_um);
      if (!named) return std::unexpected(std::move(named.error()));
      if (auto ok = draw(std::move(*named), again->rect, again->circle, again->ring); !ok) {
        return task_fail(fmt::format("at the sweep's {} = {}: {}", task->sweep->parameter, num(value), ok.error().message()));
      }
    }
  }
  if (!structure->stack().layer(task->layer)) return task_fail("the stack has no layer " + format::excerpt(task->layer));
  if (auto ok = check_solve_memory(*task, *z); !ok) return ok;
  return check_materials(*structure, all);
}

}  // namespace quarnelite::job
