#include "fdtd/simulation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "format/number.hpp"
#include "pool/pool.hpp"
#include "units/units.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using format::shortest;

std::array<std::size_t, 3> counts(const Grid3d& g) { return {g.nx, g.ny, g.nz}; }
std::array<double, 3> steps_of(const Grid3d& g) { return {g.dx, g.dy, g.dz}; }

bool finite_nonnegative(double x) { return std::isfinite(x) && x >= 0; }

// kappa and sigma of the CPML at position p (in cells from the low wall) of
// an axis of n cells with layers of `low` and `high` cells; (1, 0) outside.
struct Grading {
  double kappa, sigma;
};
Grading grading(const Cpml& cpml, double p, std::size_t n, std::size_t low, std::size_t high, double step) {
  double depth, layer;
  if (low > 0 && p < static_cast<double>(low)) {
    depth = static_cast<double>(low) - p;
    layer = static_cast<double>(low);
  } else if (high > 0 && p > static_cast<double>(n - high)) {
    depth = p - static_cast<double>(n - high);
    layer = static_cast<double>(high);
  } else {
    return {1, 0};
  }
  const double x = std::clamp(depth / layer, 0.0, 1.0);
  const double m = cpml.order;
  const double sigma_max =
      cpml.sigma ? *cpml.sigma : -std::log(cpml.reflection) * (m + 1) / (2 * step * layer);
  const double xm = std::pow(x, m);
  return {1 + (cpml.kappa - 1) * xm, sigma_max * xm};
}

// Recursive-convolution coefficients b and a at one node.
std::pair<double, double> coefficients(const Grading& g, double alpha, double dt) {
  const double b = std::exp(-(g.sigma / g.kappa + alpha) * dt);
  const double denominator = g.kappa * g.kappa * alpha + g.kappa * g.sigma;
  const double a = g.sigma > 0 && denominator > 0 ? g.sigma * (b - 1) / denominator : 0.0;
  return {b, a};
}

// N = nx*ny*nz, or none when the per-cell arrays could not be addressed.
std::optional<std::size_t> cell_count(const Grid3d& g) {
  constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / 256;
  if (g.nx > limit || g.ny > limit || g.nz > limit) return std::nullopt;
  const std::size_t xy = g.nx * g.ny;
  if (g.ny != 0 && xy / g.ny != g.nx) return std::nullopt;
  const std::size_t n = xy * g.nz;
  if (g.nz != 0 && n / g.nz != xy) return std::nullopt;
  if (n > limit) return std::nullopt;
  return n;
}

}  // namespace

error::Error invalid(std::string reason) { return error::Error::invalid("fdtd", std::move(reason)); }

std::string Cpml::debug() const {
  return fmt::format("Cpml {{ reflection: {}, sigma: {}, order: {}, kappa: {}, alpha: {} }}", format::debug(reflection),
                     sigma ? "Some(" + format::debug(*sigma) + ")" : std::string("None"), format::debug(order),
                     format::debug(kappa), format::debug(alpha));
}

double bloch::curl_bound(const Grid3d& grid, const std::array<Boundary, 3>& boundaries) {
  const auto n = counts(grid);
  const auto d = steps_of(grid);
  double bound = 0;
  for (std::size_t a = 0; a < 3; ++a) {
    const auto* bloch = std::get_if<Boundary::Bloch>(&boundaries[a].kind);
    if (n[a] == 1 && bloch) {
      const double s = std::sin(bloch->k * d[a] / 2);
      bound += s * s / (d[a] * d[a]);
    } else {
      bound += 1 / (d[a] * d[a]);
    }
  }
  return bound;
}

