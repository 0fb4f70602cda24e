#pragma once
// When an fdtd job's time loop ends. Times are um of c t.
#include <optional>
#include <variant>

#include "error/error.hpp"
#include "job/fdtd/task.hpp"

namespace quarnelite::job::fdtd {

struct StopRule {
  // Until |field|^2 at the probes has fallen to `fraction` of its peak, or
  // at the latest at limit_um.
  struct Decay {
    double fraction = 1e-8;
    double limit_um = 2000.0;
    bool operator==(const Decay&) const = default;
  };
  // For exactly time_um.
  struct Time {
    double time_um = 0;
    bool operator==(const Time&) const = default;
  };
  std::variant<Decay, Time> kind;
  bool operator==(const StopRule&) const = default;
};

// The rule of [task.stop]: absent, Decay {1e-8, 2000}; `until` absent means
// "decay". Task errors for keys of the other rule, a missing or
// non-positive time_um, a fraction outside (0, 1), a limit_um not positive
// and finite, an unknown `until`.
Result<StopRule> stop_of(const std::optional<StopSpec>& written);

}  // namespace quarnelite::job::fdtd
