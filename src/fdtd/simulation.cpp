// Setting a simulation up: the checks of its inputs in their order, the time
// step, the sampled permittivity, the conducting faces, the CPML and the
// stencils. Stepping is in step.cpp, the CPML's grading in cpml.cpp.
#include "fdtd/simulation.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "fdtd/bloch.hpp"
#include "format/number.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"
#include "units/units.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using format::shortest;

std::array<std::size_t, 3> counts(const Grid3d& g) { return {g.nx, g.ny, g.nz}; }
std::array<double, 3> steps_of(const Grid3d& g) { return {g.dx, g.dy, g.dz}; }

bool finite_nonnegative(double x) { return std::isfinite(x) && x >= 0; }

Status check_grid(const Grid3d& grid) {
  if (grid.nx == 0 || grid.ny == 0 || grid.nz == 0 || !units::positive_finite(grid.dx) ||
      !units::positive_finite(grid.dy) || !units::positive_finite(grid.dz))
    return std::unexpected(invalid(fmt::format("the grid needs cells and positive steps, got {}", grid.debug())));
  return {};
}

// Checked whether or not an axis has CPML cells.
Status check_cpml(const Cpml& cpml) {
  if (!(cpml.reflection > 0 && cpml.reflection < 1) || !finite_nonnegative(cpml.order) ||
      !(std::isfinite(cpml.kappa) && cpml.kappa >= 1) || !finite_nonnegative(cpml.alpha) ||
      (cpml.sigma && !finite_nonnegative(*cpml.sigma)))
    return std::unexpected(invalid(fmt::format(
        "the CPML needs R in (0, 1), an order >= 0, kappa >= 1, alpha >= 0 and sigma >= 0, got {}", cpml.debug())));
  return {};
}

// Axis by axis, each tested completely before the next.
Status check_boundaries(const Grid3d& grid, const std::array<Boundary, 3>& axes) {
  const auto n = counts(grid);
  for (std::size_t a = 0; a < 3; ++a) {
    if (const auto* bloch = std::get_if<Boundary::Bloch>(&axes[a].kind)) {
      if (!std::isfinite(bloch->k))
        return std::unexpected(invalid(fmt::format("the Bloch wavenumber must be finite, got {}", shortest(bloch->k))));
    } else {
      const auto& layers = std::get<Boundary::Cpml>(axes[a].kind);
      // low + high >= n, written so that huge counts cannot wrap around.
      if (layers.low >= n[a] || layers.high >= n[a] - layers.low)
        return std::unexpected(invalid(fmt::format("CPMLs of {} and {} cells leave nothing of {} cells", layers.low,
                                                   layers.high, n[a])));
    }
  }
  return {};
}

// dt = courant / sqrt(curl bound), after the Courant number's own check.
Result<double> time_step(const Grid3d& grid, const std::array<Boundary, 3>& axes, double courant) {
  if (!(courant > 0 && courant <= 1))
    return std::unexpected(invalid(fmt::format("the Courant number must be in (0, 1], got {}", shortest(courant))));
  const double bound = bloch::curl_bound(grid, axes);
  if (bound == 0) return std::unexpected(invalid("the field varies along no axis"));
  return courant / std::sqrt(bound);
}

// N = nx*ny*nz, or an error when the per-cell arrays could not be addressed.
Result<std::size_t> cell_count(const Grid3d& g) {
  constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / 256;
  const auto too_large = [&] {
    return std::unexpected(invalid(fmt::format("a grid of {} x {} x {} cells is too large to hold", g.nx, g.ny, g.nz)));
  };
  if (g.nx > limit || g.ny > limit || g.nz > limit) return too_large();
  const std::size_t xy = g.nx * g.ny;
  if (g.ny != 0 && xy / g.ny != g.nx) return too_large();
  const std::size_t n = xy * g.nz;
  if (g.nz != 0 && n / g.nz != xy) return too_large();
  if (n > limit) return too_large();
  return n;
}

// dt/eps of every component at its Yee positions, eps averaged over 8
// samples per axis; scanned component by component in cell order, so that
// the first value that is not positive and finite is the one refused.
// None when `stop` ended the sampling.
Result<std::optional<Components>> sampled_coefficients(const Grid3d& grid,
                                                       const fdfd::three::PermittivityRows& permittivity, double dt,
                                                       const std::function<bool()>& stop) {
  auto sampled = fdfd::three::averaged_components_until(permittivity, grid, stop);
  if (!sampled) return std::nullopt;
  auto& eps = *sampled;
  for (const auto& component : eps)
    for (double value : component)
      if (!(std::isfinite(value) && value > 0))
        return std::unexpected(
            invalid(fmt::format("the permittivity must be finite and positive, got {}", shortest(value))));
  for (auto& component : eps)
    for (double& value : component) value = dt / value;
  return std::move(eps);
}

