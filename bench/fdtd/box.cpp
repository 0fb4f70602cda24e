// FDTD stepping speed against the machine's memory bandwidth.
//
// A periodic box of uniform permittivity 2.1 (n^3 cells, n = 64 and 256),
// 100 leapfrog steps without sources or monitors, on 1 thread and on all of
// them. A STREAM-like triad a = b + s c measured in the same run gives the
// bandwidth; a leapfrog cell update must move at least 168 bytes (H: read E,
// read and write H, 72; E: read H, read and write E, read dt/eps, 96), so
// bandwidth / 168 is the bound on cell updates per second.
//
// The set-up (sampling the permittivity, 8 samples per cell and axis) is
// timed too, and set beside the time of a 1000-step run at the measured rate
// (goal: under 25%).
//
// Usage: bench_fdtd_box [--sizes=64,256] [--steps=100] [--meep=PATH/meep_box.py]
// With --meep, the peer script is run with /usr/bin/python3 on the same boxes
// (one core) and the ratios of stepping rates and of set-up times are
// reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fdtd/simulation.hpp"
#include "pool/pool.hpp"
#include "speed.hpp"

using namespace quarnelite;

namespace {

using bench::bytes_per_cell_update;
using bench::seconds_since;
using bench::triad_gbs;

struct Timing {
  double setup_s, mcells;
};

Timing fdtd_box(std::size_t n, int steps) {
  const double d = 0.1;  // 10 cells per um, as the peer script
  const fdfd::three::Grid3d grid{n, n, n, d, d, d, 0, 0, 0};
  const fdtd::Boundary periodic{fdtd::Boundary::Bloch{0}};
  const auto t0 = std::chrono::steady_clock::now();
  auto made = fdtd::Simulation::new_parallel(
      grid, [](double, double, double) { return 2.1; },
      fdtd::Boundaries{{periodic, periodic, periodic}, {1e-8, std::nullopt, 3, 1, 0}}, 0.5);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message().c_str());
    std::exit(1);
  }
  fdtd::Simulation& s = *made;
  const double setup = seconds_since(t0);
  bench::randomise(s);
  s.step();
  s.step();
  const auto t1 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) s.step();
  const double elapsed = seconds_since(t1);
  return {setup, static_cast<double>(grid.cells()) * steps / elapsed / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = bench::options(argc, argv, {{64, 256}, 100, {}});
  if (!parsed) return 2;
  const std::vector<std::size_t>& sizes = parsed->sizes;
  const int steps = parsed->steps;
  const std::string& meep = parsed->meep;
  const std::size_t all = pool::threads();
  const std::size_t triad_count = std::size_t{32} << 20;  // 256 MiB per array
  std::printf("FDTD periodic box, eps 2.1, %d steps, %zu threads available\n", steps, all);
  std::vector<Timing> one_thread(sizes.size());
  std::printf("%8s %8s %10s %12s %12s %12s %10s %12s\n", "cells", "threads", "setup_s", "Mcell/s", "triad_GB/s",
              "bound_Mc/s", "of_bound", "setup/1000");
  for (std::size_t threads : {std::size_t{1}, all}) {
    double bandwidth = 0;
    pool::with_threads(threads, [&] { bandwidth = triad_gbs(triad_count); });
    const double bound = bandwidth * 1e9 / bytes_per_cell_update / 1e6;
    for (std::size_t size = 0; size < sizes.size(); ++size) {
      const std::size_t n = sizes[size];
      Timing t{};
      pool::with_threads(threads, [&] { t = fdtd_box(n, steps); });
      if (threads == 1) one_thread[size] = t;
      // The set-up against the stepping of a 1000-step run at the measured rate.
      const double thousand_s = static_cast<double>(n * n * n) * 1000 / (t.mcells * 1e6);
      std::printf("%6zu^3 %8zu %10.2f %12.1f %12.1f %12.1f %9.0f%% %11.1f%%\n", n, threads, t.setup_s, t.mcells,
                  bandwidth, bound, 100 * t.mcells / bound, 100 * t.setup_s / thousand_s);
      std::fflush(stdout);
    }
    if (threads == all) break;
  }
  if (!meep.empty()) {
    std::printf("meep, one core, the same boxes (ours: the 1-thread figures above):\n");
    for (std::size_t size = 0; size < sizes.size(); ++size) {
      const std::size_t n = sizes[size];
      const Timing& ours = one_thread[size];
      const bench::Peer peer = bench::meep_run(meep, n, steps);
      if (peer.mcells > 0)
        std::printf("%6zu^3: stepping ours %.1f Mcell/s, meep %.1f Mcell/s, ratio %.2f; set-up ours %.2f s, meep %.2f s, "
                    "ratio %.2f\n",
                    n, ours.mcells, peer.mcells, ours.mcells / peer.mcells, ours.setup_s, peer.setup_s,
                    ours.setup_s / peer.setup_s);
      else
        std::printf("%6zu^3: ours %.1f Mcell/s, set-up %.2f s; meep did not run\n", n, ours.mcells, ours.setup_s);
      std::fflush(stdout);
    }
  }
  return 0;
}
