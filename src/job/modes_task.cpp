/*
 * Reads and checks the settings of a modes job and turns its shapes into the guide's frame. along
 * picks the guide's axis from propagation. across, cut and validate each call along and branch on
 * its result, so a bad propagation fails all of them. validate returns its first failure in a
 * fixed order. modes_task reads the task at a pin, then fills the parameter_names that validate's
 * parameter sweep check looks in.
 */
#include "job/modes_task.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "units/units.hpp"

namespace quarnelite::job {
namespace {

std::string num(double value) { return format::shortest(value); }

// "{key} is for a modes job along {other}; ...".
std::unexpected<error::Error> wrong_axis(std::string_view key, Axis axis) {
  // The key belongs to the other axis. Example: along y, y_um gives "y_um is for a modes job along
  // x; this one's modes travel along y (propagation = "y")".
  const std::string_view name = axis_name(axis);
  return task_fail(fmt::format("{} is for a modes job along {}; this one's modes travel along {} (propagation = \"{}\")",
                               key, axis_name(axis == Axis::X ? Axis::Y : Axis::X), name, name));
}

}  // namespace

std::string_view axis_name(Axis axis) { return axis == Axis::X ? "x" : "y"; }

Result<Axis> ModesTask::along() const {
  // An absent propagation means y.
  if (!propagation || *propagation == "y") return Axis::Y;
  if (*propagation == "x") return Axis::X;
  return task_fail(fmt::format("unknown propagation {}: x or y", format::quoted(format::excerpt(*propagation))));
}

Result<Window> ModesTask::across() const {
  QUARNELITE_ASSIGN_OR_RETURN(auto axis, along());
  // The across window is named for the other axis: x_um for a guide along y, y_um for one along x.
  const auto& window = axis == Axis::Y ? x_um : y_um;
  if (!window) {
    return task_fail(fmt::format("a modes job along {} needs {}, its window across the guide", axis_name(axis),
                                 axis == Axis::Y ? "x_um" : "y_um"));
  }
  return *window;
}

Result<double> ModesTask::cut() const {
  QUARNELITE_ASSIGN_OR_RETURN(auto axis, along());
  // The cut lies on the guide's own axis; an absent cut means 0.
  return (axis == Axis::X ? cut_x_um : cut_y_um).value_or(0.0);
}

Status ModesTask::validate() const {
  // This is checked before propagation is read, so it is reported even when propagation is bad.
  if (modes && *modes > max_modes) {
    return task_fail(fmt::format("modes must be at most {}, got {}: the solve's time and memory grow with the modes "
                                 "asked for, and a guide has a few",
                                 max_modes, *modes));
  }
  QUARNELITE_ASSIGN_OR_RETURN(auto axis, along());
  const bool along_y = axis == Axis::Y;
  if (along_y ? y_um.has_value() : x_um.has_value()) return wrong_axis(along_y ? "y_um" : "x_um", axis);
  if (along_y ? cut_x_um.has_value() : cut_y_um.has_value()) return wrong_axis(along_y ? "cut_x_um" : "cut_y_um", axis);
  QUARNELITE_ASSIGN_OR_RETURN(auto window, across());
  const std::string_view across_key = along_y ? "x_um" : "y_um";
  QUARNELITE_RETURN_IF_ERROR(check_window(across_key, window));
  if (z_um) {
    QUARNELITE_RETURN_IF_ERROR(check_window("z_um", *z_um));
  }
  QUARNELITE_RETURN_IF_ERROR(check_finite("cut_x_um", cut_x_um));
  QUARNELITE_RETURN_IF_ERROR(check_finite("cut_y_um", cut_y_um));
  if (modes && *modes == 0) return task_fail("modes must be at least 1, got 0");
  if (modes_above) {
    if (modes) {
      return task_fail(fmt::format("modes = {} and modes_above = {} are two ways to choose the modes: give a count "
                                   "or a threshold, not both",
                                   *modes, num(*modes_above)));
    }
    // The negated range refuses NaN along with zero, negatives and infinity.
    if (!(*modes_above > 0 && *modes_above < INFINITY)) {
      return task_fail("modes_above must be a positive effective index, got " + num(*modes_above));
    }
  }
  QUARNELITE_RETURN_IF_ERROR(check_step(step_nm));
  QUARNELITE_RETURN_IF_ERROR(check_cells(across_key, window, step_nm));
  if (z_um) {
    QUARNELITE_RETURN_IF_ERROR(check_cells("z_um", *z_um, step_nm));
  }
  if (!sweep) return {};
  QUARNELITE_RETURN_IF_ERROR(check_sweep(sweep->points, sweep->from, sweep->to));
  if (sweep->parameter == "wavelength") {
    QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(sweep->from));
    QUARNELITE_RETURN_IF_ERROR(units::Wavelength::um(sweep->to));
    return {};
  }
  if (sweep->parameter == "width") {
    // An absent rect means rectangle 0, so a width sweep with no rectangles fails here.
    const std::uint64_t index = sweep->rect.value_or(0);
    if (index >= rect.size()) {
      return task_fail(fmt::format("the width sweep's rect {} isn't there: rect counts from 0, so it is rectangle {} "
                                   "of the job's {}",
                                   index, index + 1, rect.size()));
    }
    if (!(sweep->from > 0) || !(sweep->to > 0)) {
      return task_fail(fmt::format("a width sweep's widths must be positive, got {} to {}", num(sweep->from),
                                   num(sweep->to)));
    }
    return {};
  }
  // wavelength and width are matched first, so a task parameter with either name is swept as
  // those.
  if (std::ranges::find(parameter_names, sweep->parameter) != parameter_names.end()) {
    if (sweep->rect) {
      return task_fail(fmt::format("the sweep of the parameter {} takes no rect: rect is for a width sweep",
                                   format::quoted(format::excerpt(sweep->parameter))));
    }
    return {};
  }
  return task_fail(fmt::format("unknown sweep parameter {}: wavelength, width or a parameter of [task.parameters]",
                               format::quoted(format::excerpt(sweep->parameter))));
}

