#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "fdtd/monitors.hpp"
#include "helpers.hpp"
#include "peer.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Axis;
using fdfd::three::Grid3d;
using monitors::FluxPlane;
using namespace testing;
using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

TEST(FluxPlane, RefusalsInOrder) {
  Simulation s = make({6, 5, 4, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(1), {wall(), wall(), wall()});
  const std::vector<double> f{1.0};
  using W = FluxPlane::Window;
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  struct Case {
    FluxPlane plane;
    std::vector<double> frequencies;
    std::string message;
  } cases[] = {
      {{Axis::X, 4, {}}, {}, "invalid fdtd: a monitor needs at least one frequency"},
      {{Axis::X, 9, {}}, {1e9}, "invalid fdtd: 1000000000 c/um is beyond the time step's Nyquist frequency"},
      {{Axis::X, 9, {}}, {-std::numeric_limits<double>::infinity()},
       "invalid fdtd: a monitor's frequencies must be finite, got -inf"},
      {{Axis::X, 4, {}}, f, ""},
      {{Axis::X, 5, {}}, f, "invalid fdtd: a flux plane after node 5 along X needs node 6 on the grid"},
      {{Axis::Z, huge, {}}, f,
       "invalid fdtd: a flux plane after node 18446744073709551615 along Z needs node 18446744073709551616 on the grid"},
      // t1 of a Z plane is X, t2 is Y.
      {{Axis::Z, 0, {W{0, 5}, W{0, 4}}}, f, ""},
      {{Axis::Z, 0, {W{2, 2}, std::nullopt}}, f,
       "invalid fdtd: a flux plane's window along X must run from one half-plane to a later one on the grid, got 2 "
       "to 2 of 6"},
      {{Axis::Z, 0, {W{0, 6}, W{3, 1}}}, f,
       "invalid fdtd: a flux plane's window along X must run from one half-plane to a later one on the grid, got 0 "
       "to 6 of 6"},
      {{Axis::Z, 0, {std::nullopt, W{3, 1}}}, f,
       "invalid fdtd: a flux plane's window along Y must run from one half-plane to a later one on the grid, got 3 "
       "to 1 of 5"},
      {{Axis::Y, 3, {W{1, 3}, W{0, 5}}}, f,  // t1 = Z (4 cells), t2 = X
       ""},
  };
  std::size_t added = 0;
  for (const auto& c : cases) {
    auto r = s.add_flux(c.plane, c.frequencies);
    EXPECT_EQ(r ? "" : r.error().message(), c.message);
    if (r) {
      EXPECT_EQ(*r, added++);
    }
  }
  EXPECT_EQ(s.monitors.fluxes().size(), added);
  EXPECT_THROW(s.flux(added), Panic);
  // The series of the last plane: E over nodes 3 and 4 of Y, H over 3; Z over
  // [1, 4), X over [0, 6).
  const auto& series = s.monitors.fluxes().back().planes[0].dft.series;
  ASSERT_EQ(series.size(), 4u);
  const Axis components[4] = {Axis::Z, Axis::X, Axis::Z, Axis::X};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(series[i].field, i < 2 ? Field::E : Field::H);
    EXPECT_EQ(series[i].component, components[i]);
    EXPECT_EQ(series[i].box[1], (monitors::Range{3, i < 2 ? 5u : 4u}));
    EXPECT_EQ(series[i].box[2], (monitors::Range{1, 4}));
    EXPECT_EQ(series[i].box[0], (monitors::Range{0, 6}));
  }
}

