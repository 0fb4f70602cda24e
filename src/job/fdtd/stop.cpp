/*
 * Turns the optional [task.stop] record into a StopRule. An absent table gives the default decay
 * rule, and the `until` text picks the Decay or the Time branch. Keys that belong to the other
 * branch are refused, and each number is range-checked before the rule is built. Checks run in a
 * fixed order, so only the first failure comes back, as a task error quoting the value.
 */
#include "job/fdtd/stop.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "format/number.hpp"
#include "format/quote.hpp"

namespace quarnelite::job::fdtd {
namespace {

Status positive(std::string_view name, double value) {
  // The negated form refuses NaN as well as zero and negatives, and isfinite also refuses
  // +infinity; for example 0, -1, NaN and inf all fail.
  if (!(value > 0) || !std::isfinite(value)) {
    return task_fail(fmt::format("{} must be positive, got {}", name, format::shortest(value)));
  }
  return {};
}

}  // namespace

Result<StopRule> stop_of(const std::optional<StopSpec>& written) {
  if (!written) return StopRule{StopRule::Decay{}};
  const std::string_view until = written->until ? std::string_view(*written->until) : "decay";
  if (until == "time") {
    if (written->fraction || written->limit_um) {
      return task_fail("fraction and limit_um are for until = \"decay\"; a run for a time takes time_um");
    }
    if (!written->time_um) return task_fail("until = \"time\" needs time_um");
    if (auto ok = positive("time_um", *written->time_um); !ok) return std::unexpected(ok.error());
    return StopRule{StopRule::Time{*written->time_um}};
  }
  if (until == "decay") {
    if (written->time_um) {
      return task_fail("time_um is for until = \"time\"; a run until the fields decay takes fraction and limit_um");
    }
    // Absent keys fall back to the same numbers as StopRule::Decay's defaults, so until = "decay"
    // with nothing else equals the rule for an absent table.
    const StopRule::Decay decay{written->fraction.value_or(1e-8), written->limit_um.value_or(2000.0)};
    // Both ends are open, so 0 and 1 are refused; writing the test negated also refuses NaN.
    if (!(decay.fraction > 0 && decay.fraction < 1)) {
      return task_fail("fraction must be between 0 and 1, got " + format::shortest(decay.fraction));
    }
    if (auto ok = positive("limit_um", decay.limit_um); !ok) return std::unexpected(ok.error());
    return StopRule{decay};
  }
  return task_fail(fmt::format("unknown until \"{}\": decay or time", format::excerpt(until)));
}

}  // namespace quarnelite::job::fdtd
