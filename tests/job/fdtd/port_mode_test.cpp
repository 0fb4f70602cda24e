// Port modes of an fdtd job's planes: the cut's sampled permittivity, the
// choice by polarization and the refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include "fdfd/three/solver3d.hpp"
#include "fdtd/simulation.hpp"
#include "job/fdtd/port_mode.hpp"
#include "format/number.hpp"
#include "numeric/constants.hpp"
#include "pool/pool.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <numbers>

namespace quarnelite::job::fdtd {
namespace {

using quarnelite::fdfd::three::Grid3d;
using quarnelite::fdtd::Boundary;
using quarnelite::fdtd::Simulation;

const quarnelite::fdtd::Cpml cpml{1e-8, std::nullopt, 3.0, 1.0, 0.0};

// A strip of eps 12 (0.5 x 0.25 um) along x in eps 2, 0.05 um cells, CPMLs
// of 4 cells across and along it.
double strip(double, double y, double z) { return std::abs(y - 0.75) < 0.25 && std::abs(z - 0.5) < 0.125 ? 12 : 2; }
const Grid3d strip_grid{24, 30, 20, 0.05, 0.05, 0.05, 0, 0, 0};
const Boundaries strip_sides{Boundary{Boundary::Cpml{4, 4}}, Boundary{Boundary::Cpml{4, 4}},
                             Boundary{Boundary::Cpml{4, 4}}};

Simulation simulation(const Grid3d& grid, const quarnelite::fdfd::three::Permittivity& eps, const Boundaries& sides) {
  auto s = Simulation::new_parallel(grid, eps, {sides, cpml}, 0.9);
  if (!s) throw std::runtime_error(s.error().message());
  return std::move(*s);
}

TEST(PortMode, CutSamplesWhatTheSolveReadsAndFindsTheSameModes) {
  const auto s = simulation(strip_grid, strip, strip_sides);
  const std::size_t node = 11;
  const auto cut = PortCut::make(s, strip, strip_sides, cpml, Axis::X, node);
  ASSERT_TRUE(cut);
  // The cut: 8 cells from 3 before the plane, the job's sides across it.
  EXPECT_EQ(cut->grid().nx, 8u);
  EXPECT_DOUBLE_EQ(cut->grid().x0, 0.4);
  auto boundaries = lattice_boundaries(strip_sides, cpml);
  boundaries.axes[0] = {quarnelite::fdfd::three::AxisBoundary::Pml{0, 0}};
  EXPECT_EQ(boundaries.reflection, 1e-8);
  EXPECT_EQ(boundaries.kappa, 0);

  // Every unknown of the cut sampled in full, as the frequency-domain set-up
  // does: on the planes next to the solved one the values agree bit for bit,
  // and the modes solved from the full sampling are the cut's.
  const double f = 1 / 1.55;
  const auto wavelength = s.fdfd_wavelength(*units::Frequency::natural(f));
  const auto full = quarnelite::fdfd::three::Solver3d::setup(cut->grid(), strip, boundaries, *wavelength);
  ASSERT_TRUE(full);
  const std::size_t n = cut->grid().cells();
  for (std::size_t u = 0; u < 3 * n; ++u) {
    const std::size_t i = (u % n) % 8;
    if (i >= 2 && i <= 4) {
      ASSERT_EQ(cut->eps()[u], full->eps[u]) << u;
    }
  }
  const std::array<Range, 2> window{Range{0, 30}, Range{0, 20}};
  const auto mode = cut->mode(s, window, true, *units::Frequency::natural(f));
  ASSERT_TRUE(mode) << mode.error().message();
  const auto modes = full->lattice.port_modes(full->eps, Axis::X, 3, {std::pair{0, 30}, std::pair{0, 20}}, 4);
  ASSERT_TRUE(modes);
  const auto same = std::find_if(modes->begin(), modes->end(), [&](const auto& m) { return te_fraction(m) > 0.5; });
  ASSERT_NE(same, modes->end());
  // The same mode to the eigensolver's tolerance (the first mode of a
  // one-mode solve stands for the four-mode solve's first).
  ASSERT_EQ(mode->transverse.size(), same->transverse.size());
  double largest = 0, difference = 0;
  for (std::size_t i = 0; i < mode->transverse.size(); ++i) {
    largest = std::max(largest, std::abs(same->transverse[i]));
    difference = std::max(difference, std::abs(mode->transverse[i] - same->transverse[i]));
  }
  EXPECT_LT(difference, 1e-8 * largest);
  EXPECT_NEAR(mode->propagation.real(), same->propagation.real(), 1e-9 * same->propagation.real());
  EXPECT_EQ(mode->plane, node);  // moved to the plane
  // Solved at the leapfrog's wavenumber of f: what the mode source demands.
  EXPECT_NEAR(mode->k0, (2 / s.dt) * std::sin(std::numbers::pi * f * s.dt), 1e-12);
  // The guided TE mode of a strip of eps 12 in eps 2: between the two indices.
  EXPECT_GT(mode->propagation.real() / mode->k0, std::sqrt(2.0));
  EXPECT_LT(mode->propagation.real() / mode->k0, std::sqrt(12.0));

  // A TM-like mode is found as well, and its TE fraction is at most 1/2.
  const auto tm = cut->mode(s, window, false, *units::Frequency::natural(f));
  ASSERT_TRUE(tm) << tm.error().message();
  EXPECT_LE(te_fraction(*tm), 0.5);

  // The spectrum on the pool gives each frequency's own mode, in order: the
  // first solved alone, the next started from it (the same mode to the
  // solver's tolerance), and the same bits on any number of threads.
  const std::vector<units::Frequency> spectrum{*units::Frequency::natural(0.6), *units::Frequency::natural(0.7)};
  const auto both = cut->modes(s, window, true, spectrum);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].transverse, cut->mode(s, window, true, spectrum[0])->transverse);
  const auto alone = cut->mode(s, window, true, spectrum[1]);
  ASSERT_TRUE(alone);
  double gap = 0, size = 0;
  for (std::size_t i = 0; i < alone->transverse.size(); ++i) {
    gap = std::max(gap, std::abs((*both)[1].transverse[i] - alone->transverse[i]));
    size = std::max(size, std::abs(alone->transverse[i]));
  }
  EXPECT_LT(gap, 1e-8 * size);
  EXPECT_NEAR((*both)[1].propagation.real(), alone->propagation.real(), 1e-9 * alone->propagation.real());
  EXPECT_LT((*both)[0].k0, (*both)[1].k0);
  std::vector<units::Frequency> many;
  for (int i = 0; i < 12; ++i) many.push_back(*units::Frequency::natural(0.6 + 0.01 * i));
  std::vector<std::vector<std::complex<double>>> fields[2];
  for (const std::size_t threads : {1u, 4u})
    pool::with_threads(threads, [&] {
      const auto modes = cut->modes(s, window, true, many);
      ASSERT_TRUE(modes);
      for (const auto& m : *modes) fields[threads == 1 ? 0 : 1].push_back(m.transverse);
    });
  ASSERT_EQ(fields[0].size(), many.size());
  EXPECT_EQ(fields[0], fields[1]);
}

