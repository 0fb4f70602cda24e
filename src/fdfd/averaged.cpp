/*
 * Turns a caller's permittivity function into the value the operator uses at one point by sampling
 * it on an n x n square of offsets around that point. sample_offsets builds the offsets once. The
 * count-taking averaged makes them and defers to the offset-taking one. That one lays out the
 * sample coordinates, then takes a plain mean or harmonic means along lines averaged across them.
 */
#include "fdfd/averaged.hpp"

#include <cmath>
#include <span>
#include <vector>

#include "numeric/complex.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd {

std::vector<double> sample_offsets(std::size_t n) {
  expect(n >= 1, "permittivity averaging needs at least one sample per axis");
  const double count = static_cast<double>(n);
  std::vector<double> t(n);
  // Example n = 2: offsets -0.25 and +0.25, so the samples sit a quarter step either side of the
  // point and stay inside the cell.
  for (std::size_t k = 0; k < n; ++k) t[k] = (static_cast<double>(k) + 0.5) / count - 0.5;
  return t;
}

std::complex<double> averaged(const Permittivity2d& f, std::array<double, 2> point, std::array<double, 2> steps,
                              std::size_t n, Averaging rule) {
  return averaged(f, point, steps, sample_offsets(n), rule);
}

std::complex<double> averaged(const Permittivity2d& f, std::array<double, 2> point, std::array<double, 2> steps,
                              std::span<const double> offsets, Averaging rule) {
  const std::size_t n = offsets.size();
  expect(n >= 1, "permittivity averaging needs at least one sample per axis");
  const double count = static_cast<double>(n);
  // Sample positions on the stack for the usual counts: this runs once per
  // cell or face.
  constexpr std::size_t inline_samples = 16;
  std::array<double, 2 * inline_samples> local;
  // Above 16 samples per axis, one heap block holds both coordinate rows. Otherwise the stack
  // array does, with xs in the first n slots and ys right after.
  std::vector<double> heap(n > inline_samples ? 2 * n : 0);
  const std::span<double> xs(n > inline_samples ? heap.data() : local.data(), n);
  const std::span<double> ys(xs.data() + n, n);
  for (std::size_t k = 0; k < n; ++k) {
    xs[k] = point[0] + offsets[k] * steps[0];
    ys[k] = point[1] + offsets[k] * steps[1];
  }
  if (rule == Averaging::Mean) {
    double sum = 0;
    for (double x : xs)
      for (double y : ys) sum += f(x, y);
    return {sum * (1 / (count * count)), 0.0};
  }
  const bool along_y = rule == Averaging::HarmonicAlongY;
  // Harmonic along y puts the x coordinates outer and the y coordinates inner, so each inner pass
  // runs along one line parallel to y.
  const std::span<const double> outer = along_y ? xs : ys;
  const std::span<const double> inner = along_y ? ys : xs;
  numeric::RunReciprocal of_sample, of_line;
  double sum = 0;
  for (double a : outer) {
    double reciprocals = 0;
    for (double b : inner) reciprocals += of_sample(along_y ? f(a, b) : f(b, a));
    sum += of_line((1 / count) * reciprocals);
  }
  return {sum / count, 0.0};
}

}  // namespace quarnelite::fdfd
