// Surface injections (a plane-wave box, a beam, a mode source) and mode
// monitors run in parallel: the fields and transforms must not depend on the
// number of threads.
#include <gtest/gtest.h>

#include <cstring>

#include "fdtd/simulation.hpp"
#include "helpers.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {
namespace {

using fdfd::three::Axis;
using namespace testing;

// A mode record of varied values: its content only has to reach the fields.
fdfd::three::ports::PortMode3d mode_on(Axis normal, std::size_t plane, std::size_t n1, std::size_t n2, double k0,
                                       double step) {
  fdfd::three::ports::PortMode3d mode;
  mode.extent = {n1, n2};
  for (std::size_t i = 0; i < 2 * n1 * n2; ++i) mode.transverse.push_back({std::sin(0.1 * i), std::cos(0.07 * i)});
  for (std::size_t i = 0; i < n1 * n2; ++i) mode.longitudinal.push_back({0.1 * std::cos(0.3 * i), 0.0});
  mode.plane = plane;
  mode.k0 = k0;
  mode.step = step;
  mode.propagation = {1.3 * k0, 0.0};
  mode.normal = normal;
  return mode;
}

TEST(Injections, SameBitsOnAnyThreadCount) {
  const std::size_t nx = 44, ny = 38, nz = 30;
  const double d = 0.05;
  auto start = make({nx, ny, nz, d, d, 0.045, 0, 0, 0}, uniform(1), {cpml(5, 5), cpml(5, 5), cpml(5, 5)}, 0.5);
  const Waveform w{Waveform::Gaussian{*units::Frequency::natural(1.0), 1.0, 3.0}};
  const sources::GaussianBeam beam{Axis::X, 7, fdfd::ports::Direction::Forward, {0.9, 0.7}, 0.4, 0.5,
                                   Axis::Y, 0.2, sources::BeamPolarization::Parallel, 1.0};
  ASSERT_TRUE(start.add_beam(beam, w));
  const double k0 = (2 / start.dt) * std::sin(std::numbers::pi * start.dt);
  ASSERT_TRUE(start.add_mode_source(mode_on(Axis::Y, 6, nz, nx, k0, d), fdfd::ports::Direction::Backward, w));
  const std::vector modes{mode_on(Axis::Z, 7, nx, ny, k0, 0.045), mode_on(Axis::X, 40, ny, nz, k0, d)};
  ASSERT_TRUE(start.add_mode_monitor(modes));
  // A set that drives its points several times each, its repeats in other chunks.
  sources::Applied repeats{w, {}, Field::E};
  for (std::size_t i = 0; i < 9000; ++i)
    repeats.entries.push_back({static_cast<std::uint8_t>(i % 3), 20 + nx * (19 + ny * (i % 11)), {0.5, 0.1 * (i % 5)}});
  start.currents.push_back(repeats);
  // More than one task per list: current sets run in chunks of 1024 entries.
  for (const std::size_t set : {0, 2, 3}) ASSERT_GT(start.currents[set].entries.size(), 1024u);

  // The box keeps the row-parallel kernel; without it, both kernels.
  auto boxed = start, row = start, tiled = start;
  ASSERT_TRUE(boxed.add_plane_wave({w, {12, 9, 8}, {36, 30, 23}, {1, 2, 1}, {0, 0.3, 1}, 1.0}));
  ASSERT_GT(boxed.plane_waves[0].e_tasks.size(), 2u);
  row.kernel = Kernel::RowParallel;
  tiled.kernel = Kernel::TwoPhase;
  tiled.tile_rows = 4;
  ASSERT_TRUE(tiled.blocking(8) && kernel::blocked::blockable(tiled.grid, tiled.e_stencil, tiled.h_stencil));

  const auto run = [](const Simulation& from, std::size_t threads) {
    Simulation s = from;
    pool::with_threads(threads, [&] {
      for (int i = 0; i < 30; ++i) s.step();
    });
    return s;
  };
  const auto transforms = [](const Simulation& s) {
    std::vector<std::complex<double>> all;
    for (const auto& m : s.monitors.modes()[0])
      for (const auto& series : m.dft.series) all.insert(all.end(), series.values.begin(), series.values.end());
    return all;
  };
  const auto same = [&](const Simulation& a, const Simulation& b) {
    const auto x = transforms(a), y = transforms(b);
    return same_state(a, b) && x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0;
  };
  const Simulation one = run(boxed, 1), reference = run(row, 1);
  EXPECT_FALSE(same_state(boxed, one));
  for (const std::size_t threads : {3u, 8u}) {
    EXPECT_TRUE(same(one, run(boxed, threads))) << "box, " << threads << " threads";
    EXPECT_TRUE(same(reference, run(row, threads))) << "row-parallel, " << threads << " threads";
  }
  for (const std::size_t threads : {1u, 8u}) EXPECT_TRUE(same(reference, run(tiled, threads))) << threads << " threads";
}

}  // namespace
}  // namespace quarnelite::fdtd
