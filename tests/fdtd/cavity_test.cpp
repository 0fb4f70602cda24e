// A closed box with conducting walls started in one of its eigenmodes: the
// discrete field stays in the mode, rotates at the frequency of the Yee
// dispersion relation, and keeps the leapfrog energy to round-off.
#include <gtest/gtest.h>

#include <cmath>

#include "fdtd/simulation.hpp"
#include "helpers.hpp"

namespace quarnelite::fdtd {
namespace {

using namespace testing;

TEST(Cavity, EigenmodeFrequencyAndEnergy) {
  const fdfd::three::Grid3d g{12, 10, 8, 0.1, 0.12, 0.09, -0.3, 0.2, 1.0};
  const double eps = 2.25;
  Simulation s = make(g, uniform(eps), {wall(), wall(), wall()}, 0.9);
  // Mode (1, 2, 1): k_a = m_a pi / L_a. The discrete divergence vanishes when
  // the amplitude A is orthogonal to K_a = (2/d_a) sin(k_a d_a / 2).
  const double d[3] = {g.dx, g.dy, g.dz};
  const std::size_t n[3] = {g.nx, g.ny, g.nz};
  const int m[3] = {1, 2, 1};
  double k[3], K[3];
  for (int a = 0; a < 3; ++a) {
    k[a] = m[a] * M_PI / (static_cast<double>(n[a]) * d[a]);
    K[a] = 2 / d[a] * std::sin(k[a] * d[a] / 2);
  }
  const double u[3] = {1, 0.3, -0.7};
  const double A[3] = {K[1] * u[2] - K[2] * u[1], K[2] * u[0] - K[0] * u[2], K[0] * u[1] - K[1] * u[0]};
  const std::size_t N = g.cells();
  kernel::Components mode;
  for (int c = 0; c < 3; ++c) mode[c].resize(N);
  for (std::size_t kk = 0; kk < g.nz; ++kk)
    for (std::size_t j = 0; j < g.ny; ++j)
      for (std::size_t i = 0; i < g.nx; ++i) {
        const std::size_t cell = i + g.nx * (j + g.ny * kk);
        const double idx[3] = {double(i), double(j), double(kk)};
        for (int c = 0; c < 3; ++c) {
          double v = A[c];
          for (int a = 0; a < 3; ++a) {
            const double x = (idx[a] + (a == c ? 0.5 : 0.0)) * d[a];  // E_c sits half a step along c
            v *= a == c ? std::cos(k[a] * x) : std::sin(k[a] * x);
          }
          mode[c][cell] = v;
        }
      }
  s.e = mode;
  const auto dot = [&](const kernel::Components& p, const kernel::Components& q) {
    double sum = 0;
    for (int c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < N; ++i) sum += p[c][i] * q[c][i];
    return sum;
  };
  // eps E.E weighted by the sampled permittivity (dt / e_coefficient), pinned nodes excluded.
  const auto electric = [&] {
    double sum = 0;
    for (int c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < N; ++i)
        if (s.e_coefficient[c][i] != 0) sum += s.dt / s.e_coefficient[c][i] * s.e[c][i] * s.e[c][i];
    return sum;
  };
  const double norm = dot(mode, mode);
  const int steps = 10'000;
  std::vector<double> amplitude{1.0};
  double energy_first = 0, energy_drift = 0, leak = 0;
  kernel::Components h_before = s.h;
  double electric_before = electric();
  for (int step = 0; step < steps; ++step) {
    s.step();
    // W = eps E^n.E^n + H^{n-1/2}.H^{n+1/2}, exactly conserved by the leapfrog.
    const double energy = electric_before + dot(h_before, s.h);
    if (step == 0) energy_first = energy;
    energy_drift = std::max(energy_drift, std::abs(energy - energy_first) / energy_first);
    h_before = s.h;
    electric_before = electric();
    const double a = dot(s.e, mode) / norm;
    amplitude.push_back(a);
    double residual = 0;
    for (int c = 0; c < 3; ++c)
      for (std::size_t i = 0; i < N; ++i) residual = std::max(residual, std::abs(s.e[c][i] - a * mode[c][i]));
    leak = std::max(leak, residual);
  }
  EXPECT_LT(leak, 1e-12);          // the field never leaves the mode
  EXPECT_LT(energy_drift, 1e-12);  // energy to round-off over 10,000 steps
  // a_{n+1} + a_{n-1} = 2 cos(theta) a_n with theta = omega dt; least squares over all steps.
  double num = 0, den = 0;
  for (std::size_t i = 1; i + 1 < amplitude.size(); ++i) {
    num += amplitude[i] * (amplitude[i + 1] + amplitude[i - 1]);
    den += 2 * amplitude[i] * amplitude[i];
  }
  const double theta = std::acos(num / den);
  // Yee dispersion: (2/dt)^2 sin^2(omega dt/2) = sum_a K_a^2 / eps.
  const double theta_yee = 2 * std::asin(s.dt / 2 * std::sqrt((K[0] * K[0] + K[1] * K[1] + K[2] * K[2]) / eps));
  EXPECT_NEAR(theta / theta_yee - 1, 0, 1e-12) << theta << " " << theta_yee;
  // And not the continuum frequency: the test tells the two apart.
  const double theta_continuum = s.dt * std::sqrt((k[0] * k[0] + k[1] * k[1] + k[2] * k[2]) / eps);
  EXPECT_GT(std::abs(theta / theta_continuum - 1), 1e-4);
}

}  // namespace
}  // namespace quarnelite::fdtd
