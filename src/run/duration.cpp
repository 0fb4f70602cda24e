#include "run/duration.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/saturate.hpp"
#include "panic.hpp"

namespace quarnelite::run {

std::optional<std::chrono::nanoseconds> whole_nanoseconds(double seconds) {
  expect(seconds >= 0 && std::isfinite(seconds), "whole_nanoseconds: seconds must be finite and 0 or more");
  using Wide = unsigned __int128;
  constexpr std::int64_t per_second = 1'000'000'000;
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  // Saturates from 2^63 s on, which the check below then refuses.
  const std::int64_t whole = numeric::saturating_cast<std::int64_t>(seconds);
  if (whole > most / per_second) return std::nullopt;

  // x - floor(x) is exact for a double; the fraction is m·2^-shift with m an
  // integer below 2^53, so m·1e9 fits in 83 bits and the rounding is exact.
  const double fraction = seconds - static_cast<double>(whole);
  Wide nanoseconds = static_cast<Wide>(whole) * per_second;
  if (fraction > 0) {
    int exponent = 0;
    const double mantissa = std::frexp(fraction, &exponent);  // in [0.5, 1); exponent <= 0
    const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int shift = 53 - exponent;  // 53 or more
    // From 2^128 on the value is below 2^-45 ns: it rounds to 0.
    if (shift < 128) {
      const Wide product = static_cast<Wide>(m) * per_second;
      const Wide one = 1;
      Wide part = product >> shift;
      const Wide rest = product & ((one << shift) - 1);
      const Wide half = one << (shift - 1);
      if (rest > half || (rest == half && (part & 1) != 0)) ++part;
      nanoseconds += part;
    }
  }
  if (nanoseconds > static_cast<Wide>(most)) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanoseconds));
}

}  // namespace quarnelite::run
