// The CPML's two halves: the 1/kappa profiles the stencils divide by, and the
// convolution slabs the half steps update.
#include "fdtd/simulation.hpp"

#include <algorithm>
#include <cmath>

namespace quarnelite::fdtd {
namespace {

// kappa and sigma of the CPML at position p (in cells from the low wall) of
// an axis of n cells with layers of `low` and `high` cells; (1, 0) outside.
struct Grading {
  // Outside both layers (1, 0) leaves the stencils unscaled and gives no loss.
  double kappa, sigma;
};
Grading grading(const Cpml& cpml, double p, std::size_t n, std::size_t low, std::size_t high, double step) {
  double depth, layer;
  // depth counts cells from the layer's inner edge towards the wall: with low = 10, p = 2.5 gives
  // depth 7.5 and x = 0.75. A point exactly at low or at n - high is outside the layer.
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
  // a is 0 where there is no loss, so psi never grows there; the denominator test also covers
  // alpha and sigma both 0.
  const double a = g.sigma > 0 && denominator > 0 ? g.sigma * (b - 1) / denominator : 0.0;
  return {b, a};
}

}  // namespace

void Simulation::build_cpml() {
  const std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  const std::array<double, 3> d{grid.dx, grid.dy, grid.dz};
  slabs.clear();
  for (std::size_t a = 0; a < 3; ++a) {
    // Each axis first gets profiles of 1, so an axis without CPML still has n entries to index.
    inv_kappa[a].assign(n[a], 1.0);
    inv_kappa_half[a].assign(n[a], 1.0);
    const auto* layers = std::get_if<Boundary::Cpml>(&boundaries[a].kind);
    if (!layers) continue;
    for (std::size_t i = 0; i < n[a]; ++i) {
      const double p = static_cast<double>(i);
      inv_kappa[a][i] = 1 / grading(cpml, p, n[a], layers->low, layers->high, d[a]).kappa;
      // H nodes sit half a cell further along, so their profile is sampled at i + 0.5.
      inv_kappa_half[a][i] = 1 / grading(cpml, p + 0.5, n[a], layers->low, layers->high, d[a]).kappa;
    }
    // The low layer covers cells [0, low) and the high one [n - high, n).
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
        // Each CPML axis a acts on its two transverse components, (a + 1) % 3 and (a + 2) % 3,
        // with one slab each per field and per side.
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

}  // namespace quarnelite::fdtd
