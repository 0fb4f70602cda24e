/*
 * Turns already-read task values into the engine's grid, the boundary of each axis and the time
 * step, with no shared state. grid_of covers each window with a whole number of cells chosen by
 * count_of. cell_count and boundaries_of read that grid's counts, and time_step reads both the
 * grid and the boundaries, so the grid has to be built first and the boundaries second.
 */
#include "job/fdtd/grid.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "numeric/saturate.hpp"

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdtd::Boundary;

// Indexed by the axis number a (0, 1, 2), only to name the axis in refusals.
constexpr char letter[] = {'x', 'y', 'z'};

// max(1, round(span/step)), in double before the conversion so that NaN,
// negative and huge counts never reach an undefined cast.
std::size_t count_of(double span, double step) {
  // Example: a span of 2 um at a step of 0.03 um gives 66.67, which rounds to 67 cells.
  const double n = std::round(span / step);
  // Written as !(n >= 1) so that NaN (such as 0/0) falls to one cell along with zero and negative
  // counts; a span of 0.01 um at a step of 0.03 um rounds to 0 and also becomes 1.
  if (!(n >= 1)) return 1;
  return numeric::saturating_cast<std::size_t>(n);
}

}  // namespace

fdfd::three::Grid3d grid_of(Window x_um, Window y_um, double step_nm, bool three_d, Window layer_z, Window window_z) {
  const double s = step_nm / 1000;
  fdfd::three::Grid3d grid;
  // The cell size is span/n rather than s, so that n cells end exactly at w[1]. Example: window
  // [0, 2] at s = 0.03 gives n = 67 and d ≈ 0.02985.
  const auto along = [s](Window w, std::size_t& n, double& d, double& o) {
    const double span = w[1] - w[0];
    n = count_of(span, s);
    d = span / static_cast<double>(n);
    o = w[0];
  };
  along(x_um, grid.nx, grid.dx, grid.x0);
  along(y_um, grid.ny, grid.dy, grid.y0);
  if (three_d) {
    along(window_z, grid.nz, grid.dz, grid.z0);
  } else {
    grid.nz = 1;
    grid.dz = s;
    // Moving down by half a cell centres the single cell on the layer. Example: layer [0, 0.22]
    // with s = 0.02 gives z0 = 0.11 - 0.01 = 0.1.
    grid.z0 = (layer_z[0] + layer_z[1]) / 2 - s / 2;
  }
  return grid;
}

std::uint64_t cell_count(const fdfd::three::Grid3d& grid) {
  std::uint64_t xy = 0, xyz = 0;
  // The compiler builtin reports a wrap instead of hiding it; the second product is tried only
  // when the first one fit.
  if (__builtin_mul_overflow(std::uint64_t{grid.nx}, std::uint64_t{grid.ny}, &xy) ||
      __builtin_mul_overflow(xy, std::uint64_t{grid.nz}, &xyz)) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return xyz;
}

Result<std::pair<Boundaries, quarnelite::fdtd::Cpml>> boundaries_of(const std::optional<BoundarySpec>& written, bool three_d,
                                                                    std::uint64_t pml_cells,
                                                                    const fdfd::three::Grid3d& grid) {
  // A missing [task.boundaries] reads as a default spec with every side unset, so each axis falls
  // to "cpml" further down.
  const BoundarySpec sides = written.value_or(BoundarySpec{});
  if (!three_d && sides.z) return task_fail("boundaries.z is for a 3D job: a 2D job is periodic along z");
  const Triple k = sides.bloch.value_or(Triple{0, 0, 0});
  const std::optional<std::string>* side[] = {&sides.x, &sides.y, &sides.z};
  const std::size_t n[] = {grid.nx, grid.ny, grid.nz};
  // Starting every axis at Bloch 0 keeps a 2-D job's z periodic, because the loop below never
  // visits it.
  Boundaries result{Boundary{Boundary::Bloch{0}}, Boundary{Boundary::Bloch{0}}, Boundary{Boundary::Bloch{0}}};
  for (std::size_t a = 0; a < (three_d ? 3u : 2u); ++a) {
    if (!std::isfinite(k[a])) {
      return task_fail(fmt::format("the Bloch wavenumber along {} must be a number, got {}", letter[a], format::shortest(k[a])));
    }
    const std::string_view text = side[a]->has_value() ? std::string_view(**side[a]) : "cpml";
    if (text == "periodic") {
      result[a] = Boundary{Boundary::Bloch{k[a]}};
      continue;
    }
    if (text == "cpml") {
      // n >= 2 pml_cells + 4, which wraps round for a huge pml_cells.
      if (n[a] < 4 || pml_cells > (n[a] - 4) / 2) {
        return task_fail(fmt::format("CPMLs of {} cells at each end leave nothing of the {} cells along {}", pml_cells, n[a], letter[a]));
      }
      result[a] = Boundary{Boundary::Cpml{pml_cells, pml_cells}};
    } else if (text == "wall") {
      // A wall is a CPML of zero thickness at both ends.
      result[a] = Boundary{Boundary::Cpml{0, 0}};
    } else {
      return task_fail(fmt::format("unknown boundary \"{}\" along {}: cpml, wall or periodic", format::excerpt(text),
                                   letter[a]));
    }
    // Only the cpml and wall sides reach this test, because periodic sides continue before it.
    if (k[a] != 0) return task_fail(fmt::format("a Bloch wavenumber along {} needs periodic sides there", letter[a]));
  }
  if (!three_d) {
    if (!std::isfinite(k[2])) {
      return task_fail(fmt::format("the Bloch wavenumber along z must be a number, got {}", format::shortest(k[2])));
    }
    if (k[2] != 0) return task_fail("a 2D job has no Bloch wavenumber along z: it is uniform there");
  }
  // The same CPML parameters serve every job; sigma is left unset.
  return std::pair{result, quarnelite::fdtd::Cpml{.reflection = 1e-8, .sigma = std::nullopt, .order = 3.0, .kappa = 1.0, .alpha = 0.0}};
}

double time_step(const fdfd::three::Grid3d& grid, const Boundaries& boundaries, double courant) {
  const std::size_t n[] = {grid.nx, grid.ny, grid.nz};
  const double d[] = {grid.dx, grid.dy, grid.dz};
  double sum = 0;
  for (std::size_t a = 0; a < 3; ++a) {
    // Such an axis adds no term, so a 2-D job gets the 2-D limit. Example: dx = dy = 0.02 and
    // courant 0.5 give a sum of 5000 and dt ≈ 0.5/70.71 ≈ 0.00707.
    if (n[a] == 1 && std::holds_alternative<Boundary::Bloch>(boundaries[a].kind)) continue;
    sum += 1 / (d[a] * d[a]);
  }
  return courant / std::sqrt(sum);
}

}  // namespace quarnelite::job::fdtd
