/*
 * Validates the 3-D grid and its boundaries and inverts the unknown numbering. Each check returns
 * an invalid status for the first rule it finds broken. An axis value outside the three
 * enumerators panics.
 */
#include "fdfd/three/grid.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "format/number.hpp"
#include "panic.hpp"
#include "units/units.hpp"

namespace quarnelite::fdfd::three {

std::string debug(Axis axis) {
  switch (axis) {
    case Axis::X: return "X";
    case Axis::Y: return "Y";
    case Axis::Z: return "Z";
  }
  panic("an axis outside X, Y, Z");
}

Status Grid3d::check() const {
  using format::shortest;
  if (nx == 0 || ny == 0 || nz == 0 || !units::positive_finite(dx) || !units::positive_finite(dy) ||
      !units::positive_finite(dz))
    return error::invalid("fdfd grid", fmt::format("needs cells and positive steps, got {} x {} x {} cells of "
                                                   "{} x {} x {} um",
                                                   nx, ny, nz, shortest(dx), shortest(dy), shortest(dz)));
  // The 3N unknowns are numbered in a size_t: nx*ny*nz must not wrap, nor 3N.
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  // Divides instead of multiplying so that no test can wrap itself: nx > max/ny means nx*ny would
  // overflow. The last test guards 3N, since unknowns reach 3*nx*ny*nz. ny and nz are non-zero
  // here because the first check already returned on any zero count.
  if (nx > most / ny || nx * ny > most / nz || nx * ny * nz > most / 3)
    return error::invalid("fdfd grid", fmt::format("{} x {} x {} cells are too many to hold", nx, ny, nz));
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(z0))
    return error::invalid("fdfd grid", "its corner must be finite");
  return {};
}

Grid3d::Unknown Grid3d::at(std::size_t u) const {
  const std::size_t n = cells();
  // u = c*N + cell, so u / N is the component and the remainder is the cell. With nx = 4, ny = 3,
  // nz = 2 (N = 24), u = 30 gives component Y and cell 6, that is i = 2, j = 1, k = 0.
  const std::size_t c = u / n, r = u % n;
  expect(c < 3, "an unknown beyond the three component blocks");
  return {static_cast<Axis>(c), r % nx, (r / nx) % ny, r / (nx * ny)};
}

std::string Grid3d::debug() const {
  using format::debug;
  return fmt::format("Grid3d {{ nx: {}, ny: {}, nz: {}, dx: {}, dy: {}, dz: {}, x0: {}, y0: {}, z0: {} }}", nx, ny,
                     nz, debug(dx), debug(dy), debug(dz), debug(x0), debug(y0), debug(z0));
}

Status Boundaries3d::check(const Grid3d& grid) const {
  using format::shortest;
  const auto nonnegative = [](double x) { return std::isfinite(x) && x >= 0; };
  // Written as a negated test so that a NaN reflection, order or kappa fails, since every
  // comparison with NaN is false.
  if (!(reflection > 0 && reflection < 1) || !nonnegative(order) || !nonnegative(kappa))
    return error::invalid("fdfd boundaries",
                          fmt::format("the PML needs a target reflection in (0, 1), an order >= 0 and a real stretch "
                                      "\n                     >= 0, got {}, {} and {}",
                                      shortest(reflection), shortest(order), shortest(kappa)));
  const std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  for (std::size_t a = 0; a < 3; ++a) {
    if (const auto* pml = std::get_if<AxisBoundary::Pml>(&axes[a].kind)) {
      // Written without the sum so that huge counts cannot wrap around.
      if (pml->lo >= n[a] || pml->hi >= n[a] - pml->lo)
        return error::invalid("fdfd boundaries",
                              fmt::format("PMLs of {} and {} cells leave nothing of {} cells", pml->lo, pml->hi, n[a]));
    } else if (!std::isfinite(std::get<AxisBoundary::Bloch>(axes[a].kind).k)) {
      return error::invalid("fdfd boundaries", "the Bloch wavenumber must be finite");
    }
  }
  return {};
}

}  // namespace quarnelite::fdfd::three
