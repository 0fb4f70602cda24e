#pragma once
// Saturating float-to-integer conversion: NaN gives 0, values beyond the
// target's range clamp to its ends, everything else truncates toward zero.
// A plain cast of an out-of-range double is undefined behaviour.
#include <cmath>
#include <concepts>
#include <limits>

namespace quarnelite::numeric {

template <std::integral I>
constexpr I saturating_cast(double x) noexcept {
  if (std::isnan(x)) return 0;
  // The bounds as doubles: the upper one may round up to 2^k, which is
  // already out of range, hence >= below.
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
  if (x <= lo) return std::numeric_limits<I>::min();
  if (x >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(x);
}

}  // namespace quarnelite::numeric
