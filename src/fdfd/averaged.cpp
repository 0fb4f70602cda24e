#include "fdfd/averaged.hpp"

#include <cmath>
#include <span>
#include <vector>

#include "numeric/complex.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd {

std::complex<double> averaged(const Permittivity2d& f, std::array<double, 2> point, std::array<double, 2> steps,
                              std::size_t n, Averaging rule) {
  expect(n >= 1, "permittivity averaging needs at least one sample per axis");
  const double count = static_cast<double>(n);
  // Offsets on the stack for the usual counts: this runs once per cell or face.
  constexpr std::size_t inline_samples = 16;
  std::array<double, 2 * inline_samples> local;
  std::vector<double> heap(n > inline_samples ? 2 * n : 0);
  const std::span<double> xs(n > inline_samples ? heap.data() : local.data(), n);
  const std::span<double> ys(xs.data() + n, n);
  for (std::size_t k = 0; k < n; ++k) {
    const double t = (static_cast<double>(k) + 0.5) / count - 0.5;
    xs[k] = point[0] + t * steps[0];
    ys[k] = point[1] + t * steps[1];
  }
  if (rule == Averaging::Mean) {
    double sum = 0;
    for (double x : xs)
      for (double y : ys) sum += f(x, y);
    return {sum * (1 / (count * count)), 0.0};
  }
  const bool along_y = rule == Averaging::HarmonicAlongY;
  const std::span<const double> outer = along_y ? xs : ys;
  const std::span<const double> inner = along_y ? ys : xs;
  double sum = 0;
  for (double a : outer) {
    double reciprocals = 0;
    for (double b : inner) reciprocals += numeric::reciprocal(along_y ? f(a, b) : f(b, a));
    sum += numeric::reciprocal((1 / count) * reciprocals);
  }
  return {sum / count, 0.0};
}

}  // namespace quarnelite::fdfd