Result<Simulation> Simulation::new_parallel(const Grid3d& grid, const fdfd::three::Permittivity& permittivity,
                                            const Boundaries& boundaries, double courant) {
  if (grid.nx == 0 || grid.ny == 0 || grid.nz == 0 || !units::positive_finite(grid.dx) ||
      !units::positive_finite(grid.dy) || !units::positive_finite(grid.dz))
    return std::unexpected(invalid(fmt::format("the grid needs cells and positive steps, got {}", grid.debug())));
  const Cpml& cpml = boundaries.cpml;
  if (!(cpml.reflection > 0 && cpml.reflection < 1) || !finite_nonnegative(cpml.order) ||
      !(std::isfinite(cpml.kappa) && cpml.kappa >= 1) || !finite_nonnegative(cpml.alpha) ||
      (cpml.sigma && !finite_nonnegative(*cpml.sigma)))
    return std::unexpected(invalid(fmt::format(
        "the CPML needs R in (0, 1), an order >= 0, kappa >= 1, alpha >= 0 and sigma >= 0, got {}", cpml.debug())));
  const auto n = counts(grid);
  for (std::size_t a = 0; a < 3; ++a) {
    if (const auto* bloch = std::get_if<Boundary::Bloch>(&boundaries.axes[a].kind)) {
      if (!std::isfinite(bloch->k))
        return std::unexpected(invalid(fmt::format("the Bloch wavenumber must be finite, got {}", shortest(bloch->k))));
    } else {
      const auto& layers = std::get<Boundary::Cpml>(boundaries.axes[a].kind);
      // low + high >= n, written so that huge counts cannot wrap around.
      if (layers.low >= n[a] || layers.high >= n[a] - layers.low)
        return std::unexpected(invalid(fmt::format("CPMLs of {} and {} cells leave nothing of {} cells", layers.low,
                                                   layers.high, n[a])));
    }
  }
  if (!(courant > 0 && courant <= 1))
    return std::unexpected(invalid(fmt::format("the Courant number must be in (0, 1], got {}", shortest(courant))));
  const double bound = bloch::curl_bound(grid, boundaries.axes);
  if (bound == 0) return std::unexpected(invalid("the field varies along no axis"));
  // Bloch wavenumbers other than 0 need the imaginary-part twin simulation,
  // which this engine does not have yet; running such a problem as plainly
  // periodic would be silently wrong.
  for (const auto& b : boundaries.axes)
    if (const auto* bloch = std::get_if<Boundary::Bloch>(&b.kind); bloch && bloch->k != 0)
      return std::unexpected(invalid(fmt::format(
          "a Bloch wavenumber other than 0 needs complex fields, which this engine doesn't run yet, got {}",
          shortest(bloch->k))));
  const auto cells = cell_count(grid);
  if (!cells)
    return std::unexpected(invalid(fmt::format("a grid of {} x {} x {} cells is too large to hold", n[0], n[1], n[2])));
  const std::size_t N = *cells;

  Simulation s;
  s.grid = grid;
  s.boundaries = boundaries.axes;
  s.cpml = cpml;
  s.dt = courant / std::sqrt(bound);

  // Permittivity of each E component at its Yee position, one component at a
  // time so that a failure in Ex is reported before Ey is sampled.
  const std::array<double, 3> d = steps_of(grid);
  const std::array<double, 3> corner{grid.x0, grid.y0, grid.z0};
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<double> eps(N);
    pool::for_chunks(N, 64, [&](std::size_t begin, std::size_t end) {
      for (std::size_t cell = begin; cell < end; ++cell) {
        const std::size_t index[3] = {cell % grid.nx, (cell / grid.nx) % grid.ny, cell / (grid.nx * grid.ny)};
        std::array<double, 3> p;
        for (std::size_t a = 0; a < 3; ++a) p[a] = corner[a] + static_cast<double>(index[a]) * d[a];
        p[c] += 0.5 * d[c];
        eps[cell] = fdfd::three::averaged(permittivity, p, d, static_cast<fdfd::three::Axis>(c), 8).real();
      }
    });
    for (double value : eps)
      if (!(std::isfinite(value) && value > 0))
        return std::unexpected(
            invalid(fmt::format("the permittivity must be finite and positive, got {}", shortest(value))));
    for (double& value : eps) value = s.dt / value;
    s.e_coefficient[c] = std::move(eps);
  }

  // Conducting faces: on every CPML axis the two E components tangential to
  // its low face are pinned to 0 there (the high face needs nothing: the E
  // node past the grid does not exist and reads as 0).
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t a = 0; a < 3; ++a) {
      s.multiplier.axis[c][a].assign(n[a], 1.0);
      if (a != c && std::holds_alternative<Boundary::Cpml>(boundaries.axes[a].kind)) s.multiplier.axis[c][a][0] = 0.0;
    }
  for (std::size_t c = 0; c < 3; ++c) {
    auto& m = s.e_multiplier[c];
    auto& k = s.e_coefficient[c];
    m.resize(N);
    const auto& f = s.multiplier.axis[c];
    pool::for_chunks(grid.nz, 1, [&](std::size_t k0, std::size_t k1) {
      for (std::size_t kz = k0; kz < k1; ++kz)
        for (std::size_t j = 0; j < grid.ny; ++j)
          for (std::size_t i = 0; i < grid.nx; ++i) {
            const std::size_t cell = i + grid.nx * (j + grid.ny * kz);
            m[cell] = f[0][i] * f[1][j] * f[2][kz];
            if (m[cell] == 0) k[cell] = 0;
          }
    });
  }
  for (std::size_t c = 0; c < 3; ++c) {
    s.e[c].assign(N, 0.0);
    s.h[c].assign(N, 0.0);
  }
  for (std::size_t a = 0; a < 3; ++a)
    s.varies[a] = !(n[a] == 1 && std::holds_alternative<Boundary::Bloch>(boundaries.axes[a].kind));
  s.build_cpml();
  s.build_stencils();
  return s;
}

