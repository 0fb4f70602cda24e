#include "fdfd/averaged.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "panic.hpp"

namespace quarnelite::fdfd {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The complex reciprocal of a real value: 1/(v + 0i), NaN for 0 (0/0) and
// for non-finite values, where the complex quotient gives no number.
double reciprocal(double v) { return v == 0 || !std::isfinite(v) ? nan : 1 / v; }

}  // namespace

std::complex<double> averaged(const Permittivity2d& f, std::array<double, 2> point, std::array<double, 2> steps,
                              std::size_t n, Averaging rule) {
  expect(n >= 1, "permittivity averaging needs at least one sample per axis");
  const double count = static_cast<double>(n);
  std::vector<double> xs(n), ys(n);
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
  const std::vector<double>& outer = along_y ? xs : ys;
  const std::vector<double>& inner = along_y ? ys : xs;
  double sum = 0;
  for (double a : outer) {
    double reciprocals = 0;
    for (double b : inner) reciprocals += reciprocal(along_y ? f(a, b) : f(b, a));
    sum += reciprocal((1 / count) * reciprocals);
  }
  return {sum / count, 0.0};
}

}  // namespace quarnelite::fdfd