// Transforms made up so that each term's sum shows its weights: E_t1 = s1
// with H_t2 = 1 gives 1/2 sum of trapezoid weights times s1; E_t2 = 1 with
// H_t1 = s1 gives -1/2 sum of midpoint weights times s1.
TEST(FluxPlane, TrapezoidAlongTheProductsHalfPlanesMidpointAlongTheOther) {
  const Grid3d g{7, 3, 4, 0.1, 0.2, 0.3, 0, 0, 0};
  const std::array<std::size_t, 3> sizes{7, 3, 4};
  const FluxPlane plane{Axis::Z, 1, {FluxPlane::Window{2, 5}, std::nullopt}};  // t1 = X, t2 = Y
  monitors::Dft dft{{0.5}, plane.series(sizes, 1)};
  for (auto& s : dft.series) {
    const std::size_t bx = s.box[0].size();
    for (std::size_t v = 0; v < s.values.size(); ++v) {
      const double s1 = static_cast<double>(s.box[0].lo + v % bx);
      const bool e = s.field == Field::E, t1 = s.component == Axis::X;
      s.values[v] = e ? (t1 ? Complex(0, s1) : Complex(0, 1)) : (t1 ? Complex(0, s1) : Complex(0, 1));
    }
  }
  // Term one only: drop E_t2. Term two only: drop E_t1.
  const auto with = [&](Axis keep) {
    monitors::Dft d = dft;
    for (auto& s : d.series)
      if (s.field == Field::E && s.component != keep) std::fill(s.values.begin(), s.values.end(), 0.0);
    return plane.flux(g, d, 0);
  };
  const double area = 0.1 * 0.2, rows = 3;
  EXPECT_DOUBLE_EQ(with(Axis::X), 0.5 * rows * (0.5 * 2 + 3 + 4 + 0.5 * 5) * area);
  EXPECT_DOUBLE_EQ(with(Axis::Y), -0.5 * rows * (3 + 4 + 5) * area);
  EXPECT_THROW((void)plane.flux(g, dft, 1), Panic);
  monitors::Dft empty{{0.5}, {}};
  EXPECT_THROW((void)plane.flux(g, empty, 0), Panic);
}

// A plane wave from an Ex sheet on a line along z (x and y one periodic cell,
// CPML at both ends): through a plane at half-plane k the flux is
// 1/2 sqrt(eps) |E|^2 A cos(K dz/2), K the leapfrog wavenumber of f, |E| the
// transform's amplitude at the plane's nodes; negative on the backward side.
TEST(Flux, PlaneWaveCarriesItsPower) {
  const double eps = 2.25, dz = 0.02;
  const Grid3d g{1, 1, 240, 0.05, 0.04, dz, 0, 0, 0};
  Simulation s = make(g, uniform(eps), {periodic(), periodic(), cpml(30, 30)}, 0.5);
  const std::vector<double> f{0.9, 1.0, 1.1};
  ASSERT_TRUE(s.add_dipole({Field::E, Axis::X, {0, 0, 120 * dz}, 1.0,
                            Waveform::Gaussian{*units::Frequency::natural(1.0), 3.0, 15.0}}));
  const std::size_t forward = *s.add_flux({Axis::Z, 160, {}}, f);
  const std::size_t again = *s.add_flux({Axis::Z, 160, {}}, f);
  const std::size_t further = *s.add_flux({Axis::Z, 190, {}}, f);
  const std::size_t backward = *s.add_flux({Axis::Z, 80, {}}, f);
  ASSERT_TRUE(s.add_dft({0, 0, 160}, {0, 0, 161}, f));
  while (s.steps * s.dt < 80) s.step();
  const auto a = s.flux(forward), b = s.flux(again), c = s.flux(further), d = s.flux(backward);
  EXPECT_EQ(a, b);
  for (std::size_t j = 0; j < f.size(); ++j) {
    const double K = 2 / dz * std::asin(dz * std::sqrt(eps) * std::sin(kPi * f[j] * s.dt) / s.dt);
    const double E = std::abs(*s.monitors.dfts()[0].value(Field::E, Axis::X, {0, 0, 160}, j));
    const double expected = 0.5 * std::sqrt(eps) * E * E * g.dx * g.dy * std::cos(K * dz / 2);
    EXPECT_NEAR(a[j] / expected - 1, 0, 1e-4) << f[j];
    EXPECT_NEAR(c[j] / a[j] - 1, 0, 1e-4) << f[j];
    EXPECT_NEAR(d[j] / a[j] + 1, 0, 1e-4) << f[j];
  }
}