void Simulation::build_cpml() {
  const auto n = counts(grid);
  const auto d = steps_of(grid);
  slabs.clear();
  for (std::size_t a = 0; a < 3; ++a) {
    inv_kappa[a].assign(n[a], 1.0);
    inv_kappa_half[a].assign(n[a], 1.0);
    const auto* layers = std::get_if<Boundary::Cpml>(&boundaries[a].kind);
    if (!layers) continue;
    for (std::size_t i = 0; i < n[a]; ++i) {
      const double p = static_cast<double>(i);
      inv_kappa[a][i] = 1 / grading(cpml, p, n[a], layers->low, layers->high, d[a]).kappa;
      inv_kappa_half[a][i] = 1 / grading(cpml, p + 0.5, n[a], layers->low, layers->high, d[a]).kappa;
    }
    const std::pair<std::size_t, std::size_t> spans[2] = {{0, layers->low}, {n[a] - layers->high, layers->high}};
    for (const auto& [start, count] : spans) {
      if (count == 0) continue;
      for (Field field : {Field::E, Field::H}) {
        const double shift = field == Field::E ? 0.0 : 0.5;
        std::vector<double> b(count), coefficient(count);
        for (std::size_t q = 0; q < count; ++q) {
          const Grading g = grading(cpml, static_cast<double>(start + q) + shift, n[a], layers->low, layers->high, d[a]);
          std::tie(b[q], coefficient[q]) = coefficients(g, cpml.alpha, dt);
        }
        for (std::size_t t = 1; t <= 2; ++t) {
          kernel::Slab slab;
          slab.b = b;
          slab.a = coefficient;
          slab.start = start;
          slab.count = count;
          slab.field = field;
          slab.component = static_cast<std::uint8_t>((a + t) % 3);
          slab.axis = static_cast<std::uint8_t>(a);
          const auto box = slab.box(grid);
          slab.psi.assign(box[0] * box[1] * box[2], 0.0);
          slabs.push_back(std::move(slab));
        }
      }
    }
  }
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

std::optional<Blocking> Simulation::blocking(std::size_t workers) const {
  if (reference || smoothing) return std::nullopt;
  switch (kernel) {
    case Kernel::RowParallel:
      return std::nullopt;
    case Kernel::TwoPhase:
      return Blocking{tile_rows, 1, false};
    case Kernel::Pipelined:
      return Blocking{tile_rows, 1, true};
    case Kernel::Automatic: {
      const std::size_t p = std::clamp<std::size_t>(workers, 1, 16);
      const std::size_t r = grid.ny / p;
      if (grid.cells() * 96 < 67'108'864 || r < 4) return std::nullopt;
      return Blocking{std::min<std::size_t>(r, 16), 1, true};
    }
  }
  return std::nullopt;
}

void Simulation::step() {
  // The blocked kernel (blocking()) gives the same fields as the row-parallel
  // one, so until it exists every step runs row-parallel.
  const double t_h = static_cast<double>(steps) * dt;
  step_h(t_h);
  const double t_e = dt * 0.5 + t_h;
  step_e(t_e);
  finish_step();
}

void Simulation::apply_sources(Field field, double t) {
  for (const Source& s : sources) {
    if (s.field != field) continue;
    const std::size_t cell = s.cell[0] + grid.nx * (s.cell[1] + grid.ny * s.cell[2]);
    const double w = s.waveform.at(t);
    if (field == Field::H)
      h[s.component][cell] -= dt * w;
    else
      e[s.component][cell] -= e_coefficient[s.component][cell] * w;
  }
}

void Simulation::step_h(double t) {
  if (reference) {
    curl_update_reference(Field::H);
    update_slabs_reference(Field::H, offsets(true));
  } else {
    kernel::curl_update(grid.nx, grid.ny, grid.nz, h, e, h_stencil, nullptr, dt);
    kernel::update_slabs(grid, slabs, Field::H, h, e, dt, e_coefficient, h_stencil);
  }
  apply_sources(Field::H, t);
}

void Simulation::step_e(double t) {
  media.snapshot(e);
  if (smoothing) {
    std::swap(e, smoothing->e);
    std::swap(e_coefficient, smoothing->coefficient);
  }
  if (reference) {
    curl_update_reference(Field::E);
    update_slabs_reference(Field::E, offsets(false));
  } else {
    const kernel::EFactors factors{&multiplier, &e_coefficient};
    kernel::curl_update(grid.nx, grid.ny, grid.nz, e, h, e_stencil, &factors, dt);
    kernel::update_slabs(grid, slabs, Field::E, e, h, dt, e_coefficient, e_stencil);
  }
  apply_sources(Field::E, t);
  if (smoothing) {
    std::swap(e, smoothing->e);
    std::swap(e_coefficient, smoothing->coefficient);
    smoothing->end(grid.nx, grid.ny, grid.nz, e);
  }
}

void Simulation::finish_step() {
  media.update(e, dt);
  steps += 1;
}

}  // namespace quarnelite::fdtd
