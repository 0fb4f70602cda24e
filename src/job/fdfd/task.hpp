#pragma once
// The task record of an "fdfd" job: a planar device on a layer stack, its
// window, grid step, absorbing layers, ports and wavelengths. Read by the
// record reader (job/record.hpp); the values are as written, tested and
// given their defaults by job::fdfd::Device::make.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "job/checks.hpp"
#include "job/record.hpp"
#include "job/shapes.hpp"

namespace quarnelite::job::fdfd {

// One [[task.port]] entry; ports are numbered from 1 in list order.
struct PortSpec {
  double x_um = 0;
  std::string side;             // "left" (faces +x) or "right" (faces -x)
  std::optional<Window> y_um;   // absent: the window's whole height
};

// [task.sweep]: `points` wavelengths evenly from `from` to `to` (um).
struct WavelengthSweep {
  std::string parameter;  // only "wavelength" is accepted
  double from = 0, to = 0;
  std::uint64_t points = 0;
};

struct FdfdTask {
  std::string kind;
  std::string stack;                      // "soi_220", "soi" or "nitride"
  std::optional<double> core_nm;          // for "soi" and "nitride"
  std::optional<double> bottom_oxide_um;  // for "soi" and "nitride"
  double wavelength_um = 0;
  std::string layer;                      // the layer that holds the device
  std::optional<std::string> polarization;  // "te" or "tm"; absent: "te"
  Window x_um{}, y_um{};
  double step_nm = 0;
  std::optional<std::uint64_t> pml_cells;  // absent: 20
  std::optional<double> field_um;
  std::vector<RectSpec> rect;
  std::vector<CircleSpec> circle;
  std::vector<RingSpec> ring;
  std::vector<PortSpec> port;
  std::optional<WavelengthSweep> sweep;
};

inline constexpr std::uint64_t default_pml_cells = 20;

}  // namespace quarnelite::job::fdfd

namespace quarnelite::job::record {

template <>
struct Fields<fdfd::PortSpec> {
  using T = fdfd::PortSpec;
  static constexpr std::string_view name = "PortSpec";
  static constexpr auto list = std::tuple{field("x_um", &T::x_um), field("side", &T::side), field("y_um", &T::y_um)};
};

template <>
struct Fields<fdfd::WavelengthSweep> {
  using T = fdfd::WavelengthSweep;
  static constexpr std::string_view name = "WavelengthSweep";
  static constexpr auto list = std::tuple{field("parameter", &T::parameter), field("from", &T::from),
                                          field("to", &T::to), field("points", &T::points)};
};

template <>
struct Fields<fdfd::FdfdTask> {
  using T = fdfd::FdfdTask;
  static constexpr std::string_view name = "FdfdTask";
  static constexpr auto list =
      std::tuple{field("kind", &T::kind),           field("stack", &T::stack),
                 field("core_nm", &T::core_nm),     field("bottom_oxide_um", &T::bottom_oxide_um),
                 field("wavelength_um", &T::wavelength_um), field("layer", &T::layer),
                 field("polarization", &T::polarization), field("x_um", &T::x_um),
                 field("y_um", &T::y_um),           field("step_nm", &T::step_nm),
                 field("pml_cells", &T::pml_cells), field("field_um", &T::field_um),
                 field("rect", &T::rect),           field("circle", &T::circle),
                 field("ring", &T::ring),           field("port", &T::port),
                 field("sweep", &T::sweep)};
};

}  // namespace quarnelite::job::record
