#include "fdfd/three/averaging.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "panic.hpp"

namespace quarnelite::fdfd::three {

std::complex<double> averaged(const Permittivity& permittivity, std::array<double, 3> point,
                              std::array<double, 3> steps, Axis component, std::size_t samples) {
  expect(samples >= 1, "permittivity averaging needs at least one sample per axis");
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t c = index(component), a1 = index(next(component)), a2 = index(after_next(component));
  const double n = static_cast<double>(samples);
  // Sample offsets along each axis, the same for every line; on the stack for
  // the usual counts (this runs 3N times in a simulation's set-up, in parallel).
  constexpr std::size_t inline_samples = 16;
  std::array<double, 3 * inline_samples> local;
  std::vector<double> heap(samples > inline_samples ? 3 * samples : 0);
  double* const buffer = samples > inline_samples ? heap.data() : local.data();
  double* const along = buffer;
  double* const across1 = buffer + samples;
  double* const across2 = buffer + 2 * samples;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = (static_cast<double>(i) + 0.5) / n - 0.5;
    along[i] = point[c] + t * steps[c];
    across1[i] = point[a1] + t * steps[a1];
    across2[i] = point[a2] + t * steps[a2];
  }
  double total = 0;
  std::array<double, 3> p{};
  for (std::size_t u = 0; u < samples; ++u) {
    p[a1] = across1[u];
    for (std::size_t v = 0; v < samples; ++v) {
      p[a2] = across2[v];
      double reciprocal_sum = 0;
      for (std::size_t i = 0; i < samples; ++i) {
        p[c] = along[i];
        const double eps = permittivity(p[0], p[1], p[2]);
        // 1/(eps + 0i) as a complex quotient is NaN for 0 and for infinities.
        if (eps == 0 || !std::isfinite(eps)) return {nan, nan};
        reciprocal_sum += 1 / eps;
      }
      if (reciprocal_sum == 0 || std::isnan(reciprocal_sum)) return {nan, nan};
      total += n / reciprocal_sum;
    }
  }
  return {total / (n * n), 0.0};
}

}  // namespace quarnelite::fdfd::three
