/*
 * Tests the plane-wave source, both through sources::PlaneWaveRun::make, which only builds the
 * auxiliary line (its decay profile, start offset and drive points) and leaves the simulation
 * untouched, and through Simulation::add_plane_wave, which adds the wave and returns its index.
 * One test pins that line's layout and drive points and shows that a scaled direction gives
 * bit-identical fields. Another checks the refusals in the order the validation reports them. The
 * last two run pulses to show the field stays inside the box, and that a slab's reflectance
 * converges to the Airy formula and matches meep run through peer.hpp.
 */
#include "fdtd/plane_wave.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "fdtd/simulation.hpp"
#include "helpers.hpp"
#include "peer.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Grid3d;
using sources::PlaneWave;
using namespace testing;

// The waveform shared by every test but the slab one, which builds its own at its frequency.
Waveform pulse() { return Waveform{Waveform::Gaussian{*units::Frequency::natural(1.0), 2.0, 8.0}}; }

TEST(PlaneWave, LineOfAnAxisDirection) {
  const Grid3d grid{40, 20, 1, 0.05, 0.05, 0.05, 0, 0, 0};
  auto s = make(grid, uniform(1), {cpml(5, 5), cpml(5, 5), periodic()});
  const PlaneWave wave{pulse(), {10, 8, 0}, {25, 12, 1}, {1, 0, 0}, {0, 1, 0}, 1.0};
  const auto run = sources::PlaneWaveRun::make(s, wave);
  ASSERT_TRUE(run) << run.error().message();
  // The auxiliary line grows by two points per cell of the box along the direction, here 2 x 15,
  // plus a fixed 424.
  EXPECT_EQ(run->e_decay.size(), 2u * (25 - 10) + 424);
  // Expected start 2 x 10 - 216 = -196: two points per cell to the box's low face, less a fixed
  // offset.
  EXPECT_EQ(run->start, 2 * 10 - 216);
  ASSERT_EQ(run->drive.size(), 1u);
  // Polarization (0, 1, 0) along an axis direction needs a single drive, on component 1.
  EXPECT_EQ(run->drive[0].component, 1);
  EXPECT_EQ(run->drive[0].index, 206u);
  // Absorbing layers at 0..200 and the last 201 indices.
  const std::size_t n = run->e_decay.size();
  // The line's own absorbing layers take 201 points at each end: decay below 1 up to index 200 and
  // from n - 201, exactly 1 between.
  EXPECT_LT(run->e_decay[200], 1.0);
  EXPECT_EQ(run->e_decay[201], 1.0);
  EXPECT_EQ(run->e_decay[n - 202], 1.0);
  EXPECT_LT(run->e_decay[n - 201], 1.0);

  // (0, 0, 3) is (0, 0, 1) bit for bit.
  auto cube = make({12, 12, 30, 0.05, 0.05, 0.05, 0, 0, 0}, uniform(1), {periodic(), periodic(), cpml(4, 4)});
  // Copied before any source is added, so both runs start from identical fields and differ only in
  // the direction's scale.
  auto twin = cube;
  // The polarization has a part along the direction, and both runs still match each other.
  PlaneWave up{pulse(), {0, 0, 8}, {12, 12, 20}, {0, 0, 1}, {1, 0.5, 3}, 1.0};
  ASSERT_TRUE(cube.add_plane_wave(up));
  up.direction = {0, 0, 3};
  ASSERT_TRUE(twin.add_plane_wave(up));
  for (int i = 0; i < 60; ++i) {
    cube.step();
    twin.step();
  }
  EXPECT_TRUE(same_state(cube, twin));
  // Ex at cell (6, 6, 15), the middle of the 12 x 12 x 30 grid, is nonzero, so the wave did reach
  // the box.
  EXPECT_GT(std::abs(cube.e[0][6 + 12 * (6 + 12 * 15)]), 0.0);

  // (1, 1, 0) polarized (1, -1, 0): both drives straddle their E points.
  const auto diagonal = sources::PlaneWaveRun::make(s, {pulse(), {10, 8, 0}, {25, 12, 1}, {1, 1, 0}, {1, -1, 0}, 1.0});
  ASSERT_TRUE(diagonal);
  // A diagonal direction and polarization need four drives, two on component 0 and then two on
  // component 1, with each pair two line points apart and of equal amplitude.
  ASSERT_EQ(diagonal->drive.size(), 4u);
  EXPECT_EQ(diagonal->drive[0].component, 0);
  EXPECT_EQ(diagonal->drive[2].component, 1);
  EXPECT_EQ(diagonal->drive[1].index - diagonal->drive[0].index, 2u);
  EXPECT_EQ(diagonal->drive[0].amplitude, diagonal->drive[1].amplitude);
}

