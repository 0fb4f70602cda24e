#pragma once
// The task record of a "modes" job: a stack, the guide's shapes, the window
// across the guide and the cut along it, the step, how many modes, and an
// optional sweep. `modes_task` reads it from a job (resolving parameters and
// expressions first); `validate` tests it; `along`, `across` and `cut` answer
// the job's three geometric questions; `Frame` turns the shapes so that the
// guide runs along y.
// Pure functions of their inputs: several threads may read one job at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/error.hpp"
#include "job/checks.hpp"
#include "job/params.hpp"
#include "job/record.hpp"
#include "job/shapes.hpp"
#include "run/job.hpp"

namespace quarnelite::job {

// [task.sweep]: "wavelength", "width" or a [task.parameters] name.
struct SweepSpec {
  std::string parameter;
  double from = 0;
  double to = 0;
  std::uint64_t points = 0;
  std::optional<std::uint64_t> rect;  // width sweeps: which [[task.rect]]
};

enum class Axis { X, Y };
std::string_view axis_name(Axis axis);

inline constexpr std::uint64_t max_modes = 50;

struct ModesTask {
  std::string kind;
  std::string stack;
  std::optional<double> core_nm;
  std::optional<double> bottom_oxide_um;
  double wavelength_um = 0;
  std::string layer;
  std::optional<std::string> propagation;  // "x" or "y"; absent: y
  std::optional<Window> x_um, y_um, z_um;
  std::optional<double> cut_x_um, cut_y_um;
  double step_nm = 0;
  std::optional<std::uint64_t> modes;
  std::optional<double> modes_above;
  std::vector<RectSpec> rect;
  std::vector<CircleSpec> circle;
  std::vector<RingSpec> ring;
  std::optional<SweepSpec> sweep;
  // Not read: the [task.parameters] names of the unresolved task, ascending.
  std::vector<std::string> parameter_names;

  // The checks in order, the first failure returned (task errors unless a
  // shared check or the wavelength unit says otherwise).
  Status validate() const;
  // "unknown propagation \"{}\": x or y" unless absent, "x" or "y".
  Result<Axis> along() const;
  // x_um along y, y_um along x: "a modes job along {} needs {}, its window
  // across the guide" when absent.
  Result<Window> across() const;
  // cut_x_um along x, cut_y_um along y; absent: 0.
  Result<double> cut() const;
};

// The task's shapes and cut in the guide's frame, where the guide runs
// along y. Along x a point (x, y) becomes (y, -x): a quarter turn, sizes
// swapped, the cut negated.
struct Frame {
  std::vector<RectSpec> rect;
  std::vector<CircleSpec> circle;
  std::vector<RingSpec> ring;
  double cut_um = 0;

  static Frame make(Axis axis, std::span<const RectSpec> rects, std::span<const CircleSpec> circles,
                    std::span<const RingSpec> rings, double cut);
};

// The job's task read as a ModesTask, the pinned parameter (a sweep point's)
// set to its value; parameter_names filled from the job's own table.
Result<ModesTask> modes_task(const run::Job& job, const std::optional<params::Pin>& pin = std::nullopt);

}  // namespace quarnelite::job

namespace quarnelite::job::record {

template <>
struct Fields<SweepSpec> {
  using T = SweepSpec;
  static constexpr std::string_view name = "SweepSpec";
  static constexpr auto list = std::tuple{field("parameter", &T::parameter), field("from", &T::from),
                                          field("to", &T::to), field("points", &T::points),
                                          field("rect", &T::rect)};
};

template <>
struct Fields<ModesTask> {
  using T = ModesTask;
  static constexpr std::string_view name = "ModesTask";
  static constexpr auto list = std::tuple{
      field("kind", &T::kind),         field("stack", &T::stack),
      field("core_nm", &T::core_nm),   field("bottom_oxide_um", &T::bottom_oxide_um),
      field("wavelength_um", &T::wavelength_um), field("layer", &T::layer),
      field("propagation", &T::propagation),     field("x_um", &T::x_um),
      field("y_um", &T::y_um),         field("z_um", &T::z_um),
      field("cut_x_um", &T::cut_x_um), field("cut_y_um", &T::cut_y_um),
      field("step_nm", &T::step_nm),   field("modes", &T::modes),
      field("modes_above", &T::modes_above),     field("rect", &T::rect),
      field("circle", &T::circle),     field("ring", &T::ring),
      field("sweep", &T::sweep)};
};

}  // namespace quarnelite::job::record

namespace quarnelite::job::params {
// Resolves the task table (pinned when asked) and reads the modes record.
Result<ModesTask> at(const run::Table& task, const std::optional<Pin>& pin);
}  // namespace quarnelite::job::params
