#pragma once
// Seconds given as a double turned into a duration of whole nanoseconds.
#include <chrono>
#include <optional>

namespace quarnelite::run {

// `seconds` (0 or more and finite; a panic otherwise) rounded to the nearest
// nanosecond, halves to even, from its exact binary value rather than from
// the rounded product seconds·1e9 (2.5e-9 gives 3 ns, 1.5e-9 gives 1 ns: the
// doubles lie just above and below the halves). Below half a nanosecond
// gives 0. None when the count does not fit in 64 bits (from about 292
// years on), which callers take as no deadline. Pure.
std::optional<std::chrono::nanoseconds> whole_nanoseconds(double seconds);

}  // namespace quarnelite::run
