// The cache-blocked kernel against the row-parallel one, on grids far larger
// than the caches.
//
// A box of uniform permittivity 2.1, n^3 cells (n = 256 and 384), periodic
// along x and closed by conducting walls along y and z (a periodic y or z is
// not blockable), random fields, no sources or monitors. Each box is built
// once (set-up dominates: 384^3 samples the permittivity 87 billion times)
// and then stepped, on 1 thread and on all of them, by:
//   - step() with the row-parallel kernel (tag 3), the blocked kernel's
//     two-phase (tag 0) and pipelined (tag 1) schedules and the automatic
//     choice (tag 2), one step a pass;
//   - step_tiled with N = steps at depths 2, 4 and 8 (pipelined), several
//     steps a pass.
// Tile rows are the automatic choice's, min(16, n / min(threads, 16)), unless
// --rows gives them (tags 0, 1 and step_tiled; the automatic choice keeps its own). A triad
// in the same run gives the bandwidth and bandwidth / 168 bytes the bound of
// a kernel making one pass a step, which only the multi-step path can pass.
// With --repeats=K every kernel runs K times, round after round, and each
// figure is the median: on a shared or virtual machine identical runs can
// differ by 10%, and a ratio to the row kernel is taken within its round.
// Last, each one-step blocked mode takes turns with the row kernel step by
// step on the same box (steps pairs a round, either kernel first every other
// pair): both then see the machine's bandwidth of the same few milliseconds,
// and the ratio of their summed step times is the steadiest figure of the
// run (median and range over the rounds).
//
// Usage: bench_fdtd_blocked [--sizes=256,384] [--steps=100] [--meep=PATH/meep_box.py] [--rows=R] [--repeats=K]
// With --meep the peer runs first, serially, on the same n (its periodic box),
// and every figure is also given as a multiple of the peer's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fdtd/simulation.hpp"
#include "pool/pool.hpp"
#include "speed.hpp"

using namespace quarnelite;

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t m = values.size() / 2;
  return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

using bench::seconds_since;

std::optional<fdtd::Simulation> build(std::size_t n) {
  const double d = 0.1;
  const fdfd::three::Grid3d grid{n, n, n, d, d, d, 0, 0, 0};
  const fdtd::Boundary periodic{fdtd::Boundary::Bloch{0}};
  const fdtd::Boundary wall{fdtd::Boundary::Cpml{0, 0}};
  auto made = fdtd::Simulation::new_parallel(
      grid, [](double, double, double) { return 2.1; },
      fdtd::Boundaries{{periodic, wall, wall}, {1e-8, std::nullopt, 3, 1, 0}}, 0.5);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message().c_str());
    return std::nullopt;
  }
  fdtd::Simulation& s = *made;
  bench::randomise(s);
  return std::move(s);
}

struct Mode {
  const char* name;
  std::optional<fdtd::Kernel> tag;  // through step(); none: step_tiled
  std::size_t depth;
};

// Cell updates per second (millions) of `steps` steps in one mode.
double run(fdtd::Simulation& s, const Mode& mode, std::size_t rows, int steps) {
  const double cells = static_cast<double>(s.grid.cells());
  if (mode.tag) {
    s.kernel = *mode.tag;
    s.tile_rows = rows;
    s.step();  // warm-up
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) s.step();
    return cells * steps / seconds_since(t0) / 1e6;
  }
  const fdtd::Blocking blocking{rows, mode.depth, true};
  s.step_tiled(blocking, 1);  // warm-up
  const auto t0 = std::chrono::steady_clock::now();
  s.step_tiled(blocking, static_cast<std::size_t>(steps));
  return cells * steps / seconds_since(t0) / 1e6;
}

