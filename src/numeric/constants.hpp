#pragma once
// The mathematical and physical constants of the library, spelt once. Each
// is the double nearest its exact value (the products below are exact or
// round to it).
#include <numbers>

namespace quarnelite::numeric {

inline constexpr double pi = std::numbers::pi;
inline constexpr double half_pi = pi / 2;
inline constexpr double two_pi = 2 * pi;
// Radians in one degree, and degrees in one radian.
inline constexpr double degree = pi / 180;
inline constexpr double degrees_per_radian = 180 / pi;
// The speed of light in vacuum, m/s (exact by the SI definition).
inline constexpr double speed_of_light = 299792458.0;

static_assert(two_pi == 6.283185307179586 && half_pi == 1.5707963267948966);
static_assert(degree == 0.017453292519943295 && degrees_per_radian == 57.29577951308232);

}  // namespace quarnelite::numeric
