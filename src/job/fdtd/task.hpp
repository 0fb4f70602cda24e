#pragma once
// The records of an "fdtd" task: what the job file says and nothing more,
// read by the typed record reader (job/record.hpp) in the same way from a
// TOML, JSON or YAML job.
// They check no range, know none of the words their text keys take and fill
// in no default; the planner (setup.hpp) does all of that. An absent
// optional key stays absent; an absent list key is the empty list.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "job/checks.hpp"
#include "job/record.hpp"
#include "job/shapes.hpp"

namespace quarnelite::job::fdtd {

using Triple = std::array<double, 3>;

// [task.spectrum]: evenly spaced wavelengths from from_um to to_um, um.
struct SpectrumSpec {
  double from_um = 0;
  double to_um = 0;
  std::uint64_t points = 0;
};

// One [[task.source]] or [[task.monitor]] entry; only `type` is required.
struct ItemSpec {
  std::string type;
  std::optional<std::string> name{};
  std::optional<std::string> normal{};
  std::optional<double> at_um{};
  std::optional<std::string> direction{};
  std::optional<Window> x_um{}, y_um{}, z_um{};
  std::optional<std::vector<double>> position_um{};
  std::optional<std::string> component{};
  std::optional<std::string> polarization{};
  std::optional<std::vector<double>> center_um{};
  std::optional<double> waist_um{}, focus_um{}, angle_deg{};
  std::optional<std::vector<double>> wavelengths_um{};

  // Refuses the first present key (in declared order, `type` aside) that
  // `allowed` lacks: "{prefix}: a {type} doesn't take {key} (it takes {allowed, ", "-joined})",
  // a task error. An item holding only `type` passes.
  Status only(std::string_view prefix, std::span<const std::string_view> allowed) const;
};

// [task.boundaries]: "cpml", "wall" or "periodic" per axis; Bloch
// wavenumbers [kx, ky, kz] in rad/um.
struct BoundarySpec {
  std::optional<std::string> x, y, z;
  std::optional<Triple> bloch;
};

// [task.stop]: "decay" or "time", with its numbers (um of c t).
struct StopSpec {
  std::optional<std::string> until;
  std::optional<double> fraction;
  std::optional<double> time_um;
  std::optional<double> limit_um;
};

// [task.view]: the field that frames show, their plane in 3-D and interval.
struct ViewSpec {
  std::optional<std::string> field;
  std::optional<double> z_um;
  std::optional<double> every_um;
};

// The [task] table of an "fdtd" job, 23 keys in declared order.
struct FdtdTask {
  std::string kind;
  std::string stack;
  std::optional<double> core_nm;
  std::optional<double> bottom_oxide_um;
  double wavelength_um = 0;
  std::string layer;
  std::optional<std::uint8_t> dimensions;
  std::optional<std::string> polarization;
  Window x_um{};
  Window y_um{};
  std::optional<Window> z_um;
  double step_nm = 0;
  std::optional<double> courant;
  std::optional<std::uint64_t> pml_cells;
  std::optional<BoundarySpec> boundaries;
  std::optional<SpectrumSpec> spectrum;
  std::vector<RectSpec> rect;
  std::vector<CircleSpec> circle;
  std::vector<RingSpec> ring;
  std::vector<ItemSpec> source;
  std::vector<ItemSpec> monitor;
  std::optional<StopSpec> stop;
  std::optional<ViewSpec> view;
};

}  // namespace quarnelite::job::fdtd

namespace quarnelite::job::record {

template <>
struct Fields<fdtd::SpectrumSpec> {
  using T = fdtd::SpectrumSpec;
  static constexpr std::string_view name = "SpectrumSpec";
  static constexpr auto list =
      std::tuple{field("from_um", &T::from_um), field("to_um", &T::to_um), field("points", &T::points)};
};

template <>
struct Fields<fdtd::ItemSpec> {
  using T = fdtd::ItemSpec;
  static constexpr std::string_view name = "ItemSpec";
  static constexpr auto list = std::tuple{
      field("type", &T::type),           field("name", &T::name),
      field("normal", &T::normal),       field("at_um", &T::at_um),
      field("direction", &T::direction), field("x_um", &T::x_um),
      field("y_um", &T::y_um),           field("z_um", &T::z_um),
      field("position_um", &T::position_um), field("component", &T::component),
      field("polarization", &T::polarization), field("center_um", &T::center_um),
      field("waist_um", &T::waist_um),   field("focus_um", &T::focus_um),
      field("angle_deg", &T::angle_deg), field("wavelengths_um", &T::wavelengths_um)};
};

template <>
struct Fields<fdtd::BoundarySpec> {
  using T = fdtd::BoundarySpec;
  static constexpr std::string_view name = "BoundarySpec";
  static constexpr auto list =
      std::tuple{field("x", &T::x), field("y", &T::y), field("z", &T::z), field("bloch", &T::bloch)};
};

template <>
struct Fields<fdtd::StopSpec> {
  using T = fdtd::StopSpec;
  static constexpr std::string_view name = "StopSpec";
  static constexpr auto list = std::tuple{field("until", &T::until), field("fraction", &T::fraction),
                                          field("time_um", &T::time_um), field("limit_um", &T::limit_um)};
};

template <>
struct Fields<fdtd::ViewSpec> {
  using T = fdtd::ViewSpec;
  static constexpr std::string_view name = "ViewSpec";
  static constexpr auto list =
      std::tuple{field("field", &T::field), field("z_um", &T::z_um), field("every_um", &T::every_um)};
};

template <>
struct Fields<fdtd::FdtdTask> {
  using T = fdtd::FdtdTask;
  static constexpr std::string_view name = "FdtdTask";
  static constexpr auto list = std::tuple{
      field("kind", &T::kind),
      field("stack", &T::stack),
      field("core_nm", &T::core_nm),
      field("bottom_oxide_um", &T::bottom_oxide_um),
      field("wavelength_um", &T::wavelength_um),
      field("layer", &T::layer),
      field("dimensions", &T::dimensions),
      field("polarization", &T::polarization),
      field("x_um", &T::x_um),
      field("y_um", &T::y_um),
      field("z_um", &T::z_um),
      field("step_nm", &T::step_nm),
      field("courant", &T::courant),
      field("pml_cells", &T::pml_cells),
      field("boundaries", &T::boundaries),
      field("spectrum", &T::spectrum),
      field("rect", &T::rect),
      field("circle", &T::circle),
      field("ring", &T::ring),
      field("source", &T::source),
      field("monitor", &T::monitor),
      field("stop", &T::stop),
      field("view", &T::view)};
};

}  // namespace quarnelite::job::record