TEST(PlaneWave, RefusalsInOrder) {
  const Grid3d grid{40, 20, 1, 0.05, 0.05, 0.05, 0, 0, 0};
  auto s = make(grid, uniform(1), {cpml(5, 5), wall(), periodic()});
  const PlaneWave good{pulse(), {10, 8, 0}, {25, 12, 1}, {1, 0, 0}, {0, 1, 0}, 1.0};
  // Copies the valid wave and applies one change, so each case fails only by what its lambda sets.
  const auto with = [&](auto change) {
    auto w = good;
    change(w);
    return w;
  };
  // Extreme directions and faces test the overflow-free size arithmetic behind the messages.
  const auto big = std::numeric_limits<std::int64_t>::max(), small = std::numeric_limits<std::int64_t>::min();
  const auto huge = std::numeric_limits<std::size_t>::max();
  // Cases that break several rules report only the first check: direction before permittivity,
  // permittivity before the box, box axes in X, Y, Z order, then the direction's size,
  // polarization and the medium.
  struct Case {
    PlaneWave wave;
    std::string message;
  } cases[] = {
      {with([](auto& w) { w.direction = {0, 0, 0}, w.eps = -1; }), "invalid fdtd: a plane wave's direction can't be zero"},
      {with([](auto& w) { w.eps = 0, w.low[0] = 0; }), "invalid fdtd: the background's permittivity must be positive, got 0"},
      {with([](auto& w) { w.eps = std::numeric_limits<double>::infinity(); }), "invalid fdtd: the background's permittivity must be positive, got inf"},
      {with([](auto& w) { w.low[0] = 5; }), "invalid fdtd: along X the box's faces, nodes 5 and 25, must be in order and a cell clear of the CPMLs (5 and 5 cells) and the ends of 40 cells"},
      {with([](auto& w) { w.low[0] = 6, w.high[0] = 34; }), ""},
      {with([](auto& w) { w.high[0] = 35; }), "invalid fdtd: along X the box's faces, nodes 10 and 35, must be in order and a cell clear of the CPMLs (5 and 5 cells) and the ends of 40 cells"},
      {with([](auto& w) { w.high[0] = 10; }), "invalid fdtd: along X the box's faces, nodes 10 and 10, must be in order and a cell clear of the CPMLs (5 and 5 cells) and the ends of 40 cells"},
      {with([](auto& w) { w.high[0] = huge; }), "invalid fdtd: along X the box's faces, nodes 10 and 18446744073709551615, must be in order and a cell clear of the CPMLs (5 and 5 cells) and the ends of 40 cells"},
      {with([](auto& w) { w.low[1] = 0; }), "invalid fdtd: along Y the box's faces, nodes 0 and 12, must be in order and a cell clear of the CPMLs (0 and 0 cells) and the ends of 20 cells"},
      {with([](auto& w) { w.high[1] = 19; }), ""},
      {with([](auto& w) { w.high[1] = 20; }), "invalid fdtd: along Y the box's faces, nodes 8 and 20, must be in order and a cell clear of the CPMLs (0 and 0 cells) and the ends of 20 cells"},
      {with([](auto& w) { w.direction = {2, 0, 4}; }), "invalid fdtd: along the periodic Z the box must be whole (0 to 1) and the direction zero, got 0 to 1 and 2"},
      {with([](auto& w) { w.high[2] = 0; }), "invalid fdtd: along the periodic Z the box must be whole (0 to 1) and the direction zero, got 0 to 0 and 0"},
      {with([=](auto& w) { w.direction = {big, 1, 0}; }), "invalid fdtd: the direction [9223372036854775807, 1, 0] is too large: its auxiliary line would need 4132070672510939561554 points"},
      {with([=](auto& w) { w.direction = {small, 3, 0}; }), "invalid fdtd: the direction [-9223372036854775808, 3, 0] is too large: its auxiliary line would need 4132070672510939562025 points"},
      {with([=](auto& w) { w.direction = {small, 0, 0}; }), ""},  // reduces to (-1, 0, 0)
      {with([](auto& w) { w.polarization = {2, 0, 0}; }), "invalid fdtd: the polarization [2.0, 0.0, 0.0] has nothing across the direction [1, 0, 0]"},
      {with([](auto& w) { w.direction = {-4, 0, 0}, w.polarization = {-1, 1e-13, 0}; }), "invalid fdtd: the polarization [-1.0, 1e-13, 0.0] has nothing across the direction [-1, 0, 0]"},
      {with([](auto& w) { w.eps = 2; }), "invalid fdtd: the medium on the box's surface must be uniform, with the permittivity 2 and no conductivity"},
  };
  // make only validates and builds; even the cases that pass leave plane_waves empty, which the
  // next assertion relies on.
  for (const auto& c : cases) {
    const auto added = sources::PlaneWaveRun::make(s, c.wave);
    EXPECT_EQ(added ? std::string() : added.error().message(), c.message);
  }
  EXPECT_TRUE(s.plane_waves.empty());
  // The same wave can be added twice; each add returns the next index.
  EXPECT_EQ(s.add_plane_wave(good), 0u);
  EXPECT_EQ(s.add_plane_wave(good), 1u);
  EXPECT_FALSE(s.blocking(8));

  // A Bloch phase is refused before the zero direction is looked at.
  auto twisted = make(grid, uniform(1), {cpml(5, 5), wall(), periodic(0.5)});
  EXPECT_EQ(twisted.add_plane_wave(with([](auto& w) { w.direction = {0, 0, 0}; })).error().message(),
            "invalid fdtd: a plane wave needs real fields: with a Bloch phase, launch a Current with it instead");
}

