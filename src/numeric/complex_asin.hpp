#pragma once
// The library's principal complex arcsine, one definition for every place
// that corrects a propagation constant for the grid (2-D and 3-D port modes,
// mode sources), so that the last bits and the branch agree everywhere.
#include <complex>

namespace quarnelite::numeric {

// asin z = -i ln(i z + sqrt(1 - z^2)), with principal_sqrt, the principal
// logarithm ln w = (log(hypot(Re w, Im w)), atan2(Im w, Re w)) and plain
// complex arithmetic: 1 - z^2 is the complex difference (1, 0) - z^2, so a
// real z^2 gives +0i whatever the sign of Im z. On the cuts the value is
// that from below on (1, inf), asin 2 = (pi/2, -1.3169578969248166), and from
// above on (-inf, -1). Pure; never fails.
std::complex<double> principal_asin(std::complex<double> z) noexcept;

}  // namespace quarnelite::numeric
