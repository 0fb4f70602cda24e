/*
 * Exercises Simulation construction and stepping: the order and wording of input refusals, how the
 * permittivity is sampled, the time step drawn from the curl bound, the coefficient arrays with
 * their pinned faces, the kernel blocking choice and the half-step timing of sources. Refusals are
 * read through a helper that turns the result into an error message or an empty string, so a whole
 * table of cases is checked in one loop.
 */
#include "fdtd/simulation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "helpers.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using namespace testing;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Defaults to the job CPML and a unit permittivity, so each case varies only what it tests.
std::string refusal(const Grid3d& grid, std::array<Boundary, 3> axes, double courant, Cpml cpml = job_cpml(),
                    const fdfd::three::Permittivity& eps = uniform(1.0)) {
  auto s = Simulation::new_parallel(grid, eps, Boundaries{axes, cpml}, courant);
  return s ? "" : s.error().message();
}

// Several cases break more than one rule, so the message that wins fixes the order: the grid check
// comes before the CPML check, which comes before the Bloch wavenumber, and the Bloch check comes
// before both the CPML thickness and the Courant checks (the Bloch cases also have Courant 2 and a
// CPML too thick for z).
TEST(Simulation, RefusesBadInputInOrder) {
  const Grid3d g{21, 4, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  const std::array<Boundary, 3> walls{wall(), wall(), wall()};
  struct Case {
    Grid3d grid;
    std::array<Boundary, 3> axes;
    double courant;
    // Fields in the order the messages print them: reflection, optional sigma, order, kappa,
    // alpha.
    Cpml cpml;
    std::string message;
  } cases[] = {
      {{0, 4, 3, 0.1, 0.1, 0.1, 0, 0, 0}, walls, 2.0, {2, std::nullopt, 3, 1, 0},
       "invalid fdtd: the grid needs cells and positive steps, got Grid3d { nx: 0, ny: 4, nz: 3, dx: 0.1, dy: 0.1, "
       "dz: 0.1, x0: 0.0, y0: 0.0, z0: 0.0 }"},
      {{2, 4, 3, 0.1, -0.0, 0.1, 0, 0, 0}, walls, 0.5, job_cpml(),
       "invalid fdtd: the grid needs cells and positive steps, got Grid3d { nx: 2, ny: 4, nz: 3, dx: 0.1, dy: -0.0, "
       "dz: 0.1, x0: 0.0, y0: 0.0, z0: 0.0 }"},
      {g, walls, 2.0, {0.5, std::nullopt, 3, 0.5, 0},
       "invalid fdtd: the CPML needs R in (0, 1), an order >= 0, kappa >= 1, alpha >= 0 and sigma >= 0, got "
       "Cpml { reflection: 0.5, sigma: None, order: 3.0, kappa: 0.5, alpha: 0.0 }"},
      {g, walls, 2.0, {1e-8, -1.0, 3, 1, 0},
       "invalid fdtd: the CPML needs R in (0, 1), an order >= 0, kappa >= 1, alpha >= 0 and sigma >= 0, got "
       "Cpml { reflection: 1e-8, sigma: Some(-1.0), order: 3.0, kappa: 1.0, alpha: 0.0 }"},
      {g, walls, 2.0, {1, std::nullopt, 3, 1, 0},
       "invalid fdtd: the CPML needs R in (0, 1), an order >= 0, kappa >= 1, alpha >= 0 and sigma >= 0, got "
       "Cpml { reflection: 1.0, sigma: None, order: 3.0, kappa: 1.0, alpha: 0.0 }"},
      {g, walls, 2.0, {1e-8, std::nullopt, 3, 1, -1},
       "invalid fdtd: the CPML needs R in (0, 1), an order >= 0, kappa >= 1, alpha >= 0 and sigma >= 0, got "
       "Cpml { reflection: 1e-8, sigma: None, order: 3.0, kappa: 1.0, alpha: -1.0 }"},
      {g, walls, 0.5, {1e-8, -0.0, -0.0, 1, -0.0}, ""},  // negative zeros count as 0
      {g, {wall(), periodic(nan), cpml(5, 5)}, 2.0, job_cpml(),
       "invalid fdtd: the Bloch wavenumber must be finite, got NaN"},
      {g, {cpml(10, 10), periodic(inf), wall()}, 2.0, job_cpml(),
       "invalid fdtd: the Bloch wavenumber must be finite, got inf"},
      {g, {cpml(10, 10), wall(), cpml(1, 1)}, 1.0, job_cpml(), ""},
      {{20, 4, 3, 0.1, 0.1, 0.1, 0, 0, 0}, {cpml(10, 10), wall(), wall()}, 1.0, job_cpml(),
       "invalid fdtd: CPMLs of 10 and 10 cells leave nothing of 20 cells"},
      {g, {wall(), wall(), cpml(std::size_t(-1), 1)}, 1.0, job_cpml(),
       "invalid fdtd: CPMLs of 18446744073709551615 and 1 cells leave nothing of 3 cells"},
      {g, walls, 0.0, job_cpml(), "invalid fdtd: the Courant number must be in (0, 1], got 0"},
      {g, walls, -0.5, job_cpml(), "invalid fdtd: the Courant number must be in (0, 1], got -0.5"},
      {g, walls, nan, job_cpml(), "invalid fdtd: the Courant number must be in (0, 1], got NaN"},
      {g, walls, 1.0000001, job_cpml(), "invalid fdtd: the Courant number must be in (0, 1], got 1.0000001"},
      {{1, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0}, {periodic(), periodic(), periodic()}, 0.5, job_cpml(),
       "invalid fdtd: the field varies along no axis"},
  };
  // Thicknesses of size_t(-1) and 1 would sum to 0 in size_t, yet they are still refused. Negative
  // zeros in sigma, order and alpha pass, as does a Courant number of exactly 1, while 1.0000001
  // does not.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.grid, c.axes, c.courant, c.cpml), c.message);
}

TEST(Simulation, RefusesTheFirstBadPermittivityComponentByComponent) {
  const Grid3d g{3, 4, 2, 0.1, 0.1, 0.1, 0, 0, 0};
  EXPECT_EQ(refusal(g, {wall(), wall(), wall()}, 0.5, job_cpml(), uniform(-2)),
            "invalid fdtd: the permittivity must be finite and positive, got -2");
  // A zero permittivity is reported as NaN rather than 0, like the infinite values below.
  EXPECT_EQ(refusal(g, {wall(), wall(), wall()}, 0.5, job_cpml(), uniform(0)),
            "invalid fdtd: the permittivity must be finite and positive, got NaN");
  // Only Ey and Ez sample below x = 0 (Ex sits half a step in): Ex passes, Ey fails. The three share
  // their samples: each point of the 8-per-cell sub-grid is sampled once.
  std::atomic<int> calls{0};
  const fdfd::three::Permittivity eps = [&](double x, double, double) {
    ++calls;
    return x < 0 ? inf : 1.0;
  };
  EXPECT_EQ(refusal(g, {wall(), wall(), wall()}, 0.5, job_cpml(), eps),
            "invalid fdtd: the permittivity must be finite and positive, got NaN");
  // 8 n + 4 samples per axis: 28 * 36 * 20 = 20,160 calls in all, one per sub-grid point rather
  // than one per component.
  EXPECT_EQ(calls.load(), (8 * 3 + 4) * (8 * 4 + 4) * (8 * 2 + 4));
  // The permittivity is not called when an earlier check fails.
  calls = 0;
  // Courant 2 fails first, before any sampling happens.
  EXPECT_NE(refusal(g, {wall(), wall(), wall()}, 2.0, job_cpml(), eps), "");
  EXPECT_EQ(calls.load(), 0);
}

// dt is the Courant number over the square root of the curl bound: with walls on x and y and a
// periodic z at zero wavenumber, that is 0.7 / sqrt(100 + 25) for dx = 0.1 and dy = 0.2.
TEST(Simulation, TimeStepFollowsTheCurlBound) {
  const Grid3d g2{10, 8, 1, 0.1, 0.2, 0.5, 0, 0, 0};
  const double two_d = 0.7 / std::sqrt(1 / 0.01 + 1 / 0.04);
  EXPECT_DOUBLE_EQ(make(g2, uniform(1), {wall(), wall(), periodic()}, 0.7).dt, two_d);
  const double bound = bloch::curl_bound(g2, {wall(), wall(), periodic(0.5)});
  // A Bloch wavenumber of 0.5 along z adds sin^2(k dz / 2) / dz^2 = sin^2(0.125) / 0.25 instead of
  // the full 1 / dz^2 = 4.
  EXPECT_DOUBLE_EQ(bound, 1 / 0.01 + 1 / 0.04 + std::pow(std::sin(0.5 * 0.5 / 2), 2) / 0.25);
  // A one-cell axis closed by walls varies (its field is pinned), and counts in full.
  EXPECT_DOUBLE_EQ(make(g2, uniform(1), {wall(), wall(), wall()}, 1.0).dt, 1 / std::sqrt(100 + 25 + 4));
}

TEST(Simulation, CoefficientsAndConductingFaces) {
  const Grid3d g{4, 3, 5, 0.1, 0.1, 0.1, 0, 0, 0};
  // One face of each kind: walls on x, a periodic y and a one-cell CPML at each end of z.
  const Simulation s = make(g, uniform(2.25), {wall(), periodic(), cpml(1, 1)});
  EXPECT_EQ(s.steps, 0u);
  EXPECT_EQ(s.varies, (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(s.kernel, Kernel::Automatic);
  EXPECT_FALSE(s.reference);
  EXPECT_FALSE(s.smoothing);
  EXPECT_TRUE(s.media.groups.empty());
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t k = 0; k < 5; ++k)
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 4; ++i) {
          const std::size_t cell = i + 4 * (j + 3 * k);
          // Walls on x pin Ey, Ez at i = 0; the CPML axis z pins Ex, Ey at k = 0; periodic y pins nothing.
          const bool pinned = (i == 0 && c != 0) || (k == 0 && c != 2);
          // multiplier is 0 where E is pinned and 1 elsewhere, and the E coefficient follows it.
          EXPECT_EQ(s.multiplier.at(c, i, j, k), pinned ? 0.0 : 1.0);
          if (pinned)
            EXPECT_EQ(s.e_coefficient[c][cell], 0.0);
          else
            EXPECT_NEAR(s.e_coefficient[c][cell], s.dt / 2.25, 1e-15 * s.dt);
          EXPECT_EQ(s.e[c][cell], 0.0);
          EXPECT_EQ(s.h[c][cell], 0.0);
        }
  const Simulation flat = make({6, 5, 1, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(1), {wall(), wall(), periodic()});
  // A one-cell periodic z does not vary, unlike a one-cell z between walls.
  EXPECT_EQ(flat.varies, (std::array<bool, 3>{true, true, false}));
}

// Sampling positions: the E component along c at the cell corner plus half a step along c.
TEST(Simulation, SamplesAtYeePositions) {
  // Origin at (1, 2, 3) with unequal steps, so a misplaced sample shows in the value.
  const Grid3d g{3, 2, 2, 0.1, 0.2, 0.3, 1.0, 2.0, 3.0};
  // eps = 1 + x + 10 y + 100 z is linear: the mean of the harmonic line means is close to the value at the centre;
  // a linear function is averaged exactly only across lines, so compare loosely.
  const fdfd::three::Permittivity eps = [](double x, double y, double z) { return 1 + x + 10 * y + 100 * z; };
  const Simulation s = make(g, eps, {periodic(), periodic(), periodic()});
  // Ex of cell (1, 1, 1) sits at x = 1 + 1.5 * 0.1, y = 2 + 0.2, z = 3 + 0.3, giving 1 + 1.15 + 22
  // + 330 = 354.15.
  const double centre = 1 + (1.0 + 1.5 * 0.1) + 10 * (2.0 + 0.2) + 100 * (3.0 + 0.3);  // Ex of cell (1, 1, 1)
  // The coefficient is dt / eps, so dt over it gives back the sampled permittivity; the index is 1
  // + 3 (1 + 2) = 10.
  EXPECT_NEAR(s.dt / s.e_coefficient[0][1 + 3 * (1 + 2 * 1)], centre, 1e-3);
}

TEST(Simulation, AutomaticKernelChoice) {
  Simulation s = make({4, 48, 4, 0.1, 0.1, 0.1, 0, 0, 0}, uniform(1), {wall(), wall(), wall()});
  // Sets ny and nx on s itself so the cell count is about `cells`, then returns a copy for
  // blocking to inspect.
  const auto with_cells = [&](std::size_t cells, std::size_t ny) {
    s.grid.ny = ny;
    s.grid.nx = cells / ny / s.grid.nz;
    return s;
  };
  s.grid.nz = 1;
  // With 6,000,000 cells the result hinges on ny: 48 rows give tiles of 4 for an argument of 12,
  // 47 rows give none, and an argument of 0 yields tiles of 16 as 32 does with 768 rows.
  EXPECT_EQ(with_cells(6'000'000, 48).blocking(12), (Blocking{4, 1, true}));
  EXPECT_EQ(with_cells(6'000'000, 47).blocking(12), std::nullopt);
  EXPECT_EQ(with_cells(6'000'000, 48 * 16).blocking(32), (Blocking{16, 1, true}));
  EXPECT_EQ(with_cells(6'000'000, 48).blocking(0), (Blocking{16, 1, true}));
  s.grid = {699'050, 1, 1, 0.1, 0.1, 0.1, 0, 0, 0};
  // At 96 bytes a cell, 699,050 cells in one row are refused; the 699,100 below, laid out 1 x 100
  // x 6991, get tiles of 16.
  EXPECT_EQ(s.blocking(1), std::nullopt);  // 67,108,800 bytes
  s.grid.ny = 100;
  s.grid.nx = 1;
  s.grid.nz = 6991;  // 699,100 cells
  EXPECT_EQ(s.blocking(1), (Blocking{16, 1, true}));
  // An explicit kernel overrides the automatic choice: RowParallel never blocks, TwoPhase and
  // Pipelined take tile_rows and differ in the last flag, and reference turns blocking off even
  // then.
  s.kernel = Kernel::RowParallel;
  EXPECT_EQ(s.blocking(1), std::nullopt);
  s.kernel = Kernel::TwoPhase;
  s.tile_rows = 3;
  s.grid.nz = 1;
  EXPECT_EQ(s.blocking(1), (Blocking{3, 1, false}));
  s.kernel = Kernel::Pipelined;
  EXPECT_EQ(s.blocking(1), (Blocking{3, 1, true}));
  s.reference = true;
  EXPECT_EQ(s.blocking(1), std::nullopt);
}

// A single-cell current: H sources at t = n dt, E sources at n dt + dt/2, scaled by dt and dt/eps.
TEST(Simulation, SourcesFollowTheHalfStepTimes) {
  const Grid3d g{5, 5, 5, 0.1, 0.1, 0.1, 0, 0, 0};
  Simulation s = make(g, uniform(4), {periodic(), periodic(), periodic()});
  const Waveform w = Waveform::Continuous{*units::Frequency::natural(0.3), {0, 1}, 0.0};
  s.sources.push_back({w, {2, 2, 2}, Field::E, 2});
  const std::size_t cell = 2 + 5 * (2 + 5 * 2);
  s.step();
  EXPECT_EQ(s.steps, 1u);
  // One step from zero: E is minus the coefficient times w at dt/2, which for amplitude i is close
  // to the sine.
  EXPECT_EQ(s.e[2][cell], -s.e_coefficient[2][cell] * w.at(s.dt / 2));
  EXPECT_NEAR(s.e[2][cell], -s.e_coefficient[2][cell] * std::sin(2 * M_PI * 0.3 * s.dt / 2), 1e-17);
  s.sources = {{w, {2, 2, 2}, Field::H, 0}};
  // t and u both start from the same one-step state, so their H fields differ only by the source,
  // injected at t = dt in this second step.
  Simulation t = s;
  t.step();
  // H at the source cell: the curl part plus -dt w(1 dt).
  Simulation u = s;
  u.sources.clear();
  u.step();
  EXPECT_EQ(t.h[0][cell], u.h[0][cell] - s.dt * w.at(s.dt));
}

}  // namespace
}  // namespace quarnelite::fdtd
