// Port modes and mode sources/monitors.
//
// 1. Lattice::port_modes of a silicon strip's plane (0.5 x 0.22 um in silica,
//    a 3 x 2 um section with 0.5 um PMLs, 1.55 um) at the given resolutions,
//    each in its own run of this program (--resolution=R) so that the peak
//    memory (VmHWM) is that solve's; without --resolution it runs itself at
//    20 and 40 cells per um.
// 2. The step of an n^3 uniform box (n from --size, 64 by default; 256 is
//    the goal's box) with and without one mode source and two mode monitors
//    on x planes; the mode is a record of non-zero values (its content does
//    not change the cost).
//
// With --meep=PATH/meep_eigenmode.py, meep's eigenmode solve of the same
// plane runs beside each resolution (system python3, its own process).
//
// Usage: bench_fdtd_mode_ports [--resolution=R] [--size=N] [--steps=S] [--meep=SCRIPT]
// Figures depend on the machine's load: print `uptime` beside them.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fdfd/three/solver3d.hpp"
#include "fdtd/simulation.hpp"

using namespace quarnelite;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void strip_plane(double resolution) {
  const double h = 1 / resolution, width = 3.0, height = 2.0;
  const auto ny = static_cast<std::size_t>(std::lround(width / h)), nz = static_cast<std::size_t>(std::lround(height / h));
  const auto pml = static_cast<std::size_t>(std::lround(0.5 / h));
  const fdfd::three::Grid3d grid{8, ny, nz, h, h, h, 0, 0, 0};
  fdfd::three::Boundaries3d b;
  b.axes = {fdfd::three::AxisBoundary{fdfd::three::AxisBoundary::Pml{0, 0}},
            fdfd::three::AxisBoundary{fdfd::three::AxisBoundary::Pml{pml, pml}},
            fdfd::three::AxisBoundary{fdfd::three::AxisBoundary::Pml{pml, pml}}};
  const auto strip = [&](double, double y, double z) {
    return std::abs(y - width / 2) < 0.25 && std::abs(z - height / 2) < 0.11 ? 3.4757 * 3.4757 : 1.444 * 1.444;
  };
  const auto start_setup = Clock::now();
  const auto setup = fdfd::three::Solver3d::setup(grid, strip, b, 1.55);
  const double setup_s = seconds_since(start_setup);
  const auto start = Clock::now();
  const auto modes = setup->lattice.port_modes(setup->eps, fdfd::three::Axis::X, 3,
                                               {fdfd::three::CellRange{0, ny}, fdfd::three::CellRange{0, nz}}, 2);
  const double solve_s = seconds_since(start);
  if (!modes) {
    std::printf("port_modes failed: %s\n", modes.error().message().c_str());
    return;
  }
  std::printf("port_modes %g cells/um (%zu x %zu plane): set-up %.3f s, solve %.3f s, peak %.0f MiB, n_eff %.5f\n",
              resolution, ny, nz, setup_s, solve_s, peak_rss_mb(),
              modes->front().propagation.real() / setup->lattice.k0());
}

double step_seconds(fdtd::Simulation& s, std::size_t steps) {
  s.step();
  const auto start = Clock::now();
  for (std::size_t i = 0; i < steps; ++i) s.step();
  return seconds_since(start) / static_cast<double>(steps);
}

void box_step(std::size_t n, std::size_t steps) {
  const double d = 0.05;
  const fdfd::three::Grid3d grid{n, n, n, d, d, d, 0, 0, 0};
  const fdtd::Boundaries bounds{{fdtd::Boundary{fdtd::Boundary::Cpml{8, 8}}, fdtd::Boundary{fdtd::Boundary::Bloch{0}},
                                 fdtd::Boundary{fdtd::Boundary::Bloch{0}}},
                                {1e-8, std::nullopt, 3.0, 1.0, 0.0}};
  auto plain = fdtd::Simulation::new_parallel(grid, [](double, double, double) { return 2.1; }, bounds, 0.9);
  if (!plain) {
    std::printf("box: %s\n", plain.error().message().c_str());
    return;
  }
  auto with = *plain;
  const double f = 0.5;
  const double k0 = (2 / with.dt) * std::sin(3.141592653589793 * f * with.dt);
  fdfd::three::ports::PortMode3d mode;
  mode.extent = {n, n};
  mode.transverse.assign(2 * n * n, {0.5, 0.25});
  mode.longitudinal.assign(n * n, {0.1, 0.0});
  mode.plane = n / 4;
  mode.k0 = k0;
  mode.step = d;
  mode.propagation = {k0 * 1.45, 0.0};
  mode.normal = fdfd::three::Axis::X;
  const fdtd::Waveform w{fdtd::Waveform::Gaussian{*units::Frequency::natural(f), 8.0, 30.0}};
  if (auto ok = with.add_mode_source(mode, fdfd::ports::Direction::Forward, w); !ok) {
    std::printf("mode source: %s\n", ok.error().message().c_str());
    return;
  }
  auto up = mode, down = mode;
  up.plane = n / 8;
  down.plane = 3 * n / 4;
  const std::vector<fdfd::three::ports::PortMode3d> both{up, down};
  if (auto ok = with.add_mode_monitor(both); !ok) {
    std::printf("mode monitor: %s\n", ok.error().message().c_str());
    return;
  }
  const double bare = step_seconds(*plain, steps), loaded = step_seconds(with, steps);
  std::printf("box %zu^3: step %.4f s bare, %.4f s with a mode source and two mode monitors (+%.1f%%)\n", n, bare,
              loaded, 100 * (loaded / bare - 1));
}

}  // namespace

int main(int argc, char** argv) {
  double resolution = 0;
  std::size_t size = 64, steps = 20;
  std::string meep;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--resolution=", 0) == 0) resolution = std::atof(arg.c_str() + 13);
    else if (arg.rfind("--size=", 0) == 0) size = std::strtoul(arg.c_str() + 7, nullptr, 10);
    else if (arg.rfind("--steps=", 0) == 0) steps = std::strtoul(arg.c_str() + 8, nullptr, 10);
    else if (arg.rfind("--meep=", 0) == 0) meep = arg.substr(7);
  }
  if (resolution > 0) {
    strip_plane(resolution);
    return 0;
  }
  for (const int r : {20, 40}) {
    const std::string command = std::string(argv[0]) + " --resolution=" + std::to_string(r);
    if (std::system(command.c_str()) != 0) std::printf("the run at %d cells/um failed\n", r);
    if (!meep.empty()) {
      std::fflush(stdout);
      const std::string peer = "/usr/bin/python3 " + meep + " " + std::to_string(r) + " 2>/dev/null | grep '^MEEP'";
      if (std::system(peer.c_str()) != 0) std::printf("meep's run at %d cells/um failed\n", r);
    }
  }
  box_step(size, steps);
  return 0;
}