// The power out of a box of six planes around an Ez dipole in a uniform
// medium, over the power n w^2 |J|^2 / (12 pi) radiated by a current moment
// whose running transform is J (Z0 = c = 1), at each frequency.
std::vector<double> dipole_power_ratio(double h, const std::vector<double>& f) {
  const double eps = 2.25;
  const std::size_t n = 32, pml = 8, lo = 11, hi = 20;
  const Grid3d g{n, n, n, h, h, h, 0, 0, 0};
  Simulation s = make(g, uniform(eps), {cpml(pml, pml), cpml(pml, pml), cpml(pml, pml)}, 0.9);
  const Waveform pulse = Waveform::Gaussian{*units::Frequency::natural(1.0), 2.0, 8.0};
  const Complex amplitude(0.3, 0.2);
  // On the node of Ez at (16, 16, 16 + 1/2): the whole moment in one cell.
  EXPECT_TRUE(s.add_dipole({Field::E, Axis::Z, {16 * h, 16 * h, 16.5 * h}, amplitude, pulse}));
  EXPECT_EQ(s.currents[0].entries.size(), 1u);
  std::vector<std::pair<std::size_t, double>> faces;
  for (Axis normal : {Axis::X, Axis::Y, Axis::Z})
    for (std::size_t node : {lo, hi})
      faces.emplace_back(
          *s.add_flux({normal, node, {FluxPlane::Window{lo, hi}, FluxPlane::Window{lo, hi}}}, f), node == hi ? 1 : -1);
  // The current moment Re(a w(t)) enters each E half step at n dt + dt/2.
  std::vector<Complex> J(f.size());
  while (s.steps * s.dt < 28) {
    const double t = static_cast<double>(s.steps) * s.dt + s.dt / 2;
    const Complex w = pulse.complex_at(t);
    const double moment = amplitude.real() * w.real() - amplitude.imag() * w.imag();
    for (std::size_t j = 0; j < f.size(); ++j) J[j] += moment * s.dt * std::exp(Complex(0, 2 * kPi * f[j] * t));
    s.step();
  }
  std::vector<double> ratio(f.size());
  for (std::size_t j = 0; j < f.size(); ++j) {
    double out = 0;
    for (const auto& [index, sign] : faces) out += sign * s.flux(index)[j];
    const double w = 2 * kPi * f[j];
    ratio[j] = out / (std::sqrt(eps) * w * w * std::norm(J[j]) / (12 * kPi));
  }
  return ratio;
}

TEST(Flux, DipoleRadiatesItsPowerThroughABox) {
  const std::vector<double> f{0.9, 1.0, 1.1};
  // 10 and 20 cells per wavelength in the medium at f = 1.
  const auto coarse = dipole_power_ratio(1 / 1.5 / 10, f);
  const auto fine = dipole_power_ratio(1 / 1.5 / 20, f);
  for (std::size_t j = 0; j < f.size(); ++j) {
    EXPECT_NEAR(coarse[j], 1, 0.08) << f[j];
    EXPECT_NEAR(fine[j], 1, 0.02) << f[j];
    EXPECT_LT(std::abs(fine[j] - 1), std::abs(coarse[j] - 1)) << f[j];
  }
}

// The same box in meep on the coarse grid (10 cells per wavelength in the
// medium), each normalised by its own current's spectrum.
TEST(Flux, DipolePowerAgreesWithMeep) {
  if (const auto missing = peers_missing()) GTEST_SKIP() << *missing;
  const std::vector<double> f{0.9, 1.0, 1.1};
  const auto peer = run_peer("meep_dipole_flux.py", "15 2.25 32 8 10 0.9,1.0,1.1", "RATIO ");
  ASSERT_EQ(peer.size(), f.size()) << "meep_dipole_flux.py gave no fluxes";
  const auto ours = dipole_power_ratio(1 / 1.5 / 10, f);
  for (std::size_t j = 0; j < f.size(); ++j) {
    EXPECT_NEAR(peer[j][0], f[j], 1e-12);
    EXPECT_NEAR(ours[j] / peer[j][1] - 1, 0, 0.05) << f[j];
  }
}

}  // namespace
}  // namespace quarnelite::fdtd
