// What a plane-wave box and a Gaussian beam add to an FDTD step.
//
// An n^3 box of vacuum (CPML of 8 cells along x and y, periodic z), stepped
// with nothing injected, with a total-field/scattered-field box filling most
// of it (direction (1, 2, 0)), and with a beam entering on an n^2 plane.
// Reports the step time of each (the plain grid on the automatic kernel and
// on the row-parallel one), the overheads in percent, and how long
// add_beam took to set up on its plane.
//
// With --meep=PATH/meep_beam_step.py, meep steps the same grid with and
// without its GaussianBeamSource on the same plane in the same run (system
// python3, its own process, after ours so that the two never overlap).
//
// Usage: bench_fdtd_injection [--n=256] [--steps=20] [--meep=SCRIPT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "fdtd/simulation.hpp"

using namespace quarnelite;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fdtd::Simulation make(std::size_t n) {
  const double d = 0.05;
  const fdfd::three::Grid3d grid{n, n, n, d, d, d, 0, 0, 0};
  const fdtd::Boundary pml{fdtd::Boundary::Cpml{8, 8}}, periodic{fdtd::Boundary::Bloch{0}};
  auto made = fdtd::Simulation::new_parallel(grid, [](double, double, double) { return 1.0; },
                                             fdtd::Boundaries{{pml, pml, periodic}, {1e-8, std::nullopt, 3, 1, 0}},
                                             0.5);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().message().c_str());
    std::exit(1);
  }
  return std::move(*made);
}

// Random non-zero fields, so that no step runs on zeros or subnormals.
double per_step(fdtd::Simulation& s, int steps) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-1, 1);
  for (std::size_t c = 0; c < 3; ++c) {
    for (double& v : s.e[c]) v = u(rng);
    for (double& v : s.h[c]) v = u(rng);
  }
  s.step();  // first touch
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) s.step();
  return seconds_since(t0) / steps;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = 256;
  int steps = 20;
  std::string meep;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--n=", 4) == 0) n = std::stoul(argv[i] + 4);
    else if (std::strncmp(argv[i], "--steps=", 8) == 0) steps = std::stoi(argv[i] + 8);
    else if (std::strncmp(argv[i], "--meep=", 7) == 0) meep = argv[i] + 7;
  }
  const fdtd::Waveform w{fdtd::Waveform::Gaussian{*units::Frequency::natural(1.0), 3.0, 10.0}};

  // One simulation alive at a time: a 256^3 one takes gigabytes.
  // The box keeps the row-parallel kernel, which a plain grid this large
  // leaves for the blocked one: its overhead is against both.
  double base = 0, row = 0, box = 0, with_beam = 0, setup = 0;
  {
    auto plain = make(n);
    base = per_step(plain, steps);
    plain.kernel = fdtd::Kernel::RowParallel;
    row = per_step(plain, steps);
  }
  {
    auto boxed = make(n);
    const fdtd::sources::PlaneWave wave{w, {10, 10, 0}, {n - 11, n - 11, n}, {1, 2, 0}, {0, 0, 1}, 1.0};
    if (const auto added = boxed.add_plane_wave(wave); !added) {
      std::fprintf(stderr, "%s\n", added.error().message().c_str());
      return 1;
  }
    box = per_step(boxed, steps);
  }
  {
    auto beamed = make(n);
    const fdtd::sources::GaussianBeam beam{fdfd::three::Axis::X, 12, fdfd::ports::Direction::Forward,
                                           {0.025 * n, 0.025 * n}, 2.0, 1.0, fdfd::three::Axis::Y, 0.1,
                                           fdtd::sources::BeamPolarization::Perpendicular, 1.0};
    const auto t0 = std::chrono::steady_clock::now();
    if (const auto added = beamed.add_beam(beam, w); !added) {
      std::fprintf(stderr, "%s\n", added.error().message().c_str());
      return 1;
  }
    setup = seconds_since(t0);
    with_beam = per_step(beamed, steps);
  }

  std::printf("grid %zu^3, %d steps\n", n, steps);
  std::printf("plain step        %8.4f s\n", base);
  std::printf("plain row-parallel%8.4f s\n", row);
  std::printf("plane-wave box    %8.4f s  (%+.1f%%; %+.1f%% over the row-parallel step)\n", box,
              100 * (box / base - 1), 100 * (box / row - 1));
  std::printf("beam              %8.4f s  (%+.1f%%), add_beam %.3f s\n", with_beam, 100 * (with_beam / base - 1),
              setup);
  if (!meep.empty()) {
    std::fflush(stdout);
    const std::string peer = "/usr/bin/python3 " + meep + " " + std::to_string(n) + " " + std::to_string(steps) +
                             " 2>/dev/null | grep '^MEEP'";
    if (std::system(peer.c_str()) != 0) std::printf("meep's run failed\n");
  }
  return 0;
}