Frame Frame::make(Axis axis, std::span<const RectSpec> rects, std::span<const CircleSpec> circles,
                  std::span<const RingSpec> rings, double cut) {
  Frame frame{{rects.begin(), rects.end()}, {circles.begin(), circles.end()}, {rings.begin(), rings.end()}, cut};
  if (axis == Axis::Y) return frame;
  // (x, y) -> (y, -x): a turn, not a mirror.
  const auto turn = [](Window& p) { p = Window{p[1], -p[0]}; };
  // Example: a rectangle centred at (3, 1) with size 10 x 0.5 becomes centred at (1, -3) with size
  // 0.5 x 10. Radii and ring widths stay the same.
  for (RectSpec& r : frame.rect) {
    turn(r.center_um);
    std::swap(r.size_um[0], r.size_um[1]);
  }
  for (CircleSpec& c : frame.circle) turn(c.center_um);
  for (RingSpec& r : frame.ring) turn(r.center_um);
  // The turn sends old x to -y, so the cut line x = cut becomes y = -cut.
  frame.cut_um = -cut;
  return frame;
}

Result<ModesTask> modes_task(const run::Job& job, const std::optional<params::Pin>& pin) {
  auto task = params::at(job.task, pin);
  if (!task) return task;
  // The names are read from the whole job.task, not from the table resolved at the pin.
  task->parameter_names = params::names(job.task);
  return task;
}

}  // namespace quarnelite::job

namespace quarnelite::job::params {

Result<ModesTask> at(const run::Table& task, const std::optional<Pin>& pin) {
  QUARNELITE_ASSIGN_OR_RETURN(auto resolved, resolve(task, pin));
  auto record = record::read<ModesTask>(run::Value(std::move(resolved)));
  // A read failure becomes a task error with the same text.
  if (!record) return std::unexpected(task_error(record.error().text()));
  return std::move(*record);
}

}  // namespace quarnelite::job::params
