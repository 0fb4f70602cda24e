#include "fdtd/bloch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "fdtd/harminv.hpp"
#include "helpers.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using namespace testing;
using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

TEST(Bloch, TwinOnlyForANonZeroWavenumber) {
  const Grid3d g{4, 3, 2, 0.1, 0.1, 0.1, 0, 0, 0};
  EXPECT_FALSE(make(g, uniform(1), {periodic(), periodic(0), wall()}).twin);
  Simulation s = make(g, uniform(2), {periodic(), periodic(0.5), cpml(0, 0)});
  ASSERT_TRUE(s.twin);
  const bloch::Bloch& b = *s.twin;
  EXPECT_EQ(b.active, (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(b.phase[0], Complex(1, 0));
  EXPECT_EQ(b.phase[1], Complex(std::cos(0.5 * 3 * 0.1), std::sin(0.5 * 3 * 0.1)));
  // The twin is a copy taken at the end of construction, without a twin of its own.
  EXPECT_TRUE(same_state(b.imaginary, s));
  EXPECT_EQ(b.imaginary.e_coefficient, s.e_coefficient);
  EXPECT_FALSE(b.imaginary.twin);
  // A twin keeps every step on the row-parallel kernel, even when a tag asks.
  s.kernel = Kernel::TwoPhase;
  EXPECT_FALSE(s.blocking(8));
  // k n d = 2 pi: a twin although its phase is 1 up to rounding.
  const Simulation full = make(g, uniform(1), {periodic(2 * kPi / 0.4), periodic(), wall()});
  ASSERT_TRUE(full.twin);
  EXPECT_TRUE(full.twin->active[0]);
  EXPECT_NEAR(std::abs(full.twin->phase[0] - 1.0), 0, 1e-15);
  // Copies share nothing.
  Simulation copy = s;
  copy.twin->imaginary.e[0][0] = 1;
  EXPECT_EQ(s.twin->imaginary.e[0][0], 0);
}

TEST(Bloch, ImageIsTheInversePhaseToThePower) {
  const Grid3d g{5, 1, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  const Simulation s = make(g, uniform(1), {periodic(1.3), periodic(0.5), periodic()});
  const bloch::Bloch& b = *s.twin;
  const Complex p = b.phase[0];
  EXPECT_EQ(b.image(0, 0), Complex(1, 0));
  EXPECT_EQ(b.image(0, 1), std::conj(p));
  EXPECT_EQ(b.image(0, -2), p * p);
  EXPECT_EQ(b.image(2, 7), Complex(1, 0));  // inactive axis
  // Far periods, beyond 32 bits, stay on the unit circle near the exact phase.
  const std::int64_t m = std::int64_t(1) << 40;
  const double phi = -1.3 * 0.5 * static_cast<double>(m);
  EXPECT_NEAR(std::abs(b.image(0, m)), 1, 1e-9);
  EXPECT_NEAR(std::abs(b.image(0, m) - Complex(std::cos(phi), std::sin(phi))), 0, 1e-3);
  EXPECT_NEAR(std::abs(b.image(0, std::numeric_limits<std::int64_t>::min())), 1, 1e-9);
}

// The H half step on a one-cell Bloch axis: the wrap turns the vanishing plain
// difference into (e^{i k d} - 1) E0.
TEST(Bloch, OneCellWrapGivesTheBlochDerivative) {
  const Grid3d g{3, 1, 2, 0.2, 0.1, 0.3, 0, 0, 0};
  Simulation s = make(g, uniform(1), {periodic(), periodic(0.5), periodic()});
  const double E0 = 0.7;
  s.e[2].assign(g.cells(), E0);
  s.step_h(0);
  s.twin->imaginary.step_h(0);
  auto twin = s.twin.take();
  twin->wrap(Field::H, s);
  for (std::size_t cell = 0; cell < g.cells(); ++cell) {
    EXPECT_DOUBLE_EQ(s.h[0][cell], -s.dt * (std::cos(0.05) - 1) * E0 / 0.1);
    EXPECT_DOUBLE_EQ(twin->imaginary.h[0][cell], -s.dt * std::sin(0.05) * E0 / 0.1);
    EXPECT_EQ(s.h[1][cell], 0);
    EXPECT_EQ(s.h[2][cell], 0);
  }
}

// A Bloch plane wave e^{i K.x} of Ez in a uniform periodic box, run with its
// twin; harmonic inversion of main + i twin at one cell.
double bloch_frequency(const Grid3d& g, std::array<Boundary, 3> axes, std::array<double, 2> K, double eps,
                       std::size_t steps) {
  Simulation s = make(g, uniform(eps), axes, 0.9);
  for (std::size_t j = 0; j < g.ny; ++j)
    for (std::size_t i = 0; i < g.nx; ++i) {
      const double phase = K[0] * static_cast<double>(i) * g.dx + K[1] * static_cast<double>(j) * g.dy;
      for (std::size_t k = 0; k < g.nz; ++k) {
        const std::size_t cell = i + g.nx * (j + g.ny * k);
        s.e[2][cell] = std::cos(phase);
        if (s.twin) s.twin->imaginary.e[2][cell] = std::sin(phase);
      }
    }
  std::vector<Complex> series;
  const std::size_t probe = 1 + g.nx * (g.ny / 2);
  for (std::size_t n = 0; n < steps; ++n) {
    s.step();
    series.emplace_back(s.e[2][probe], s.twin ? s.twin->imaginary.e[2][probe] : 0.0);
  }
  // Both signs of the frequency are present (H starts at 0): keep both in band.
  const double f_max = 0.45 / s.dt;
  auto found = harmonic::harmonic_inversion(series, s.dt, -f_max, f_max);
  EXPECT_TRUE(found.has_value());
  double best = 0, amplitude = -1;
  for (const auto& r : *found)
    if (r.frequency > 0 && std::abs(r.amplitude) > amplitude) {
      amplitude = std::abs(r.amplitude);
      best = r.frequency;
    }
  return best;
}

// (sin(w dt/2)/dt)^2 = sum_a (sin(K_a d_a/2)/d_a)^2 / eps, solved for f.
double leapfrog_frequency(const Grid3d& g, std::array<double, 3> K, double eps, double dt) {
  const double d[3] = {g.dx, g.dy, g.dz};
  double sum = 0;
  for (int a = 0; a < 3; ++a) sum += std::pow(std::sin(K[a] * d[a] / 2) / d[a], 2);
  return 2 / dt * std::asin(dt * std::sqrt(sum / eps)) / (2 * kPi);
}

TEST(Bloch, UniformBoxFollowsTheLeapfrogDispersion) {
  const double eps = 2.25;
  const double two_pi_x = 2 * kPi / (8 * 0.1);
  struct Case {
    const char* name;
    Grid3d grid;
    std::array<Boundary, 3> axes;
    std::array<double, 2> K;  // the wave's K along x and y
  } cases[] = {
      {"k along x", {8, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(2.0), periodic(), periodic()}, {2.0, 0}},
      {"k along x and y", {8, 6, 1, 0.1, 0.12, 0.1, 0, 0, 0}, {periodic(1.5), periodic(-2.5), periodic()}, {1.5, -2.5}},
      {"k on a one-cell axis", {8, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), periodic(3.0), periodic()},
       {two_pi_x, 3.0}},
      {"k n d = 2 pi", {8, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(two_pi_x), periodic(), periodic()},
       {two_pi_x, 0}},
  };
  for (const auto& c : cases) {
    const Simulation s = make(c.grid, uniform(eps), c.axes, 0.9);
    const double expected = leapfrog_frequency(c.grid, {c.K[0], c.K[1], 0}, eps, s.dt);
    const double f = bloch_frequency(c.grid, c.axes, c.K, eps, 400);
    EXPECT_NEAR(f / expected - 1, 0, 1e-8) << c.name;
  }
  // The k = 0 problem has the same frequencies as k n d = 2 pi.
  const Grid3d g{8, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0};
  const double plain = bloch_frequency(g, {periodic(), periodic(), periodic()}, {two_pi_x, 0}, eps, 400);
  const double full = bloch_frequency(g, {periodic(two_pi_x), periodic(), periodic()}, {two_pi_x, 0}, eps, 400);
  EXPECT_NEAR(full / plain - 1, 0, 1e-8);
}

}  // namespace
}  // namespace quarnelite::fdtd
