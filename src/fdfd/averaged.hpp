#pragma once
// The permittivity the two-dimensional operator uses at one point: the
// caller's permittivity sub-sampled on an n x n square one cell wide centred
// on the point. On a face the samples are combined harmonically along the
// in-plane E component that lives there and arithmetically across it, so an
// interface along that component gets the arithmetic mean and one across it
// the harmonic mean.
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace quarnelite::fdfd {

// A real relative permittivity as a function of (x, y) in um; must not fail.
// The solver's builds call it from several threads at once.
using Permittivity2d = std::function<double(double, double)>;

enum class Averaging {
  Mean,             // cells: the plain mean of the n^2 samples
  HarmonicAlongX,   // faces normal to y, where E along x lives
  HarmonicAlongY,   // faces normal to x, where E along y lives
};

// Samples at point_a + ((k + 1/2)/n - 1/2) step_a, k = 0 .. n-1 on each axis
// (never reaching the neighbouring centres). Mean: one running sum, x
// offsets outer and y inner, times 1/n^2. Harmonic along y: for each x
// offset, h = 1 / ((1/n) sum_y 1/f), and the value is (sum_x h) / n; along x
// the same with the axes exchanged. A sample of 0 or a non-finite sample makes
// a harmonic value NaN (the complex reciprocal 1/(0 + 0i) is 0/0), as does a
// line whose reciprocals cancel; a mean just takes it in. The imaginary part
// is 0 for finite samples. Needs n >= 1; n^2 calls of f. Keeps no state.
std::complex<double> averaged(const Permittivity2d& f, std::array<double, 2> point, std::array<double, 2> steps,
                              std::size_t n, Averaging rule);

// The same with the offsets (k + 1/2)/n - 1/2 given, as sample_offsets(n)
// makes them: for callers that average many points with one n.
std::complex<double> averaged(const Permittivity2d& f, std::array<double, 2> point, std::array<double, 2> steps,
                              std::span<const double> offsets, Averaging rule);
std::vector<double> sample_offsets(std::size_t n);

}  // namespace quarnelite::fdfd
