#include "fdtd/plane_spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarnelite::fdtd::sources {
namespace {

using Complex = std::complex<double>;
using fdfd::three::Axis;

fdfd::three::Grid3d grid() { return {12, 9, 7, 0.05, 0.07, 0.06, 0.3, -0.2, 0.1}; }

// Normal y: a = z, b = x. A window inside the grid on both axes.
constexpr Window kWindow{{{1, 6}, {2, 10}}};

TEST(PlaneSpectrum, OneSampledPlaneWaveAnalysesToASingleOne) {
  const auto g = grid();
  const auto probe = PlaneSpectrum::make(g, Axis::Y, 4, kWindow, true, 2.0, 1.0,
                                         [](std::uint8_t, const std::array<double, 3>&) { return Complex{}; });
  ASSERT_EQ(probe.kx.size(), 5u);
  ASSERT_EQ(probe.ky.size(), 8u);
  // Even counts have one more positive wavenumber: 8 along b gives -3..4.
  EXPECT_NEAR(probe.ky.front(), -3 * 2 * std::numbers::pi / (8 * g.dx), 1e-12);
  EXPECT_NEAR(probe.ky.back(), 4 * 2 * std::numbers::pi / (8 * g.dx), 1e-12);
  for (const auto& [p, q] : {std::pair<std::size_t, std::size_t>{0, 0}, {2, 3}, {4, 7}}) {
    const double ka = probe.kx[p], kb = probe.ky[q];
    const auto [xa, xb] = transverse_positions(g, Axis::Y, kWindow, Field::E, 2);
    std::vector<Complex> data;
    for (double y : xb)
      for (double x : xa) data.push_back(std::polar(1.0, ka * x + kb * y));
    const auto spectrum = transform(data, 5, 8, probe.kx, probe.ky, xa, xb, -1);
    for (std::size_t i = 0; i < spectrum.size(); ++i)
      EXPECT_NEAR(std::abs(spectrum[i] / 40.0 - (i == p + 5 * q ? 1.0 : 0.0)), 0.0, 1e-12) << p << " " << q << " " << i;
  }
}

TEST(PlaneSpectrum, SynthesisAtTheEntryPlaneReturnsTheSamples) {
  const auto g = grid();
  // A smooth field with both transverse components, normal y (a = z, b = x).
  const BeamField beam = [](std::uint8_t c, const std::array<double, 3>& r) {
    const double s = (r[0] - 0.5) * (r[0] - 0.5) + (r[2] - 0.25) * (r[2] - 0.25);
    return std::exp(Complex{-s / 0.02, 3.0 * r[0]}) * (c == 2 ? 1.0 : c == 0 ? 0.5 : 7.0);
  };
  const double k = 9.0;  // every wave propagates, none is dropped
  for (const bool forward : {true, false}) {
    const auto s = PlaneSpectrum::make(g, Axis::Y, 4, kWindow, forward, k, 2.5, beam);
    for (std::uint8_t c : {std::uint8_t{2}, std::uint8_t{0}}) {
      const auto [xa, xb] = transverse_positions(g, Axis::Y, kWindow, Field::E, c);
      const auto values = transform(s.synthesize(Field::E, c, 0.0), 5, 8, s.kx, s.ky, xa, xb, +1);
      for (std::size_t j = 0; j < 8; ++j)
        for (std::size_t i = 0; i < 5; ++i)
          EXPECT_NEAR(std::abs(values[i + 5 * j] - beam(c, {xb[j], g.y0 + 4 * g.dy, xa[i]})), 0.0, 1e-12);
    }
    // Every wave obeys K . E = 0 and the leapfrog dispersion along the normal.
    for (std::size_t p = 0; p < s.kz.size(); ++p) {
      const auto& e = s.amplitudes[p];
      const auto& kv = s.wavevectors[p];
      EXPECT_NEAR(std::abs(kv[0] * e[0] + kv[1] * e[1] + kv[2] * e[2]), 0.0, 1e-12);
      EXPECT_NEAR(std::abs(2 / g.dy * std::sin(s.kz[p] * (g.dy / 2)) - kv[1]), 0.0, 1e-9);
      EXPECT_EQ(kv[1].real() + kv[1].imag() > 0, forward);  // evanescent ones too
    }
  }
}

TEST(PlaneSpectrum, EvanescentWavesDecayOnTheLaunchSideAndGrazingOnesAreDropped) {
  const auto g = grid();
  const BeamField beam = [](std::uint8_t, const std::array<double, 3>& r) { return Complex{1.0 + r[0], r[2]}; };
  // Small k: every wave but the (0, 0) one is evanescent.
  for (const bool forward : {true, false}) {
    const auto s = PlaneSpectrum::make(g, Axis::Y, 4, kWindow, forward, 0.5, 1.0, beam);
    for (std::size_t p = 0; p < s.kz.size(); ++p) {
      if (std::abs(s.kx[p % 5]) + std::abs(s.ky[p / 5]) == 0) continue;
      const Complex grow = std::exp(Complex{0.0, 1.0} * s.kz[p] * (forward ? 1.0 : -1.0));
      EXPECT_LT(std::abs(grow), 1.0);
    }
  }
  // eps k^2 = K_a^2 exactly: the wave with K_n = 0 carries no field.
  const fdfd::three::Grid3d line{1, 4, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  const Window w{{{0, 3}, {0, 1}}};  // normal y: a = z (3 nodes), b = x (one periodic cell)
  const double ka = 2 / 0.1 * std::sin(2 * std::numbers::pi / (3 * 0.1) * 0.1 / 2);
  const auto s = PlaneSpectrum::make(line, Axis::Y, 2, w, true, ka, 1.0, beam);
  ASSERT_EQ(s.ky, std::vector<double>{0.0});
  EXPECT_EQ(s.wavevectors[2][0], Complex{});
  EXPECT_EQ(s.amplitudes[2], (std::array<Complex, 3>{}));
  EXPECT_NE(s.amplitudes[1][2], Complex{});
}

TEST(Planes, ValueOutsideTheWindowOrForAnUnpreparedKeyIsZero) {
  Planes p{kWindow, {}, Axis::Y};
  p.values[{Field::H, 0, 3}] = std::vector<Complex>(40, Complex{0.0, 1.0});
  p.values[{Field::H, 0, 3}][(2 - 1) + (4 - 2) * 5] = 5.0;
  EXPECT_EQ(p.value(Field::H, 0, {4, 3, 2}), Complex{5.0});
  EXPECT_EQ(p.value(Field::H, 0, {9, 3, 5}), Complex(0.0, 1.0));
  EXPECT_EQ(p.value(Field::H, 0, {10, 3, 2}), Complex{});  // x beyond the window
  EXPECT_EQ(p.value(Field::H, 0, {4, 3, 0}), Complex{});   // z below it
  EXPECT_EQ(p.value(Field::H, 0, {4, 2, 2}), Complex{});   // another node along y
  EXPECT_EQ(p.value(Field::E, 0, {4, 3, 2}), Complex{});
}

TEST(Planes, OneSynthesisPerKeyAtItsDistanceFromThePlane) {
  const auto g = grid();
  const BeamField beam = [](std::uint8_t c, const std::array<double, 3>& r) {
    return Complex{c == 0 ? 1.0 : 0.0, 0.0} * std::exp(-r[2] * r[2]);
  };
  const auto s = PlaneSpectrum::make(g, Axis::Y, 4, kWindow, true, 9.0, 1.0, beam);
  // H_x at y node 3 sits half a step off along y: delta = (-2 + 1) dy / 2.
  const std::vector<SurfaceLink> links{{0, 0, 1.0, {3, 3, 2}, 0, Field::E, Field::H},
                                       {0, 0, 1.0, {5, 3, 4}, 0, Field::E, Field::H},
                                       {0, 0, 1.0, {5, 4, 4}, 2, Field::H, Field::E}};
  const auto planes = s.planes(g, links);
  ASSERT_EQ(planes.values.size(), 2u);
  const auto [xa, xb] = transverse_positions(g, Axis::Y, kWindow, Field::H, 0);
  const auto h = transform(s.synthesize(Field::H, 0, -g.dy / 2), 5, 8, s.kx, s.ky, xa, xb, +1);
  EXPECT_EQ(planes.value(Field::H, 0, {5, 3, 4}), h[(4 - 1) + (5 - 2) * 5]);
  EXPECT_NE(planes.value(Field::H, 0, {5, 3, 4}), Complex{});
}

}  // namespace
}  // namespace quarnelite::fdtd::sources
