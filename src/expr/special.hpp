#pragma once
// Special functions of the expression language.

namespace quarnelite::expr::special {

// The error function: a Maclaurin series below 3, a continued fraction
// (modified Lentz) from 3 to 6.5, and 1 above; odd (erf(-0) = -0); NaN gives
// NaN. Agrees with the true function to a few units in the last place.
double erf(double x);

}  // namespace quarnelite::expr::special
