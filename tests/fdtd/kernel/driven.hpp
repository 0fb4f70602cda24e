#pragma once
// A simulation that drives every part of a step (currents, sources, a
// dipole, probes, transforms and a flux plane), and the comparison of what
// two such simulations recorded, for the tests that hold kernels, schedules
// and instruction sets to the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../helpers.hpp"

namespace quarnelite::fdtd::testing {

// Random fields, then currents on every y row (so on every tile and seam
// edge of any tiling), two entries on one cell, an H set, a `Source`, a
// spread dipole, three probes, a transform and (with 4 z planes or more) a
// flux plane.
inline Simulation driven(const fdfd::three::Grid3d& grid, const std::array<Boundary, 3>& axes,
                         const fdfd::three::Permittivity& eps = [](double x, double y, double z) {
                           return 1.5 + 0.5 * std::sin(7 * x + 5 * y + 3 * z);
                         }) {
  Simulation s = make(grid, eps, axes);
  scramble(s.e, 1);
  scramble(s.h, 2);
  const std::size_t nx = grid.nx, ny = grid.ny, nz = grid.nz;
  using Complex = std::complex<double>;
  const auto frequency = [](double f) { return *units::Frequency::natural(f); };
  const auto cell = [&](std::size_t x, std::size_t y, std::size_t z) { return x + nx * (y + ny * z); };
  const Waveform pulse = Waveform::Gaussian{frequency(1.2), 0.6, 1.0};
  const Waveform cw = Waveform::Continuous{frequency(0.8), Complex{0.5, -1.5}, 0.5};
  sources::Applied e_set{pulse, {}, Field::E}, h_set{cw, {}, Field::H};
  for (std::size_t y = 0; y < ny; ++y) {
    e_set.entries.push_back({2, cell(1, y, nz / 2), Complex(1.0 + 0.1 * static_cast<double>(y), 0.3)});
    h_set.entries.push_back({0, cell(nx - 1, y, nz > 1 ? 1 : 0), Complex(-0.7, 0.2)});
  }
  e_set.entries.push_back({2, cell(1, ny / 2, nz / 2), Complex(0.25, -2)});  // a second entry on one cell
  s.push_current(std::move(e_set));
  s.push_current(std::move(h_set));
  s.sources.push_back({pulse, {0, ny / 2, nz - 1}, Field::E, 1});
  const std::array<double, 3> middle{0.1 * static_cast<double>(nx) / 2.3, 0.1 * static_cast<double>(ny) / 2.1,
                                     0.1 * static_cast<double>(nz) / 1.9};
  EXPECT_TRUE(s.add_dipole({Field::H, fdfd::three::Axis::Y, middle, Complex(0.4, 0.9), cw}));
  EXPECT_TRUE(s.add_probe(Field::E, fdfd::three::Axis::Z, {1, ny / 2, nz / 2}));
  EXPECT_TRUE(s.add_probe(Field::H, fdfd::three::Axis::X, {nx - 1, 0, nz > 1 ? 1u : 0u}));
  EXPECT_TRUE(s.add_probe(Field::E, fdfd::three::Axis::Y, {0, ny - 1, nz - 1}));
  const double frequencies[] = {0.5, 1.1};
  EXPECT_TRUE(s.add_dft({0, ny / 3, nz > 2 ? 1u : 0u}, {nx - 1, ny - 1, nz > 2 ? nz - 2 : 0}, frequencies));
  if (nz >= 4) {
    EXPECT_TRUE(s.add_flux({fdfd::three::Axis::Z, 2, {}}, frequencies));
  }
  return s;
}

// Probe samples and transform sums bit for bit.
inline bool same_samples(const Simulation& a, const Simulation& b) {
  if (a.steps != b.steps || a.probes.size() != b.probes.size()) return false;
  for (std::size_t i = 0; i < a.probes.size(); ++i)
    if (!same_bits(a.probes[i].samples, b.probes[i].samples)) return false;
  const auto x = a.monitors.all(), y = b.monitors.all();
  if (x.size() != y.size()) return false;
  for (std::size_t d = 0; d < x.size(); ++d)
    for (std::size_t s = 0; s < x[d]->series.size(); ++s) {
      const auto& u = x[d]->series[s].values;
      const auto& v = y[d]->series[s].values;
      if (u.size() != v.size() || (!u.empty() && std::memcmp(u.data(), v.data(), u.size() * sizeof(u[0])) != 0))
        return false;
    }
  return true;
}

}  // namespace quarnelite::fdtd::testing
