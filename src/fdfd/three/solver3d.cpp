/*
 * Rejects a grid or boundaries that fail their checks, builds the lattice at k0 = 2 pi /
 * wavelength, then stores one averaged permittivity per E unknown. Each value is sampled around
 * the point where that component sits on the staggered grid.
 */
#include "fdfd/three/solver3d.hpp"

#include <array>

#include "numeric/constants.hpp"

namespace quarnelite::fdfd::three {

Result<Solver3d> Solver3d::setup(const Grid3d& grid, const Permittivity& permittivity,
                                 const Boundaries3d& boundaries, double wavelength) {
  if (auto ok = grid.check(); !ok) return std::unexpected(ok.error());
  if (auto ok = boundaries.check(grid); !ok) return std::unexpected(ok.error());
  Solver3d solver{Lattice::make(grid, boundaries, numeric::two_pi / wavelength), {}};
  const std::size_t n = 3 * grid.cells();
  const std::array<double, 3> steps{grid.dx, grid.dy, grid.dz};
  solver.eps.resize(n);
  for (std::size_t u = 0; u < n; ++u) {
    const auto at = grid.at(u);
    std::array<double, 3> point{grid.x0 + static_cast<double>(at.i) * grid.dx,
                                grid.y0 + static_cast<double>(at.j) * grid.dy,
                                grid.z0 + static_cast<double>(at.k) * grid.dz};
    // An E component sits half a step along its own axis: a Y unknown at cell (i, j, k) is sampled
    // at (x0 + i dx, y0 + (j + 0.5) dy, z0 + k dz).
    point[index(at.axis)] += 0.5 * steps[index(at.axis)];
    solver.eps[u] = averaged(permittivity, point, steps, at.axis, 8);
  }
  return solver;
}

}  // namespace quarnelite::fdfd::three