// On every CPML axis the two E components tangential to its low face are
// pinned to 0 there (the high face needs nothing: the E node past the grid
// does not exist and reads as 0). Sets the factored multiplier and zeroes
// the coefficient where the multiplier is 0.
void pin_conducting_faces(const Grid3d& grid, const std::array<Boundary, 3>& axes, kernel::Multiplier& multiplier,
                          Components& e_coefficient) {
  const auto n = counts(grid);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t a = 0; a < 3; ++a) {
      multiplier.axis[c][a].assign(n[a], 1.0);
      if (a != c && std::holds_alternative<Boundary::Cpml>(axes[a].kind)) multiplier.axis[c][a][0] = 0.0;
    }
  for (std::size_t c = 0; c < 3; ++c) {
    auto& k = e_coefficient[c];
    pool::for_chunks(grid.nz, 1, [&](std::size_t k0, std::size_t k1) {
      for (std::size_t kz = k0; kz < k1; ++kz)
        for (std::size_t j = 0; j < grid.ny; ++j)
          for (std::size_t i = 0; i < grid.nx; ++i)
            if (multiplier.at(c, i, j, kz) == 0) k[i + grid.nx * (j + grid.ny * kz)] = 0;
    });
  }
}

}  // namespace

// Here, where the twin's type is complete.
Simulation::Simulation(const Simulation&) = default;
Simulation::Simulation(Simulation&&) noexcept = default;
Simulation& Simulation::operator=(const Simulation&) = default;
Simulation& Simulation::operator=(Simulation&&) noexcept = default;
Simulation::~Simulation() = default;

error::Error invalid(std::string reason) { return error::Error::invalid("fdtd", std::move(reason)); }

std::string Cpml::debug() const {
  return fmt::format("Cpml {{ reflection: {}, sigma: {}, order: {}, kappa: {}, alpha: {} }}", format::debug(reflection),
                     sigma ? "Some(" + format::debug(*sigma) + ")" : std::string("None"), format::debug(order),
                     format::debug(kappa), format::debug(alpha));
}

Result<Simulation> Simulation::new_parallel(const Grid3d& grid, const fdfd::three::PermittivityRows& permittivity,
                                            const Boundaries& boundaries, double courant) {
  return pool::unstopped(new_parallel_until(grid, permittivity, boundaries, courant, pool::never_stop()));
}

Result<std::optional<Simulation>> Simulation::new_parallel_until(const Grid3d& grid,
                                                                 const fdfd::three::PermittivityRows& permittivity,
                                                                 const Boundaries& boundaries, double courant,
                                                                 const std::function<bool()>& stop) {
  if (auto ok = check_grid(grid); !ok) return std::unexpected(ok.error());
  if (auto ok = check_cpml(boundaries.cpml); !ok) return std::unexpected(ok.error());
  if (auto ok = check_boundaries(grid, boundaries.axes); !ok) return std::unexpected(ok.error());
  const auto dt = time_step(grid, boundaries.axes, courant);
  if (!dt) return std::unexpected(dt.error());
  const auto N = cell_count(grid);
  if (!N) return std::unexpected(N.error());

  Simulation s;
  s.grid = grid;
  s.boundaries = boundaries.axes;
  s.cpml = boundaries.cpml;
  s.dt = *dt;
  auto coefficients = sampled_coefficients(grid, permittivity, s.dt, stop);
  if (!coefficients) return std::unexpected(coefficients.error());
  if (!*coefficients) return std::nullopt;
  s.e_coefficient = std::move(**coefficients);
  pin_conducting_faces(grid, boundaries.axes, s.multiplier, s.e_coefficient);
  const auto n = counts(grid);
  for (std::size_t c = 0; c < 3; ++c) {
    s.e[c].assign(*N, 0.0);
    s.h[c].assign(*N, 0.0);
  }
  for (std::size_t a = 0; a < 3; ++a)
    s.varies[a] = !(n[a] == 1 && std::holds_alternative<Boundary::Bloch>(boundaries.axes[a].kind));
  s.build_cpml();
  s.build_stencils();
  if (auto twin = bloch::Bloch::make(s)) s.twin = Boxed<bloch::Bloch>(std::move(*twin));
  return std::optional<Simulation>(std::move(s));
}

kernel::Links Simulation::offsets(bool forward) const {
  const auto n = counts(grid);
  const std::ptrdiff_t stride[3] = {1, static_cast<std::ptrdiff_t>(grid.nx),
                                    static_cast<std::ptrdiff_t>(grid.nx * grid.ny)};
  kernel::Links links;
  for (std::size_t a = 0; a < 3; ++a) {
    const bool periodic = std::holds_alternative<Boundary::Bloch>(boundaries[a].kind);
    const auto count = static_cast<std::ptrdiff_t>(n[a]);
    links[a].resize(n[a]);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      if (forward && i + 1 < count)
        links[a][i] = stride[a];
      else if (!forward && i > 0)
        links[a][i] = -stride[a];
      else if (periodic)
        links[a][i] = (forward ? 1 - count : count - 1) * stride[a];
    }
  }
  return links;
}

void Simulation::build_stencils() {
  const auto d = steps_of(grid);
  std::array<std::vector<double>, 3> e_factors, h_factors;
  for (std::size_t a = 0; a < 3; ++a) {
    e_factors[a] = inv_kappa[a];
    h_factors[a] = inv_kappa_half[a];
    for (double& f : e_factors[a]) f /= d[a];
    for (double& f : h_factors[a]) f /= d[a];
  }
  e_stencil = kernel::Stencil(grid.nx, false, offsets(false), e_factors);
  h_stencil = kernel::Stencil(grid.nx, true, offsets(true), h_factors);
}

}  // namespace quarnelite::fdtd
