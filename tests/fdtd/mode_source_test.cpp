#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fdfd/three/solver3d.hpp"
#include "helpers.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::ports::Direction;
using fdfd::three::Axis;
using fdfd::three::AxisBoundary;
using fdfd::three::Boundaries3d;
using fdfd::three::CellRange;
using fdfd::three::Grid3d;
using fdfd::three::ports::PortMode3d;
using namespace testing;
using Complex = std::complex<double>;

// A slab guide along x (eps 4, 0.4 um thick, centred in y) in air, uniform
// along z: a two-dimensional problem on a one-cell periodic z.
constexpr double h = 0.05;
constexpr std::size_t ny = 80, pml_x = 12, pml_y = 10;
double guide(double, double y, double) { return std::abs(y - ny * h / 2) < 0.2 ? 4.0 : 1.0; }

Boundaries3d lattice_boundaries(std::size_t pml_along_x) {
  Boundaries3d b;
  b.axes = {AxisBoundary{AxisBoundary::Pml{pml_along_x, pml_along_x}}, AxisBoundary{AxisBoundary::Pml{pml_y, pml_y}},
            AxisBoundary{AxisBoundary::Bloch{0.0}}};
  // The CPML's grading: R 1e-8, cubic, no real stretch.
  b.reflection = 1e-8;
  b.order = 3;
  b.kappa = 0;
  return b;
}

Simulation guide_simulation(std::size_t nx) {
  return make({nx, ny, 1, h, h, h, 0, 0, 0}, guide, {cpml(pml_x, pml_x), cpml(pml_y, pml_y), periodic()});
}

// The fundamental mode at the carrier's leapfrog wavenumber, solved on a thin
// copy of the grid and moved to `plane`.
PortMode3d fundamental(const Simulation& s, double f, std::size_t plane) {
  const Grid3d thin{8, ny, 1, h, h, h, 0, 0, 0};
  const auto wavelength = s.fdfd_wavelength(*units::Frequency::natural(f));
  const auto setup = fdfd::three::Solver3d::setup(thin, guide, lattice_boundaries(0), *wavelength);
  auto modes = setup->lattice.port_modes(setup->eps, Axis::X, 3, {CellRange{0, ny}, CellRange{0, 1}}, 1);
  auto mode = modes->front();
  mode.plane = plane;
  return mode;
}

TEST(ModeSource, LaunchesOneWayAndReadsBackAsTheMode) {
  const double f = 0.5;
  auto s = guide_simulation(80);
  const std::size_t source = 24, upstream = 18, downstream = 50;
  const auto mode = fundamental(s, f, source);
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(f), 8.0, 30.0}};
  ASSERT_TRUE(s.add_mode_source(mode, Direction::Forward, w));
  auto up = mode, down = mode;
  up.plane = upstream;
  down.plane = downstream;
  const std::vector<PortMode3d> both{up, down};
  const auto group = s.add_mode_monitor(both);
  ASSERT_TRUE(group);
  const std::vector<double> frequency{s.monitors.modes[*group][0].dft.frequencies[0]};
  const auto flux = s.add_flux({Axis::X, downstream, {}}, frequency);
  ASSERT_TRUE(flux);
  Complex transform{0, 0};
  const auto steps = static_cast<std::size_t>(std::ceil(100.0 / s.dt));
  for (std::size_t n = 1; n <= steps; ++n) {
    s.step();
    const double t = static_cast<double>(n) * s.dt;
    transform += w.complex_at(t) * s.dt * std::exp(Complex{0, two_pi * frequency[0] * t});
  }
  const auto amplitudes = s.mode_amplitudes(*group, lattice_boundaries(pml_x));
  // The launched wave is (1/2) W(f) times the mode placed at the source; the
  // downstream monitor's mode sits 26 cells further on.
  const Complex expected = 0.5 * transform * std::exp(Complex{0, 1} * mode.propagation * h * 26.0);
  const auto [forward, backward] = amplitudes[1];
  EXPECT_LT(std::abs(forward / expected - 1.0), 1e-2);
  EXPECT_LT(std::abs(backward), 1e-3 * std::abs(forward));
  EXPECT_LT(std::abs(amplitudes[0].first), 1e-3 * std::abs(forward));   // nothing forward behind the source
  EXPECT_LT(std::abs(amplitudes[0].second), 1e-3 * std::abs(forward));  // and nothing leaks backward
  EXPECT_LT(std::abs(s.flux(*flux)[0] / (std::norm(forward) * mode.power) - 1), 1e-3);
}

}  // namespace
}  // namespace quarnelite::fdtd