// After the pulse has crossed, the scattered region holds only rounding.
TEST(PlaneWave, BoxDoesNotLeak) {
  // Axial, diagonal and steep directions, each on a flat grid (one periodic Z cell) and a full 3-D
  // one.
  struct Case {
    std::array<std::int64_t, 3> direction;
    bool three_d;
  } cases[] = {{{1, 0, 0}, false}, {{1, 1, 0}, false}, {{1, 2, 0}, false},
               {{1, 0, 0}, true},  {{1, 1, 0}, true},  {{1, 2, 0}, true}};
  for (const auto& c : cases) {
    const std::size_t nx = 36, ny = 32, nz = c.three_d ? 24 : 1;
    const Grid3d grid{nx, ny, nz, 0.05, 0.04, 0.045, 0, 0, 0};
    // Courant number 0.5, the same as the slab test.
    auto s = make(grid, uniform(1), {cpml(6, 6), cpml(6, 6), c.three_d ? cpml(5, 5) : periodic()}, 0.5);
    const std::array<std::size_t, 3> low{10, 10, c.three_d ? 9u : 0u}, high{25, 21, c.three_d ? 15u : 1u};
    ASSERT_TRUE(s.add_plane_wave({pulse(), low, high, c.direction, {0, 0.3, 1}, 1.0}));
    double outside = 0, inside = 0;
    // 700 steps let the pulse cross the box; the maxima are taken over every step, not just the
    // last.
    for (int n = 0; n < 700; ++n) {
      s.step();
      // The loops skip the six CPML cells at each end of X and Y.
      for (std::size_t z = 0; z < nz; ++z)
        for (std::size_t y = 6; y < ny - 6; ++y)
          for (std::size_t x = 6; x < nx - 6; ++x) {
            // Only cells more than one past a face count as outside and only cells strictly
            // between the faces as inside; the faces and their neighbours are left out of both.
            const bool out = x + 1 < low[0] || x > high[0] + 1 || y + 1 < low[1] || y > high[1] + 1 ||
                             (c.three_d && (z + 1 < low[2] || z > high[2] + 1));
            const bool in = x > low[0] && x < high[0] && y > low[1] && y < high[1] &&
                            (!c.three_d || (z > low[2] && z < high[2]));
            for (std::size_t k = 0; k < 3; ++k) {
              // Fields are stored x-fastest: index x + nx (y + ny z).
              const double v = std::abs(s.e[k][x + nx * (y + ny * z)]);
              if (out) outside = std::max(outside, v);
              if (in) inside = std::max(inside, v);
            }
          }
    }
    // Inside must reach 0.5 so that a dead source can't pass the leak check.
    EXPECT_GT(inside, 0.5);
    EXPECT_LT(outside / inside, 1e-12) << c.direction[0] << c.direction[1] << " " << c.three_d;
  }
}

