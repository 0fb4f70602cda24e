/*
 * Validates a grid and its boundaries before any assembly, stopping at the first failure.
 * countable keeps every size derived from nx and ny within a machine word. check_axis checks one
 * axis's PML widths or Bloch wavenumber. check runs the grid tests, then the shared PML
 * parameters, then the x and y axes in turn.
 */
#include "fdfd/grid2d.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "format/number.hpp"
#include "units/units.hpp"

namespace quarnelite::fdfd {
namespace {

// nx ny, (nx+1) ny, nx (ny+1) and 5 nx ny all fit in a machine word.
bool countable(std::size_t nx, std::size_t ny) {
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  // Ruling out the maximum keeps nx + 1 and ny + 1 from wrapping in the next test. The divisions
  // are safe because check refuses empty grids first.
  if (nx >= most || ny >= most) return false;
  if (nx + 1 > most / ny || ny + 1 > most / nx) return false;
  // nx ny <= max/5 bounds both the cell count and the five operator entries per cell.
  return nx * ny <= most / 5;
}

Status check_axis(const AxisBoundary& axis, std::size_t n) {
  if (const auto* pml = std::get_if<AxisBoundary::Pml>(&axis.kind)) {
    // Written without the sum so that huge counts can't wrap around.
    if (pml->lo >= n || pml->hi >= n - pml->lo)
      return error::invalid("fdfd boundaries",
                            fmt::format("PMLs of {} and {} cells leave nothing of {} cells", pml->lo, pml->hi, n));
  } else if (!std::isfinite(std::get<AxisBoundary::Bloch>(axis.kind).k)) {
    return error::invalid("fdfd boundaries", "the Bloch wavenumber must be finite");
  }
  return {};
}

}  // namespace

Status check(const Grid2d& grid, const Boundaries2d& boundaries) {
  using format::shortest;
  if (grid.nx == 0 || grid.ny == 0 || !units::positive_finite(grid.dx) || !units::positive_finite(grid.dy))
    return error::invalid("fdfd grid", fmt::format("needs cells and positive steps, got {} x {} cells of {} x {} um",
                                                   grid.nx, grid.ny, shortest(grid.dx), shortest(grid.dy)));
  if (!countable(grid.nx, grid.ny))
    return error::invalid("fdfd grid", fmt::format("{} x {} cells are too many to hold", grid.nx, grid.ny));
  if (!std::isfinite(grid.x0) || !std::isfinite(grid.y0)) return error::invalid("fdfd grid", "its corner must be finite");
  const double r = boundaries.reflection, order = boundaries.order;
  // The comparisons are negated so that a NaN reflection or order fails too.
  if (!(r > 0 && r < 1) || !std::isfinite(order) || !(order >= 0))
    return error::invalid("fdfd boundaries",
                          fmt::format("the PML needs a target reflection in (0, 1) and an order >= 0, got {} and {}",
                                      shortest(r), shortest(order)));
  if (auto s = check_axis(boundaries.x, grid.nx); !s) return s;
  return check_axis(boundaries.y, grid.ny);
}

}  // namespace quarnelite::fdfd
