/*
 * Refuses the keys of a source or monitor entry that its type does not take, reporting the first
 * such key as a task error.
 */
#include "job/fdtd/task.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <utility>

namespace quarnelite::job::fdtd {

Status ItemSpec::only(std::string_view prefix, std::span<const std::string_view> allowed) const {
  // The order of this table decides which stray key is reported when several are given; `type` is
  // not in it, so `type` is never refused.
  const std::pair<std::string_view, bool> present[] = {
      {"name", name.has_value()},
      {"normal", normal.has_value()},
      {"at_um", at_um.has_value()},
      {"direction", direction.has_value()},
      {"x_um", x_um.has_value()},
      {"y_um", y_um.has_value()},
      {"z_um", z_um.has_value()},
      {"position_um", position_um.has_value()},
      {"component", component.has_value()},
      {"polarization", polarization.has_value()},
      {"center_um", center_um.has_value()},
      {"waist_um", waist_um.has_value()},
      {"focus_um", focus_um.has_value()},
      {"angle_deg", angle_deg.has_value()},
      {"wavelengths_um", wavelengths_um.has_value()},
  };
  for (const auto& [key, given] : present) {
    // For example, with allowed = {"name", "at_um"}, an entry that gives x_um fails with
    // "...doesn't take x_um (it takes name, at_um)".
    if (given && std::ranges::find(allowed, key) == allowed.end()) {
      return task_fail(fmt::format("{}: a {} doesn't take {} (it takes {})", prefix, type, key, fmt::join(allowed, ", ")));
    }
  }
  return {};
}

}  // namespace quarnelite::job::fdtd
