// What running transforms add to an FDTD step, and what the Bloch twin costs.
//
// A periodic box of n^3 cells (default 256), eps 2.1, on all threads: the
// plain step; then one add_dft plane (all six components over the z = n/2
// plane) and one flux plane (normal z, whole plane) at N = 1, 2, 5, 10, 20,
// 50 frequencies: the step time with them and the time of their recording
// alone, per step and per transformed value; then the same box with a
// Bloch twin (k != 0 along x). Goal: N <= 10 adds less than 10% to the step.
//
// Usage: bench_fdtd_monitors [--size=256] [--steps=10] [--meep=PATH/meep_monitors.py]
// With --meep, the peer script runs the same plane monitors in meep on the
// same box (one process) and its cost per frequency is printed beside ours.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fdtd/bloch.hpp"
#include "fdtd/simulation.hpp"
#include "pool/pool.hpp"
#include "speed.hpp"

using namespace quarnelite;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per step, best of three runs of `steps` steps.
double step_seconds(fdtd::Simulation& s, int steps) {
  double best = 1e30;
  for (int r = 0; r < 3; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) s.step();
    best = std::min(best, seconds_since(t0) / steps);
  }
  return best;
}

std::string run_peer(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = 256;
  int steps = 10;
  std::string meep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--size=", 0) == 0)
      n = std::stoul(arg.substr(7));
    else if (arg.rfind("--steps=", 0) == 0)
      steps = std::stoi(arg.substr(8));
    else if (arg.rfind("--meep=", 0) == 0)
      meep = arg.substr(7);
    else {
      std::fprintf(stderr, "usage: %s [--size=256] [--steps=10] [--meep=meep_monitors.py]\n", argv[0]);
      return 2;
    }
  }
  const double d = 0.1;
  const fdfd::three::Grid3d grid{n, n, n, d, d, d, 0, 0, 0};
  const fdtd::Boundary periodic{fdtd::Boundary::Bloch{0}};
  auto made = fdtd::Simulation::new_parallel(
      grid, [](double, double, double) { return 2.1; },
      fdtd::Boundaries{{periodic, periodic, periodic}, {1e-8, std::nullopt, 3, 1, 0}}, 0.5);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message().c_str());
    return 1;
  }
  fdtd::Simulation& s = *made;
  bench::randomise(s);
  s.step();
  const double plain = step_seconds(s, steps);
  const double plane_cells = static_cast<double>(n * n);
  std::printf("FDTD periodic box %zu^3, %zu threads, %d steps per timing (best of 3)\n", n, pool::threads(), steps);
  std::printf("plain step: %.4f s\n", plain);
  std::printf("%6s %12s %12s %10s %22s\n", "N", "step_s", "record_s", "added", "ns per plane-cell-freq");
  for (std::size_t count : {1, 2, 5, 10, 20, 50}) {
    s.monitors = {};
    std::vector<double> frequencies(count);
    for (std::size_t j = 0; j < count; ++j) frequencies[j] = 0.5 + 0.01 * static_cast<double>(j);
    if (!s.add_dft({0, 0, n / 2}, {n - 1, n - 1, n / 2}, frequencies) ||
        !s.add_flux({fdfd::three::Axis::Z, n / 2, {}}, frequencies)) {
      std::fprintf(stderr, "monitors refused\n");
      return 1;
    }
    const double with = step_seconds(s, steps);
    // The transforms' own share, timed alone: less noisy than a difference of steps.
    const fdtd::monitors::Fields fields{&s.e, &s.h};
    double record = 1e30;
    for (int r = 0; r < 3; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < steps; ++i) s.monitors.record(s.grid, fields, nullptr, {1.0, 0.5}, s.dt);
      s.monitors.flush();
      record = std::min(record, seconds_since(t0) / steps);
    }
    // Six components of the DFT plane, four series of the flux plane (two of them two cells deep).
    const double values = plane_cells * static_cast<double>(count) * (6 + 6);
    std::printf("%6zu %12.4f %12.5f %9.1f%% %22.3f\n", count, with, record, 100 * record / plain,
                record / values * 1e9);
    std::fflush(stdout);
  }
  s.monitors = {};
  // The same box with a Bloch twin: the stencils do not depend on k.
  s.boundaries[0] = fdtd::Boundary{fdtd::Boundary::Bloch{0.5}};
  if (auto twin = fdtd::bloch::Bloch::make(s)) s.twin = fdtd::Boxed<fdtd::bloch::Bloch>(std::move(*twin));
  const double twinned = step_seconds(s, steps);
  std::printf("twin step: %.4f s (%.2f x the plain step)\n", twinned, twinned / plain);
  if (!meep.empty()) {
    const std::string out =
        run_peer("/usr/bin/python3 " + meep + " " + std::to_string(n) + " " + std::to_string(steps) + " 2>/dev/null");
    // The peer's own lines start with two spaces; meep's chatter does not.
    std::string lines;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = std::min(out.find('\n', at), out.size());
      if (out.compare(at, 2, "  ") == 0) lines += out.substr(at, end - at) + "\n";
      at = end + 1;
    }
    std::printf("meep (one process), same plane monitors (added time from step differences):\n%s",
                lines.empty() ? "  did not run\n" : lines.c_str());
  }
  return 0;
}
