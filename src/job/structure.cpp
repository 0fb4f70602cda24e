/*
 * Turns a "structure" job's task into recorded events. The task is read and validated, its named
 * layer stack is built, and its rectangles, circles and rings are drawn on it. The vertical window
 * comes from z_um or from the span of the named layer. scene walks the layers bottom up, giving
 * each its height span and the real permittivity of its materials at the wavelength, then adds the
 * substrate and cladding. The job records the scene first, then the top view, then the side view;
 * each view is sampled and written under a stop predicate, and a stop ends the job with success.
 */
#include "job/structure.hpp"

#include <fmt/format.h>

#include <cmath>
#include <functional>

#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "job/outline.hpp"
#include "job/params.hpp"
#include "pool/memory.hpp"
#include "units/units.hpp"

namespace quarnelite::job {
namespace {

// Both ends must be finite; whether the first lies below the second is not tested here.
bool finite(Window w) { return std::isfinite(w[0]) && std::isfinite(w[1]); }
// A NaN fails the comparison and an infinity fails isfinite, so only finite values above zero
// pass.
bool positive(double x) { return x > 0 && std::isfinite(x); }
std::string um(double x) { return units::Length{x}.message(); }

// A material that doesn't cover the wavelength gives OutsideValidity with its name, the wavelength
// and its shortest and longest covered wavelengths. A covered one keeps only the real part of its
// permittivity.
Result<SceneMedium> medium(const material::Material& material, double wavelength_um) {
  if (!material.covers(wavelength_um)) {
    return std::unexpected(error::Error(
        error::OutsideValidity{material.name(), wavelength_um, material.shortest_um(), material.longest_um()}));
  }
  return SceneMedium{material.name(), material.model().permittivity(wavelength_um).real()};
}

// Records the view's event unless `stopped` fires while its raster is
// written: false then, and nothing is recorded.
Result<bool> record_view(run::Run& run, const Event& view, const std::function<bool()>& stopped) {
  std::string line;
  if (!view.append_json(line, stopped)) return false;
  // A failure to record is returned as an error, unlike a stop, which gives false without one.
  QUARNELITE_RETURN_IF_ERROR(run.record_line(line));
  return true;
}

// Zero, negatives, NaN and infinities are all refused, with the value shown as a length in the
// message.
Status check_wavelength(double wavelength_um) {
  if (!positive(wavelength_um)) {
    return error::invalid("wavelength", "must be positive and finite, got " + um(wavelength_um));
  }
  return {};
}

}  // namespace

Result<stack::LayerStack> named_stack(std::string_view name, std::optional<double> core_nm,
                                      std::optional<double> bottom_oxide_um) {
  // This preset takes no thickness, so any core_nm or bottom_oxide_um given with it is ignored.
  if (name == "soi_220") return stack::LayerStack::soi_220();
  if (name == "soi" || name == "nitride") {
    // Either value missing is enough to fail, even when the other is given.
    if (!core_nm || !bottom_oxide_um) {
      return task_fail(fmt::format("stack \"{}\" needs core_nm and bottom_oxide_um", format::excerpt(name)));
    }
    // The core comes in nm and the presets take um, so core_nm 220 gives 0.22; bottom_oxide_um is
    // passed on unchanged.
    const double core_um = *core_nm / 1000;
    return name == "soi" ? stack::LayerStack::soi(core_um, *bottom_oxide_um)
                         : stack::LayerStack::nitride(core_um, *bottom_oxide_um);
  }
  return task_fail(fmt::format("unknown stack \"{}\": soi_220, soi or nitride", format::excerpt(name)));
}

Result<stack::Structure> draw(stack::LayerStack stack, std::span<const RectSpec> rects,
                              std::span<const CircleSpec> circles, std::span<const RingSpec> rings) {
  // Each shape is tested before it is drawn. On the first failure the partly drawn structure is
  // dropped and only the error returns.
  stack::Structure structure(std::move(stack));
  using S = geometry::Shape;
  for (const RectSpec& r : rects) {
    const auto [w, h] = r.size_um;
    if (!finite(r.center_um) || !positive(w) || !positive(h)) {
      return error::invalid("rectangle",
                            fmt::format("needs a finite centre and a positive size, got {} x {}", um(w), um(h)));
    }
    auto drawn = structure.draw(r.layer, S::Rectangle{{w, h}, {r.center_um[0], r.center_um[1]}});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
  }
  for (const CircleSpec& c : circles) {
    if (!finite(c.center_um) || !positive(c.radius_um)) {
      return error::invalid("circle", "needs a finite centre and a positive radius, got " + um(c.radius_um));
    }
    auto drawn = structure.draw(c.layer, S::Circle{c.radius_um, {c.center_um[0], c.center_um[1]}});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
  }
  for (const RingSpec& r : rings) {
    const double radius = r.radius_um, width = r.width_um;
    // The radius needs its own finiteness test, since a positive width below 2 radius would also
    // hold for an infinite radius. With width > 0, width < 2 radius forces radius > 0 and keeps
    // the inner edge above zero; the negated comparison also refuses a NaN.
    if (!finite(r.center_um) || !std::isfinite(radius) || !positive(width) || !(width < 2 * radius)) {
      return error::invalid("ring", fmt::format("needs a finite centre and 0 < width < 2 radius, got radius {} and width {}",
                                                um(radius), um(width)));
    }
    // A ring of radius 5 and width 1 runs from 4.5 to 5.5.
    auto drawn = structure.draw(
        r.layer, S::Ring{radius - width / 2, radius + width / 2, {r.center_um[0], r.center_um[1]}});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
  }
  return structure;
}

Result<Window> window_z(const std::optional<Window>& z_um, std::string_view layer,
                        const stack::Structure& structure, double step_nm) {
  // A given window is returned without any test here.
  if (z_um) return *z_um;
  double bottom = 0;
  // Layers stack upward from z = 0, each bottom being the previous top, and the first layer of
  // that name wins. With a 2 um layer under a 0.22 um one, the upper spans 2 to 2.22 and its
  // window is [1, 3.22].
  for (const stack::Layer& l : structure.stack().layers()) {
    const double top = bottom + l.thickness;
    if (l.name == layer) {
      const Window window{bottom - 1, top + 1};
      // This default window gets its cell count tested here, since validate tests only a given
      // z_um.
      if (auto ok = check_cells("the height, 1 um below and above the layer as z_um isn't given,", window, step_nm); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      return window;
    }
    bottom = top;
  }
  return task_fail(fmt::format("the stack has no layer {}", format::excerpt(layer)));
}

Result<event::Scene> scene(const stack::Structure& structure, Window x_um, Window y_um, Window z_um,
                           double wavelength_um) {
  const stack::LayerStack& stack = structure.stack();
  event::Scene out;
  out.x_um = x_um;
  out.y_um = y_um;
  out.z_um = z_um;
  out.wavelength_um = wavelength_um;
  double bottom = 0;
  for (const stack::Layer& layer : stack.layers()) {
    // A layer's shape material is looked up before its fill, and every layer before the substrate
    // and cladding. So the first material that misses the wavelength decides the error.
    QUARNELITE_ASSIGN_OR_RETURN(auto shapes, medium(layer.material, wavelength_um));
    QUARNELITE_ASSIGN_OR_RETURN(auto fill, medium(layer.fill, wavelength_um));
    out.layers.push_back(SceneLayer{layer.name, {bottom, bottom + layer.thickness}, std::move(shapes), std::move(fill)});
    bottom += layer.thickness;
  }
  out.shapes = scene_shapes(structure);
  QUARNELITE_ASSIGN_OR_RETURN(auto substrate, medium(stack.substrate(), wavelength_um));
  QUARNELITE_ASSIGN_OR_RETURN(auto cladding, medium(stack.cladding(), wavelength_um));
  out.substrate = std::move(substrate);
  out.cladding = std::move(cladding);
  return out;
}

Result<event::Scene> structure_scene(const StructureTask& task, const stack::Structure& structure) {
  QUARNELITE_ASSIGN_OR_RETURN(auto z, window_z(task.z_um, task.layer, structure, task.step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(task.wavelength_um));
  return scene(structure, task.x_um, task.y_um, z, task.wavelength_um);
}

Status StructureTask::validate() const {
  QUARNELITE_RETURN_IF_ERROR(check_window("x_um", x_um));
  QUARNELITE_RETURN_IF_ERROR(check_window("y_um", y_um));
  if (z_um) {
    QUARNELITE_RETURN_IF_ERROR(check_window("z_um", *z_um));
  }
  QUARNELITE_RETURN_IF_ERROR(check_finite("side_y_um", side_y_um));
  // An absent side_y_um puts the cut at y = 0, so a y_um that leaves out 0 needs an explicit
  // value. For example, y_um [1, 3] without one fails, with the message saying "by default".
  const double cut = side_y_um.value_or(0);
  if (!(y_um[0] <= cut && cut <= y_um[1])) {
    return task_fail(fmt::format(
        "the side view's cut, side_y_um = {}{}, is outside y_um [{}, {}]: give a side_y_um inside it",
        format::shortest(cut), side_y_um ? "" : " by default", format::shortest(y_um[0]), format::shortest(y_um[1])));
  }
  // step_nm is tested before the cell counts, which depend on it.
  QUARNELITE_RETURN_IF_ERROR(check_step(step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_cells("x_um", x_um, step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_cells("y_um", y_um, step_nm));
  if (z_um) {
    QUARNELITE_RETURN_IF_ERROR(check_cells("z_um", *z_um, step_nm));
  }
  return {};
}

Result<stack::Structure> StructureTask::structure() const {
  QUARNELITE_ASSIGN_OR_RETURN(auto named, named_stack(stack, core_nm, bottom_oxide_um));
  return draw(std::move(named), rect, circle, ring);
}

Status check_views_memory(const StructureTask& task, Window z) {
  const double step = task.step_nm / 1000;
  // Rounded to the nearest count: a 10 um window at a 0.02 um step gives 500 cells.
  const auto across = [step](Window w) { return std::round((w[1] - w[0]) / step); };
  // The top view is x by y and the side view x by z, both sharing x. With x and y 10 um, z 4 um
  // and step 20 nm, this is 500 x (500 + 200) = 350000 cells, about 22.4 MB at 64 bytes a cell.
  const double cells = across(task.x_um) * (across(task.y_um) + across(z));
  const double need = cells * view_bytes_per_cell;
  const double have = static_cast<double>(pool::available_memory());
  // The negated test also refuses a NaN estimate.
  if (!(need <= have)) {
    return task_fail(fmt::format("the views' {} cells would take about {} bytes to write and read back ({} a cell), "
                                 "more than this machine's {} bytes of memory: take a larger step_nm or a smaller "
                                 "window",
                                 format::shortest(cells), format::shortest(need), view_bytes_per_cell,
                                 format::shortest(have)));
  }
  return {};
}

Status structure(const run::Job& job, run::Run& run, const run::Stop& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(auto task, params::task<StructureTask>(job));
  QUARNELITE_RETURN_IF_ERROR(task.validate());
  QUARNELITE_ASSIGN_OR_RETURN(auto structure, task.structure());
  // The wavelength is tested before window_z and scene use it, so a bad one gives InvalidValue
  // "wavelength" rather than an error from a material's range.
  QUARNELITE_RETURN_IF_ERROR(check_wavelength(task.wavelength_um));
  QUARNELITE_ASSIGN_OR_RETURN(auto z, window_z(task.z_um, task.layer, structure, task.step_nm));
  QUARNELITE_ASSIGN_OR_RETURN(auto scene, scene(structure, task.x_um, task.y_um, z, task.wavelength_um));
  // The memory check runs before anything is recorded, so a refused job leaves no scene behind.
  QUARNELITE_RETURN_IF_ERROR(check_views_memory(task, z));
  QUARNELITE_RETURN_IF_ERROR(run.record(std::move(scene)));

  // Each view polls the stop while it is sampled and while it is written; a
  // view cut short is not recorded, and the job ends as stopped.
  const std::function<bool()> stopped = stop.predicate();
  const double step_um = task.step_nm / 1000;
  const auto [x0, x1] = task.x_um;
  QUARNELITE_ASSIGN_OR_RETURN(auto top, structure.top_view_until(task.layer, x0, x1, task.y_um[0], task.y_um[1],
                                                                 step_um, task.wavelength_um, stopped));
  // An empty view means the stop fired while it was sampled; the job then ends with success and
  // records nothing more.
  if (!top) return {};
  QUARNELITE_ASSIGN_OR_RETURN(
      const bool top_recorded,
      record_view(run, event::Permittivity{"top view of layer " + task.layer, {"x", "y"}, task.wavelength_um,
                                           std::move(*top)},
                  stopped));
  // A stop that fired while or after the top view was written still keeps the side view from being
  // started.
  if (!top_recorded || stop.reason()) return {};

  // This is the same cut that validate placed inside y_um.
  const double cut = task.side_y_um.value_or(0);
  QUARNELITE_ASSIGN_OR_RETURN(
      auto side, structure.side_view_until(cut, x0, x1, z[0], z[1], step_um, task.wavelength_um, stopped));
  if (!side) return {};
  // Whether the side view was recorded changes nothing here, since a stop while writing it also
  // ends with success.
  QUARNELITE_RETURN_IF_ERROR(record_view(run,
                                         event::Permittivity{"side view at y = " + format::plain(cut) + " um",
                                                             {"x", "z"}, task.wavelength_um, std::move(*side)},
                                         stopped));
  return {};
}

}  // namespace quarnelite::job