// The row kernel's summed step time over the blocked mode `tag`'s, the two
// taking turns step by step.
double alternated(fdtd::Simulation& s, fdtd::Kernel tag, std::size_t rows, int steps) {
  s.tile_rows = rows;
  double row = 0, blocked = 0;
  for (int i = -1; i < steps; ++i)
    for (int j = 0; j < 2; ++j) {
      const bool is_blocked = (i + j) % 2 != 0;
      s.kernel = is_blocked ? tag : fdtd::Kernel::RowParallel;
      const auto t0 = std::chrono::steady_clock::now();
      s.step();
      if (i >= 0) (is_blocked ? blocked : row) += seconds_since(t0);  // pair -1 warms both up
    }
  return row / blocked;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = bench::options(argc, argv, {{256, 384}, 100, {}});
  if (!parsed) return 2;
  const std::vector<std::size_t>& sizes = parsed->sizes;
  const int steps = parsed->steps;
  const std::string& meep = parsed->meep;
  const Mode modes[] = {
      {"row (tag 3)", fdtd::Kernel::RowParallel, 1},   {"two-phase (tag 0)", fdtd::Kernel::TwoPhase, 1},
      {"pipelined (tag 1)", fdtd::Kernel::Pipelined, 1}, {"automatic (tag 2)", fdtd::Kernel::Automatic, 1},
      {"step_tiled depth 2", std::nullopt, 2},         {"step_tiled depth 4", std::nullopt, 4},
      {"step_tiled depth 8", std::nullopt, 8},
  };
  const std::size_t all = pool::threads();
  std::vector<std::size_t> thread_counts{1};
  if (all > 1) thread_counts.push_back(all);
  std::vector<double> bandwidth(thread_counts.size());
  for (std::size_t t = 0; t < thread_counts.size(); ++t)
    pool::with_threads(thread_counts[t], [&] { bandwidth[t] = bench::triad_gbs(std::size_t{32} << 20); });
  std::printf("FDTD box, x periodic, y and z walls, eps 2.1, %d steps, %zu threads available, tile rows %s\n", steps,
              all, parsed->rows > 0 ? std::to_string(parsed->rows).c_str() : "automatic");
  std::printf("%8s %8s %20s %10s %10s %10s %10s\n", "cells", "threads", "kernel", "Mcell/s", "of_row", "of_bound",
              "of_meep");
  for (std::size_t n : sizes) {
    // Before our box exists, so that the two never share the memory.
    const double peer = meep.empty() ? 0 : bench::meep_run(meep, n, steps).mcells;
    if (!meep.empty() && peer <= 0) std::printf("%6zu^3: meep did not run\n", n);
    const auto t0 = std::chrono::steady_clock::now();
    auto made = build(n);
    if (!made) return 1;
    fdtd::Simulation& s = *made;
    std::printf("%6zu^3 set-up %.1f s\n", n, seconds_since(t0));
    for (std::size_t t = 0; t < thread_counts.size(); ++t) {
      const std::size_t threads = thread_counts[t];
      const std::size_t rows =
          parsed->rows > 0 ? parsed->rows : std::min<std::size_t>(16, n / std::min<std::size_t>(threads, 16));
      const double bound = bandwidth[t] * 1e9 / bench::bytes_per_cell_update / 1e6;
      const std::size_t count = std::size(modes);
      std::vector<std::vector<double>> mcells(count), of_row(count);
      for (int round = 0; round < parsed->repeats; ++round) {
        double row = 0;
        for (std::size_t m = 0; m < count; ++m) {
          double rate = 0;
          pool::with_threads(threads, [&] { rate = run(s, modes[m], rows, steps); });
          if (modes[m].tag == fdtd::Kernel::RowParallel) row = rate;
          mcells[m].push_back(rate);
          of_row[m].push_back(rate / row);
        }
      }
      for (std::size_t m = 0; m < count; ++m) {
        const double rate = median(mcells[m]);
        const auto [low, high] = std::minmax_element(of_row[m].begin(), of_row[m].end());
        std::printf("%6zu^3 %8zu %20s %10.1f %9.2fx %9.0f%% %9.2fx", n, threads, modes[m].name, rate,
                    median(of_row[m]), 100 * rate / bound, peer > 0 ? rate / peer : 0.0);
        if (parsed->repeats > 1) std::printf("  of_row %.2f-%.2f", *low, *high);
        std::printf("\n");
        std::fflush(stdout);
      }
      std::printf("%6zu^3 %8zu triad %.1f GB/s, one-pass bound %.1f Mcell/s\n", n, threads, bandwidth[t], bound);
      for (std::size_t m = 0; m < count; ++m) {
        if (!modes[m].tag || *modes[m].tag == fdtd::Kernel::RowParallel) continue;
        std::vector<double> ratios;
        for (int round = 0; round < parsed->repeats; ++round)
          pool::with_threads(threads, [&] { ratios.push_back(alternated(s, *modes[m].tag, rows, steps)); });
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        std::printf("%6zu^3 %8zu %20s taking turns with the row kernel: %.2fx (rounds %.2f-%.2f)\n", n, threads,
                    modes[m].name, median(ratios), *low, *high);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
