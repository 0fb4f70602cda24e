#pragma once
// The permittivity one electric component of the staggered grid sees: the
// structure's permittivity sampled on an n x n x n sub-grid of a box one cell
// wide centred on the component, averaged harmonically along the component
// (the field crosses those interfaces) and arithmetically across it (it runs
// along those).
#include <array>
#include <complex>
#include <cstddef>
#include <functional>

#include "fdfd/three/grid.hpp"

namespace quarnelite::fdfd::three {

// A real relative permittivity as a function of (x, y, z) in um. Callers that
// sample in parallel need it callable from several threads at once.
using Permittivity = std::function<double(double, double, double)>;

// With a1 = c+1, a2 = c+2 (mod 3) and samples at
//   point_a + ((i + 1/2)/n - 1/2)*step_a,  i = 0 .. n-1,
// each line along c (outer loop over a1, inner over a2) contributes
// n / sum_i 1/eps, and the result is the mean of the n^2 line values:
//   eps_c = (1/n^2) sum_lines n / (sum_i 1/eps_i).
// For the real permittivities here the complex quotients of the definition
// reduce to real ones: the imaginary part is zero, and a sample of zero, an
// infinite or NaN sample, or a line whose reciprocals cancel to zero gives
// NaN, as the complex quotient by zero does. Callers decide what to do with
// such values. Needs samples >= 1; costs samples^3 calls of `permittivity`.
// Keeps no state: thread-safe as far as `permittivity` is.
std::complex<double> averaged(const Permittivity& permittivity, std::array<double, 3> point,
                              std::array<double, 3> steps, Axis component, std::size_t samples);

}  // namespace quarnelite::fdfd::three
