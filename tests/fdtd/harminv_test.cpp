#include "fdtd/harminv.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include "panic.hpp"

namespace quarnelite::fdtd::harmonic {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

struct Mode {
  double frequency;
  double decay;
  Complex amplitude;
};

// c_n = sum a exp((-i 2 pi f - gamma) n dt), plus complex Gaussian noise at
// `snr_db` below the mean signal power when given.
std::vector<Complex> series(const std::vector<Mode>& modes, std::size_t count, double dt, double snr_db = INFINITY,
                            unsigned seed = 1) {
  std::vector<Complex> c(count);
  for (std::size_t n = 0; n < count; ++n)
    for (const Mode& m : modes) {
      const double t = static_cast<double>(n) * dt;
      c[n] += m.amplitude * std::exp(Complex(-m.decay * t, -2 * kPi * m.frequency * t));
    }
  if (std::isfinite(snr_db)) {
    double power = 0;
    for (auto x : c) power += std::norm(x);
    const double sd = std::sqrt(power / count / std::pow(10.0, snr_db / 10) / 2);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, sd);
    for (auto& x : c) x += Complex(normal(rng), normal(rng));
  }
  return c;
}

// The found resonance nearest in frequency to each true mode.
const Resonance& nearest(const std::vector<Resonance>& found, const Mode& mode) {
  const Resonance* best = &found.front();
  for (const auto& r : found)
    if (std::abs(r.frequency - mode.frequency) < std::abs(best->frequency - mode.frequency)) best = &r;
  return *best;
}

double q_decay(double f, double q) { return kPi * f / q; }  // Q = omega / (2 gamma)

TEST(HarmonicInversion, RecoversExactExponentials) {
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    std::size_t count;
    double dt, f_lo, f_hi;
    // Relative. The decay comes from |lambda| = exp(-gamma dt), known to a few
    // ulps (worse for the near-degenerate pair): an absolute floor of about
    // 100 eps / dt, which slow decays or a fine dt lift above 1e-10 relative.
    double decay_tol;
  };
  const Case cases[] = {
      {"two modes", {{0.1, 0.01, 1.0}, {0.08, 0.001, 2.0}}, 1000, 1.0, 0.05, 0.15, 1e-10},
      {"pair 1/(4N) apart", {{0.1, 1e-4, 1.0}, {0.1 + 1.0 / (4 * 2000), 1e-4, Complex(0.0, 1.0)}}, 2000, 1.0, 0.05,
       0.15, 1e-9},
      {"Q 1e2 and 1e6", {{0.2, q_decay(0.2, 1e6), 1.0}, {0.3, q_decay(0.3, 1e2), 0.5}}, 4000, 1.0, 0.15, 0.35, 1e-8},
      {"Q 1e4, fine dt", {{1.3, q_decay(1.3, 1e4), Complex(0.3, -0.4)}, {1.45, q_decay(1.45, 1e3), 1.0}}, 3000, 0.05,
       1.2, 1.6, 1e-9},
      {"negative frequency band", {{-0.2, 0.003, 1.0}, {0.05, 0.01, 0.7}}, 800, 1.0, -0.3, 0.1, 1e-10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = harmonic_inversion(series(c.modes, c.count, c.dt), c.dt, c.f_lo, c.f_hi);
    ASSERT_TRUE(found.has_value()) << found.error().message();
    ASSERT_GE(found->size(), c.modes.size());
    for (std::size_t i = 1; i < found->size(); ++i) EXPECT_LE((*found)[i - 1].frequency, (*found)[i].frequency);
    for (const Mode& m : c.modes) {
      const Resonance& r = nearest(*found, m);
      EXPECT_LE(std::abs(r.frequency - m.frequency), 1e-10 * std::abs(m.frequency)) << m.frequency;
      EXPECT_LE(std::abs(r.decay - m.decay), c.decay_tol * m.decay) << m.frequency;
      EXPECT_LE(std::abs(r.amplitude - m.amplitude), 1e-6 * std::abs(m.amplitude)) << m.frequency;
      EXPECT_LE(r.error, 1e-8);
    }
  }
}