// A slab in a one-dimensional box: the reflectance read in the scattered
// region converges to the Airy formula at second order in the step, and
// agrees with meep's plane wave on the same slab, grid and Courant number.
TEST(PlaneWave, SlabReflectanceConvergesToAiry) {
  const double f = 1.0, n = 2.0, thickness = 0.3, left = 4.0;
  const auto reflectance = [&](double h) {
    // Rounds a length to whole cells, e.g. 8.0 at h = 0.02 gives 400.
    const auto cells = [h](double x) { return static_cast<std::size_t>(std::lround(x / h)); };
    const std::size_t nx = cells(8.0), pml = cells(0.5);
    // Faces a quarter step off the nodes: no sample sits on them.
    const auto slab = [&](double x, double, double) {
      // The slab's faces sit at left + h/4 and left + thickness + h/4, so both fall between
      // samples.
      return x >= left + h / 4 && x < left + thickness + h / 4 ? n * n : 1.0;
    };
    // Power at frequency f of Ey at one node, from a Fourier sum over the run.
    const auto spectrum = [&](const fdfd::three::Permittivity& eps, std::size_t at) {
      auto s = make({nx, 1, 1, h, h, h, 0, 0, 0}, eps, {cpml(pml, pml), periodic(), periodic()}, 0.5);
      const Waveform w{Waveform::Gaussian{*units::Frequency::natural(f), 3.0, 12.0}};
      EXPECT_TRUE(s.add_plane_wave({w, {cells(1.0), 0, 0}, {cells(7.0), 1, 1}, {1, 0, 0}, {0, 1, 0}, 1.0}));
      std::complex<double> sum;
      // Runs until t = 70, long enough for the reflection to pass the sampling point.
      while (static_cast<double>(s.steps) * s.dt < 70.0) {
        s.step();
        // Each term is taken at the time steps x dt reached after that step.
        sum += s.e[1][at] * std::polar(1.0, 2 * std::numbers::pi * f * static_cast<double>(s.steps) * s.dt);
      }
      return std::norm(sum);
    };
    // Samples at 0.8, left of the box's face at 1.0, where only the reflected wave travels, and
    // divides by the incident power at 2.0 inside the box with no slab.
    return spectrum(slab, cells(0.8)) / spectrum(uniform(1), cells(2.0));
  };
  // For n = 2, r12 = -1/3; phase is the round trip through the slab, 2 n (2 pi f) thickness.
  const std::complex<double> r12 = (1 - n) / (1 + n), phase = std::polar(1.0, 2 * n * 2 * std::numbers::pi * f * thickness);
  const double airy = std::norm(r12 * (1.0 - phase) / (1.0 - r12 * r12 * phase));
  const double r_coarse = reflectance(0.02);
  const double coarse = std::abs(r_coarse - airy), fine = std::abs(reflectance(0.01) - airy);
  EXPECT_LT(fine, 2e-3) << airy;
  // At second order, halving the step cuts the error by about 4; the test asks for more than 3.
  EXPECT_GT(coarse / fine, 3.0) << coarse << " " << fine;

  // The convergence checks have already run; only the meep comparison is skipped.
  if (const auto missing = peers_missing()) GTEST_SKIP() << *missing;
  // The script gets the values of the coarse run: step 0.02, index 2, thickness 0.3, frequency 1
  // and Courant number 0.5.
  const auto peer = run_peer("meep_slab.py", "0.02 2 0.3 1 0.5", "R ");
  ASSERT_EQ(peer.size(), 1u) << "meep_slab.py gave no reflectance";
  // Both average the permittivity at the faces.
  EXPECT_NEAR(r_coarse, peer[0][0], 1e-3);
}

}  // namespace
}  // namespace quarnelite::fdtd
