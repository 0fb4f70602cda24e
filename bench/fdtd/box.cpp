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

using namespace quarnelite;

namespace {

constexpr double bytes_per_cell_update = 168;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of five triads over three arrays of `count` doubles, in GB/s (3 x 8 bytes an element).
double triad_gbs(std::size_t count) {
  std::unique_ptr<double[]> a(new double[count]), b(new double[count]), c(new double[count]);
  const std::size_t grain = 1 << 16;
  pool::for_chunks(count, grain, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) a[i] = 0, b[i] = 1, c[i] = 2;
  });
  double best = 1e30;
  for (int r = 0; r < 5; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    pool::for_chunks(count, grain, [&](std::size_t begin, std::size_t end) {
      double* __restrict x = a.get();
      const double* __restrict y = b.get();
      const double* __restrict z = c.get();
      for (std::size_t i = begin; i < end; ++i) x[i] = y[i] + 3.0 * z[i];
    });
    best = std::min(best, seconds_since(t0));
  }
  if (a[count / 2] != 7.0) std::fprintf(stderr, "triad: wrong result\n");
  return 3.0 * static_cast<double>(count) * 8 / best / 1e9;
}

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
  // Non-zero fields, so that no step runs on zeros or subnormals.
  pool::for_each(3, [&](std::size_t c) {
    std::mt19937_64 rng(c);
    std::uniform_real_distribution<double> u(-1, 1);
    for (double& v : s.e[c]) v = u(rng);
    for (double& v : s.h[c]) v = u(rng);
  });
  s.step();
  s.step();
  const auto t1 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) s.step();
  const double elapsed = seconds_since(t1);
  return {setup, static_cast<double>(grid.cells()) * steps / elapsed / 1e6};
}

struct Peer {
  double mcells = 0, setup_s = 0;  // 0 when the script did not run
};

double figure(const std::string& out, const std::string& key) {
  const auto at = out.find(key);
  return at == std::string::npos ? 0 : std::atof(out.c_str() + at + key.size());
}

// Runs the peer script and reads its "Mcell_updates_per_s=" and "setup_s=" figures.
Peer meep_run(const std::string& script, std::size_t n, int steps) {
  const std::string command = "/usr/bin/python3 " + script + " " + std::to_string(n) + " " + std::to_string(steps) +
                              " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  const Peer peer{figure(out, "Mcell_updates_per_s="), figure(out, "setup_s=")};
  if (peer.mcells > 0) std::printf("  peer: %s", out.c_str());
  return peer;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes{64, 256};
  int steps = 100;
  std::string meep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      for (std::size_t p = 8; p < arg.size();) {
        const std::size_t comma = arg.find(',', p);
        sizes.push_back(std::stoul(arg.substr(p, comma - p)));
        p = comma == std::string::npos ? arg.size() : comma + 1;
      }
    } else if (arg.rfind("--steps=", 0) == 0) {
      steps = std::stoi(arg.substr(8));
    } else if (arg.rfind("--meep=", 0) == 0) {
      meep = arg.substr(7);
    } else {
      std::fprintf(stderr, "usage: %s [--sizes=64,256] [--steps=100] [--meep=meep_box.py]\n", argv[0]);
      return 2;
    }
  }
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
      const Peer peer = meep_run(meep, n, steps);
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