// With noise the fitted values scatter; the true modes must lie within a few
// of the spreads that the error estimates imply, and spurious noise modes must
// carry errors far above those of the true ones.
TEST(HarmonicInversion, NoisySignalsWithinTheirErrorEstimates) {
  const std::vector<Mode> modes{{0.11, 0.002, 1.0}, {0.23, 0.0005, 0.3}};
  for (double snr : {60.0, 40.0}) {
    SCOPED_TRACE(snr);
    auto found = harmonic_inversion(series(modes, 2000, 1.0, snr, 12345), 1.0, 0.05, 0.3);
    ASSERT_TRUE(found.has_value());
    double worst_true_error = 0;
    for (const Mode& m : modes) {
      const Resonance& r = nearest(*found, m);
      worst_true_error = std::max(worst_true_error, r.error);
      // a relative fit error e moves the eigenvalue by about e |lambda|: a
      // frequency shift of e / (2 pi dt)
      EXPECT_LE(std::abs(r.frequency - m.frequency), 10 * r.error / (2 * kPi) + 1e-12) << r.error;
      EXPECT_LE(std::abs(r.decay - m.decay), 10 * r.error + 1e-12) << r.error;
    }
    EXPECT_LE(worst_true_error, 1e-2);
    std::size_t confident = 0;
    for (const auto& r : *found)
      if (r.error <= 10 * worst_true_error && std::abs(r.amplitude) > 1e-3) ++confident;
    EXPECT_EQ(confident, modes.size()) << found->size() << " found";
  }
}

TEST(HarmonicInversion, EmptyAndSmallCases) {
  auto zero = harmonic_inversion(std::vector<Complex>(64, 0.0), 1.0, 0.1, 0.2);
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->empty());
  // N = 8 gives M = 2 and J = 8: a single exponential is still exact.
  auto small = harmonic_inversion(series({{0.15, 0.02, 1.0}}, 8, 1.0), 1.0, 0.1, 0.2);
  ASSERT_TRUE(small.has_value());
  ASSERT_FALSE(small->empty());
  EXPECT_NEAR(nearest(*small, {0.15, 0.02, 1.0}).frequency, 0.15, 1e-9);
}

