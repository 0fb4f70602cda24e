/*
 * Holds the direction label, the test that a mode matches a grid and wavenumber, and a mode's
 * weighted projection of one field column.
 */
#include "fdfd/ports.hpp"

#include <algorithm>

namespace quarnelite::fdfd::ports {

std::string debug(Direction direction) { return direction == Direction::Forward ? "Forward" : "Backward"; }

bool fits(const PortMode& mode, const Grid2d& grid, double k0) {
  return mode.profile.size() == grid.ny && mode.column < grid.nx && mode.column + 1 < grid.nx && mode.k0 == k0 &&
         mode.dx == grid.dx;
}

Complex PortMode::share(std::span<const Complex> values) const {
  // Uses the shortest of the three lengths, so none is read past its end.
  const std::size_t m = std::min({weights.size(), profile.size(), values.size()});
  Complex sum = 0.0;
  for (std::size_t j = 0; j < m; ++j) sum += (weights[j] * profile[j]) * values[j];
  return sum;
}

}  // namespace quarnelite::fdfd::ports
