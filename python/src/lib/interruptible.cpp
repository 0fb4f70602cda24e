#include "interruptible.hpp"

#include <cmath>

#include "format/number.hpp"
#include "run/duration.hpp"

namespace quarnelite::python {

std::optional<run::Stop> stop_after(std::optional<double> timeout_s) {
  if (!timeout_s) return run::Stop::make(std::nullopt);
  const double seconds = *timeout_s;
  if (!(seconds > 0) || !std::isfinite(seconds)) {
    const std::string message = "timeout_s must be positive and finite, or None, not " + format::shortest(seconds);
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return std::nullopt;
  }
  // Beyond 64-bit nanoseconds (none here) or beyond the clock (none from
  // Stop::make): no deadline, which no call could outlive anyway.
  return run::Stop::make(run::whole_nanoseconds(seconds));
}

}  // namespace quarnelite::python