// The spectrum's solves poll the stop: a stop at any poll gives none, and on
// one thread no solve follows it; unstopped, the modes of modes() bit for bit.
TEST(PortMode, SpectrumStopsAtAnyPoll) {
  const auto s = simulation(strip_grid, strip, strip_sides);
  const auto cut = PortCut::make(s, strip, strip_sides, cpml, Axis::X, 11);
  ASSERT_TRUE(cut);
  const std::array<Range, 2> window{Range{0, 30}, Range{0, 20}};
  std::vector<units::Frequency> many;  // two runs of neighbours
  for (int i = 0; i < 12; ++i) many.push_back(*units::Frequency::natural(0.6 + 0.01 * i));
  pool::with_threads(1, [&] {
    const auto expected = cut->modes(s, window, true, many);
    ASSERT_TRUE(expected);
    std::size_t polls = 0;
    const auto whole = cut->modes_until(s, window, true, many, [&] { return ++polls, false; });
    ASSERT_TRUE(whole && *whole);
    ASSERT_EQ((*whole)->size(), many.size());
    for (std::size_t i = 0; i < many.size(); ++i) EXPECT_EQ((**whole)[i].transverse, (*expected)[i].transverse);
    ASSERT_GT(polls, 2 * many.size());  // a factorisation and solves each
    for (const std::size_t at : {std::size_t{1}, polls / 3, polls}) {
      std::size_t seen = 0;
      const auto stopped = cut->modes_until(s, window, true, many, [&] { return ++seen >= at; });
      ASSERT_TRUE(stopped) << stopped.error().message();
      EXPECT_FALSE(*stopped) << at;
      EXPECT_EQ(seen, at);
    }
  });
  std::atomic<std::size_t> seen{0};
  pool::with_threads(4, [&] {
    const auto stopped = cut->modes_until(s, window, true, many, [&] { return ++seen >= 10; });
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(*stopped);
  });
}

// A flat box between walls, wide along y and 3 cells high along z: its
// waveguide modes all carry E along z, so none is TE-like.
TEST(PortMode, ChoosesByPolarizationAndRefuses) {
  const Grid3d flat{20, 20, 3, 0.1, 0.1, 0.1, 0, 0, 0};
  const Boundaries walls{Boundary{Boundary::Cpml{0, 0}}, Boundary{Boundary::Cpml{0, 0}},
                         Boundary{Boundary::Cpml{0, 0}}};
  const auto eps = [](double, double, double) { return 4.0; };
  const auto s = simulation(flat, eps, walls);
  const std::array<Range, 2> window{Range{0, 20}, Range{0, 3}};
  const auto f = *units::Frequency::natural(1.0);
  const auto te = port_mode(s, eps, walls, cpml, Axis::X, 8, window, true, f);
  ASSERT_FALSE(te);
  EXPECT_EQ(te.error().message(), "can't read task: no TE mode guides on the plane at x node 8");
  const auto tm = port_mode(s, eps, walls, cpml, Axis::X, 8, window, false, f);
  ASSERT_TRUE(tm) << tm.error().message();
  EXPECT_LT(te_fraction(*tm), 1e-6);

  // Beyond the time step's Nyquist frequency.
  const double nyquist = 0.5 / s.dt;
  const auto beyond = port_mode(s, eps, walls, cpml, Axis::X, 8, window, false, *units::Frequency::natural(nyquist));
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message(),
            fmt::format("invalid fdtd: {} c/um is beyond the time step's Nyquist frequency", format::shortest(nyquist)));
}

TEST(PortMode, TeFractionOfAFieldlessModeIsZero) {
  quarnelite::fdfd::three::ports::PortMode3d mode;
  mode.extent = {2, 2};
  mode.transverse.assign(8, {0.0, 0.0});
  EXPECT_EQ(te_fraction(mode), 0.0);
  mode.transverse[0] = {1e-170, 0};  // |E|^2 underflows to 0: still no NaN
  EXPECT_EQ(te_fraction(mode), 0.0);
  mode.transverse[5] = {3, 4};
  mode.normal = Axis::Y;  // x is t2 across y
  EXPECT_EQ(te_fraction(mode), 1.0);
}

}  // namespace
}  // namespace quarnelite::job::fdtd
