#pragma once
// The library's own complex square root and the index sign rule. Every place
// that turns a permittivity into an index uses these, so that signed zeros
// and the last bits agree everywhere (std::sqrt(std::complex) differs in both).
#include <complex>

namespace quarnelite::numeric {

// The principal square root of z, computed as follows:
// - Im z = 0 (either sign): for Re z with sign bit clear, (sqrt(Re z), Im z);
//   for Re z with sign bit set, (0, s) with s = sqrt(-Re z), negated when
//   Im z is -0;
// - Re z = 0 (either sign): t = sqrt(|Im z| / 2), giving (t, t) for Im z with
//   sign bit clear and (t, -t) otherwise;
// - otherwise the polar form sqrt(r) * (cos(theta/2), sin(theta/2)) with
//   r = hypot(Re z, Im z), theta = atan2(Im z, Re z).
// Pure; never fails (non-finite inputs give non-finite results).
std::complex<double> principal_sqrt(std::complex<double> z) noexcept;

// The refractive index n + i kappa of a permittivity eps: the principal root,
// with both parts negated when its imaginary part is negative. So kappa is
// never negative, and a gain medium (Im eps < 0) gets a negative real part.
// eps = -4 - 0i gives (-0, 2).
std::complex<double> index_sqrt(std::complex<double> eps) noexcept;

}  // namespace quarnelite::numeric
