// Prints the refractive index and group index of the three built-in
// materials across their validity ranges.
#include <cmath>
#include <cstdio>

#include "material/material.hpp"

using namespace quarnelite;

int main() {
  const material::Material materials[] = {material::silica(), material::silicon_nitride(), material::silicon()};
  for (const auto& m : materials) {
    std::printf("%s: %g to %g um  (%s)\n", m.name().c_str(), m.shortest_um(), m.longest_um(),
                m.model().kind_name());
    std::printf("  %10s  %10s  %10s\n", "lambda/um", "n", "n_g");
    // Geometric steps, so that the short-wavelength dispersion shows.
    const int steps = 8;
    const double ratio = std::pow(m.longest_um() / m.shortest_um(), 1.0 / steps);
    for (int i = 0; i <= steps; ++i) {
      const double lambda = i == steps ? m.longest_um() : m.shortest_um() * std::pow(ratio, i);
      const auto eps = m.permittivity(lambda);  // the range check
      if (!eps) {
        std::printf("  %s\n", eps.error().message().c_str());
        continue;
      }
      // Group index n_g = n - lambda dn/dlambda.
      const auto [n, slope] = m.model().index_and_slope(lambda);
      std::printf("  %10.4f  %10.6f  %10.6f\n", lambda, n.real(), n.real() - lambda * slope.real());
    }
    const double at = 1.55;
    std::printf("  at %.2f um: n = %.6f\n\n", at, m.model().index(at).real());
  }
}
