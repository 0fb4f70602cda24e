#pragma once
// The nine numbered dispersion formulas of the public refractive-index
// database, so that models taken from it are stored as their formula number
// and coefficient list and evaluated without conversion.
#include <cstdint>
#include <span>

namespace quarnelite::material::refractiveindex {

// The relative permittivity eps = n^2 (real) of database formula `kind` at the
// vacuum wavelength `wavelength_um` (lambda, um). C1 is coefficients[0]; a
// coefficient past the end counts as 0 (also inside powers, where 0^0 = 1).
//   1: eps = 1 + C1 + sum_i C(2i) l^2 / (l^2 - C(2i+1)^2),  i = 1..8
//   2: eps = 1 + C1 + sum_i C(2i) l^2 / (l^2 - C(2i+1)),    i = 1..8
//   3: eps = C1 + sum_i C(2i) l^C(2i+1),                     i = 1..8
//   4: eps = C1 + C2 l^C3/(l^2 - C4^C5) + C6 l^C7/(l^2 - C8^C9)
//            + sum_{j=10,12,14,16} Cj l^C(j+1)
//   5: n = C1 + sum_i C(2i) l^C(2i+1), i = 1..8;             eps = n^2
//   6: n = 1 + C1 + sum_i C(2i)/(C(2i+1) - l^-2), i = 1..5;  eps = n^2
//   7: n = C1 + C2 L + C3 L^2 + C4 l^2 + C5 l^4 + C6 l^6, L = 1/(l^2 - 0.028)
//   8: X = C1 + C2 l^2/(l^2 - C3) + C4 l^2;                  eps = (1 + 2X)/(1 - X)
//   9: eps = C1 + C2/(l^2 - C3) + C4 (l - C5)/((l - C5)^2 + C6)
// In types 1 to 6 a term whose leading coefficient equals zero is skipped, so
// a zero term never gives 0/0 (a NaN coefficient is kept). The summation order
// is fixed: the terms in index order, then the constant (1 + C1, or C1).
// Any other `kind` gives NaN; poles give infinities or NaN. No checks, no
// allocation, at most one pow per kept term. Pure and thread-safe.
double formula(std::uint8_t kind, std::span<const double> coefficients, double wavelength_um) noexcept;

}  // namespace quarnelite::material::refractiveindex