TEST(HarmonicInversion, Refusals) {
  const auto good = series({{0.1, 0.01, 1.0}}, 100, 1.0);
  auto with_nan = good;
  with_nan[40] = Complex(0.0, NAN);
  struct Case {
    std::vector<Complex> samples;
    double dt, f_lo, f_hi;
    std::string message;
  };
  const std::string step = "invalid fdtd: harmonic inversion needs a positive, finite time step, got ";
  const std::string band = "invalid fdtd: harmonic inversion's window must be from low to high below the Nyquist "
                           "frequency ";
  const std::string samples = "invalid fdtd: harmonic inversion needs at least 8 finite samples, got ";
  const Case cases[] = {
      {good, 0.0, 0.1, 0.2, step + "0"},
      {good, -1.0, 0.1, 0.2, step + "-1"},
      {good, INFINITY, 0.1, 0.2, step + "inf"},
      {good, NAN, 0.1, 0.2, step + "NaN"},
      {good, 1.0, 0.2, 0.2, band + "0.5 c/µm, got 0.2 to 0.2"},
      {good, 0.25, 0.1, 2.0, band + "2 c/µm, got 0.1 to 2"},
      {good, 1.0, NAN, 0.2, band + "0.5 c/µm, got NaN to 0.2"},
      // A low end far below zero would need a basis of about 1e12 points.
      {good, 1.0, -1e12, 0.2, band + "0.5 c/µm, got -1000000000000 to 0.2"},
      {good, 1.0, -0.5, 0.2, band + "0.5 c/µm, got -0.5 to 0.2"},
      {std::vector<Complex>(7, 1.0), 1.0, 0.1, 0.2, samples + "7"},
      {with_nan, 1.0, 0.1, 0.2, samples + "100"},
  };
  for (const Case& c : cases) {
    auto r = harmonic_inversion(c.samples, c.dt, c.f_lo, c.f_hi);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // A low end just above -0.5/dt is a band.
  EXPECT_TRUE(harmonic_inversion(good, 1.0, -0.49, 0.2).has_value());
  // Subnormal time steps pass the first check.
  EXPECT_TRUE(harmonic_inversion(good, 5e-324, 0.1, 0.2).has_value());
}

TEST(HarmonicInversion, ElementIsTheDoubleSum) {
  const auto c = series({{0.1, 0.01, 1.0}, {0.3, 0.05, Complex(0.5, 0.5)}}, 40, 1.0, 30.0, 9);
  const std::size_t m = 12;
  const Complex z1 = std::polar(1.0, -0.7), z2 = std::polar(0.97, 0.4);
  for (std::size_t p : {0u, 1u, 2u}) {
    for (auto [a, b] : {std::pair{z1, z2}, std::pair{z1, z1}, std::pair{z2, z2}}) {
      Complex direct = 0.0;
      for (std::size_t n = 0; n <= m; ++n)
        for (std::size_t l = 0; l <= m; ++l)
          direct += std::pow(a, -static_cast<double>(n)) * c[n + l + p] * std::pow(b, -static_cast<double>(l));
      EXPECT_LE(std::abs(element(c, m, p, a, b) - direct), 1e-12 * std::abs(direct));
    }
    EXPECT_LE(std::abs(element(c, m, p, z1, z2) - element(c, m, p, z2, z1)), 1e-12 * std::abs(element(c, m, p, z1, z2)));
  }
  EXPECT_THROW((void)element(c, 19, 2, z1, z2), Panic);
}

// The peer: the harminv program on the same series must find the same modes
// to 1e-8 relative where it is right; where it is not (the Q = 1e6 / 1e2
// pair), ours must still find both.
struct Peer {
  double frequency, decay;
};

std::vector<Peer> run_harminv(const std::vector<Complex>& c, double dt, double f_lo, double f_hi) {
  const auto path = std::filesystem::temp_directory_path() / ("harminv_peer_" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(path);
    out.precision(17);
    for (auto x : c) out << x.real() << (x.imag() < 0 ? "" : "+") << x.imag() << "i\n";
  }
  std::ostringstream command;
  command.precision(17);
  command << "harminv -t " << dt << " " << f_lo << "-" << f_hi << " < " << path.string() << " 2>/dev/null";
  std::vector<Peer> peers;
  if (FILE* pipe = ::popen(command.str().c_str(), "r")) {
    char line[512];
    bool header = true;
    while (std::fgets(line, sizeof line, pipe)) {
      if (header) {
        header = false;
        continue;
      }
      double f, g;
      if (std::sscanf(line, "%lf, %lf", &f, &g) == 2) peers.push_back({std::abs(f), g});
    }
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  return peers;
}

TEST(HarmonicInversion, AgreesWithHarminv) {
  if (std::system("command -v harminv >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "the harminv program is not installed (scripts/deps installs it)";
  struct Case {
    const char* name;
    std::vector<Mode> modes;
    std::size_t count;
    double f_lo, f_hi;
    bool peer_right;  // harminv resolves every mode
  };
  const Case cases[] = {
      {"two-modes", {{0.1, 0.01, 1.0}, {0.08, 0.001, 2.0}}, 1000, 0.05, 0.15, true},
      {"close-pair", {{0.1, 1e-4, 1.0}, {0.1 + 1.0 / (4 * 2000), 1e-4, 1.0}}, 2000, 0.05, 0.15, true},
      {"high-q", {{0.2, q_decay(0.2, 1e6), 1.0}, {0.3, q_decay(0.3, 1e2), 0.5}}, 4000, 0.15, 0.35, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto samples = series(c.modes, c.count, 1.0);
    const auto peers = run_harminv(samples, 1.0, c.f_lo, c.f_hi);
    auto ours = harmonic_inversion(samples, 1.0, c.f_lo, c.f_hi);
    ASSERT_TRUE(ours.has_value());
    for (const Mode& m : c.modes) {
      const Resonance& r = nearest(*ours, m);
      EXPECT_LE(std::abs(r.frequency - m.frequency), 1e-10 * m.frequency);
      const Peer* peer = nullptr;
      for (const auto& p : peers)
        if (std::abs(p.frequency - m.frequency) <= 1e-6 * m.frequency) peer = &p;
      if (c.peer_right) {
        ASSERT_NE(peer, nullptr) << "harminv missed " << m.frequency;
      }
      if (peer != nullptr) {
        EXPECT_LE(std::abs(peer->frequency - r.frequency), 1e-8 * r.frequency);
        EXPECT_LE(std::abs(peer->decay - r.decay), 1e-8 * std::max(r.decay, 1e-4));
      }
    }
  }
}

}  // namespace
}  // namespace quarnelite::fdtd::harmonic
