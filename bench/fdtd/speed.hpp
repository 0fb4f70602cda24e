#pragma once
// What the FDTD speed benchmarks share: timing, the machine's triad
// bandwidth, the meep peer and the command line's list of sizes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fdtd/simulation.hpp"
#include "pool/pool.hpp"

namespace quarnelite::bench {

// A leapfrog cell update moves at least 168 bytes (H: read E, read and write
// H, 72; E: read H, read and write E, read dt/eps, 96), so bandwidth / 168
// bounds the cell updates per second of a kernel that makes one pass a step.
constexpr double bytes_per_cell_update = 168;

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of five triads a = b + s c over three arrays of `count` doubles, in
// GB/s (3 x 8 bytes an element), on the threads of the calling context.
inline double triad_gbs(std::size_t count) {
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

// The peer's figures: 0 when the script did not run or did not print one.
struct Peer {
  double mcells = 0, setup_s = 0;
};

// Runs the peer script (meep_box.py) with /usr/bin/python3 and reads its
// "Mcell_updates_per_s=" and "setup_s=" figures.
inline Peer meep_run(const std::string& script, std::size_t n, int steps) {
  const std::string command = "/usr/bin/python3 " + script + " " + std::to_string(n) + " " + std::to_string(steps) +
                              " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  const auto figure = [&](const std::string& key) {
    const auto at = out.find(key);
    return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + key.size());
  };
  const Peer peer{figure("Mcell_updates_per_s="), figure("setup_s=")};
  if (peer.mcells > 0) std::printf("  peer: %s", out.c_str());
  return peer;
}

// "64,256" -> {64, 256}.
inline std::vector<std::size_t> sizes_of(const std::string& list) {
  std::vector<std::size_t> sizes;
  for (std::size_t p = 0; p < list.size();) {
    const std::size_t comma = list.find(',', p);
    sizes.push_back(std::stoul(list.substr(p, comma - p)));
    p = comma == std::string::npos ? list.size() : comma + 1;
  }
  return sizes;
}

// The command line of the box benchmarks: --sizes=a,b,... --steps=K
// --meep=PATH --rows=R --repeats=K; none after printing the usage for
// anything else.
struct Options {
  std::vector<std::size_t> sizes;
  int steps = 100;
  std::string meep;
  std::size_t rows = 0;  // tile rows of the blocked kernel; 0: the automatic choice's
  int repeats = 1;        // rounds over every kernel, for medians on a noisy machine
};

inline std::optional<Options> options(int argc, char** argv, Options given) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--sizes=", 0) == 0) {
      given.sizes = sizes_of(arg.substr(8));
    } else if (arg.rfind("--steps=", 0) == 0) {
      given.steps = std::stoi(arg.substr(8));
    } else if (arg.rfind("--meep=", 0) == 0) {
      given.meep = arg.substr(7);
    } else if (arg.rfind("--rows=", 0) == 0) {
      given.rows = std::stoul(arg.substr(7));
    } else if (arg.rfind("--repeats=", 0) == 0) {
      given.repeats = std::max(1, std::stoi(arg.substr(10)));
    } else {
      std::fprintf(stderr, "usage: %s [--sizes=n,...] [--steps=%d] [--meep=meep_box.py] [--rows=r] [--repeats=k]\n", argv[0],
                   given.steps);
      return std::nullopt;
    }
  }
  return given;
}

// Every E and H value random in [-1, 1), so that no step runs on zeros or
// subnormals.
inline void randomise(fdtd::Simulation& s) {
  pool::for_each(3, [&](std::size_t c) {
    std::mt19937_64 rng(c);
    std::uniform_real_distribution<double> u(-1, 1);
    for (double& v : s.e[c]) v = u(rng);
    for (double& v : s.h[c]) v = u(rng);
  });
}

}  // namespace quarnelite::bench
