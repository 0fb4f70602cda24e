// An fdfd job's wavelength sweep, timed per wavelength: a straight 500 nm
// soi_220 strip across a square window of about `cells` cells at a 20 nm step
// (PMLs of 20 cells), a port near each end, `wavelengths` values from
// 1.55 um in steps of 0.01 um. The first wavelength chooses the direct
// solver and analyses the sparsity; the later ones reuse it, solved in
// parallel chunks as the job's sweep does (width from the memory budget and
// the thread count). Prints the first wavelength's seconds, the later ones'
// mean wall seconds per wavelength, and the peak resident memory.
//
// Usage: bench_job_fdfd_sweep [--cells=1000000] [--wavelengths=11]
//          [--threads=N] [--write-device=PREFIX]
// --write-device writes PREFIX.txt ("nx ny dx npml port columns...") and
// PREFIX.eps (the permittivity at the cell centres, float64, x fastest), the
// form bench/fdfd/ceviche_compare.py --ceviche-case reads, so that
// bench/job/fdfd/sweep_ceviche.py can solve the same cells with ceviche.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "job/fdfd/device.hpp"
#include "job/fdfd/run.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"
#include "run/job.hpp"

using namespace quarnelite;

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double peak_rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

std::string option(int argc, char** argv, const std::string& name, const std::string& fallback) {
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg.rfind("--" + name + "=", 0) == 0) return arg.substr(name.size() + 3);
  }
  return fallback;
}

int sweep(int argc, char** argv) {
  const double cells = std::stod(option(argc, argv, "cells", "1000000"));
  const int count = std::stoi(option(argc, argv, "wavelengths", "11"));
  const std::string prefix = option(argc, argv, "write-device", "");
  const double step = 0.02, half = std::round(std::sqrt(cells) / 2) * step;
  const double port = half - 26 * step;
  const std::string text = fmt::format(
      "name = \"sweep\"\n[task]\nkind = \"fdfd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\n"
      "x_um = [{0}, {1}]\ny_um = [{0}, {1}]\nstep_nm = 20\npml_cells = 20\n"
      "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [{2}, 0.5]\n"
      "[[task.port]]\nx_um = {3}\nside = \"left\"\n[[task.port]]\nx_um = {4}\nside = \"right\"\n",
      -half, half, 4 * half, -port, port);
  auto job = run::Job::parse_as(text, run::Format::Toml);
  if (!job) return std::fprintf(stderr, "%s\n", job.error().message().c_str()), 1;
  auto device = job::fdfd::Device::make(*job);
  if (!device) return std::fprintf(stderr, "%s\n", device.error().message().c_str()), 1;
  const auto& grid = device->grid;
  std::printf("cells %zu x %zu, threads %zu\n", grid.nx, grid.ny, pool::threads());

  if (!prefix.empty()) {
    auto eps = pool::unstopped(
        job::fdfd::plane(device->structure, device->core, device->polarization, 1.55, grid, pool::never_stop()));
    if (!eps) return std::fprintf(stderr, "%s\n", eps.error().message().c_str()), 1;
    std::vector<double> values;
    for (std::size_t j = 0; j < grid.ny; ++j)
      for (std::size_t i = 0; i < grid.nx; ++i)
        values.push_back((*eps)(grid.x0 + (i + 0.5) * grid.dx, grid.y0 + (j + 0.5) * grid.dy));
    std::ofstream(prefix + ".eps", std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 8));
    std::ofstream header(prefix + ".txt");
    header << grid.nx << ' ' << grid.ny << ' ' << grid.dx << ' ' << device->pml();
    for (const auto& given : device->task.port) header << ' ' << job::fdfd::place(grid, device->boundaries, given)->column;
    header << '\n';
  }

  auto start = Clock::now();
  auto first = device->solve(nullptr, 1.55);
  if (!first) return std::fprintf(stderr, "%s\n", first.error().message().c_str()), 1;
  std::printf("first %.3f s (|S21| %.4f)\n", seconds_since(start), std::abs(first->s[1][0]));

  const std::size_t width = job::fdfd::sweep_width(grid.nx * grid.ny, pool::threads());
  start = Clock::now();
  bool failed = false;
  for (int begin = 1; begin < count; begin += static_cast<int>(width)) {
    const std::size_t chunk = std::min<std::size_t>(width, static_cast<std::size_t>(count - begin));
    pool::for_each(chunk, [&](std::size_t c) {
      if (!device->solve(&first->solver, 1.55 + 0.01 * static_cast<double>(begin + static_cast<int>(c))))
        failed = true;
    });
  }
  if (count > 1)
    std::printf("later %.3f s per wavelength (width %zu)%s\n", seconds_since(start) / (count - 1), width,
                failed ? ", a solve failed" : "");
  std::printf("peak_rss_mb %.0f\n", peak_rss_mb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string threads = option(argc, argv, "threads", "");
  int status = 0;
  if (threads.empty()) return sweep(argc, argv);
  pool::with_threads(static_cast<std::size_t>(std::stoul(threads)), [&] { status = sweep(argc, argv); });
  return status;
}
