#pragma once
// The task record of a "structure" job: a named stack, the shapes drawn on
// it, and the windows and step of its scene and permittivity views. Read by
// the record reader (job/record.hpp); the values are as written, tested by
// `validate` and by the stack and drawing code.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/error.hpp"
#include "job/checks.hpp"
#include "job/record.hpp"
#include "job/shapes.hpp"

namespace quarnelite::stack {
class Structure;
}

namespace quarnelite::job {

struct StructureTask {
  std::string kind;
  std::string stack;                        // "soi_220", "soi" or "nitride"
  std::optional<double> core_nm;            // for "soi" and "nitride"
  std::optional<double> bottom_oxide_um;    // for "soi" and "nitride"
  double wavelength_um = 0;
  std::string layer;                        // of the top view
  Window x_um{}, y_um{};
  std::optional<Window> z_um;               // absent: around `layer`
  std::optional<double> side_y_um;          // absent: 0
  double step_nm = 0;
  std::vector<RectSpec> rect;
  std::vector<CircleSpec> circle;
  std::vector<RingSpec> ring;

  // In order, the first failure returned: the windows x_um, y_um, z_um
  // (when given); side_y_um finite; the side view's cut (side_y_um, or 0)
  // inside y_um, ends included; step_nm; the cell counts of x_um, y_um and
  // z_um (when given). Task errors.
  Status validate() const;
  // The named stack with the task's shapes drawn (job::named_stack,
  // job::draw).
  Result<stack::Structure> structure() const;
};

}  // namespace quarnelite::job

namespace quarnelite::job::record {

template <>
struct Fields<StructureTask> {
  using T = StructureTask;
  static constexpr std::string_view name = "StructureTask";
  static constexpr auto list =
      std::tuple{field("kind", &T::kind),           field("stack", &T::stack),
                 field("core_nm", &T::core_nm),     field("bottom_oxide_um", &T::bottom_oxide_um),
                 field("wavelength_um", &T::wavelength_um), field("layer", &T::layer),
                 field("x_um", &T::x_um),           field("y_um", &T::y_um),
                 field("z_um", &T::z_um),           field("side_y_um", &T::side_y_um),
                 field("step_nm", &T::step_nm),     field("rect", &T::rect),
                 field("circle", &T::circle),       field("ring", &T::ring)};
};

}  // namespace quarnelite::job::record
