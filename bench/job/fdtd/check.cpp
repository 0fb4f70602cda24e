// job::check of a 3-D fdtd job: a silicon strip in a 20 x 4 x 2 um window
// with one mode source, 49 dipoles, 25 flux and 25 mode monitors, at a step
// that gives 2e7 cells (20 nm, the largest grid a job may have) or a
// coarser one (50 nm with CPMLs of 8 cells: 1.28e6 cells). The check plans everything and allocates nothing per cell, so its
// time and peak memory should not grow with the cell count.
//   bench_job_fdtd_check [--step-nm 20] [--pml-cells 20] [--repeats 200]
// Prints one JSON line: cells, the median and the best check time in ms,
// and the process's peak resident memory in KiB.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "job/dispatch/dispatch.hpp"
#include "job/fdtd/grid.hpp"
#include "job/fdtd/setup.hpp"
#include "run/job.hpp"

namespace {

std::string strip_job(double step_nm, int pml_cells) {
  std::string text = fmt::format(R"(name = "strip"
[task]
kind = "fdtd"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
dimensions = 3
x_um = [0, 20]
y_um = [-2, 2]
z_um = [1.11, 3.11]
step_nm = {}
pml_cells = {}
spectrum = [1.5, 1.6, 11]
[[task.rect]]
layer = "Si"
center_um = [10, 0]
size_um = [20, 0.5]
[[task.source]]
type = "mode"
normal = "x"
at_um = 1.5
y_um = [-1, 1]
z_um = [1.6, 2.6]
)",
                                 step_nm, pml_cells);
  for (int i = 0; i < 49; ++i) {
    text += fmt::format("[[task.source]]\ntype = \"dipole\"\nposition_um = [{}, 0.1, 2.11]\ncomponent = \"Ey\"\n",
                        3 + 0.25 * i);
  }
  for (int i = 0; i < 25; ++i) {
    text += fmt::format("[[task.monitor]]\ntype = \"flux\"\nnormal = \"x\"\nat_um = {}\ny_um = [-1, 1]\nz_um = [1.6, 2.6]\n",
                        3 + 0.6 * i);
    text += fmt::format("[[task.monitor]]\ntype = \"mode\"\nnormal = \"x\"\nat_um = {}\ny_um = [-1, 1]\nz_um = [1.6, 2.6]\n",
                        3.3 + 0.6 * i);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  double step_nm = 20;
  int pml_cells = 20;
  int repeats = 200;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string flag = argv[k];
    if (flag == "--step-nm") step_nm = std::atof(argv[k + 1]);
    if (flag == "--pml-cells") pml_cells = std::atoi(argv[k + 1]);
    if (flag == "--repeats") repeats = std::atoi(argv[k + 1]);
  }
  const auto job = quarnelite::run::Job::parse_as(strip_job(step_nm, pml_cells), quarnelite::run::Format::Toml);
  if (!job) {
    std::fprintf(stderr, "%s\n", job.error().message().c_str());
    return 1;
  }
  const auto plan = quarnelite::job::fdtd::Setup::make(job->task);
  if (!plan) {
    std::fprintf(stderr, "%s\n", plan.error().message().c_str());
    return 1;
  }
  std::vector<double> ms;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const auto ok = quarnelite::job::check(*job);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!ok) {
      std::fprintf(stderr, "%s\n", ok.error().message().c_str());
      return 1;
    }
  }
  std::ranges::sort(ms);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("{\"cells\": %llu, \"sources\": %zu, \"monitors\": %zu, \"median_ms\": %.4f, \"best_ms\": %.4f, "
              "\"max_rss_kib\": %ld}\n",
              static_cast<unsigned long long>(quarnelite::job::fdtd::cell_count(plan->grid)), plan->sources.size(),
              plan->monitors.size(), ms[ms.size() / 2], ms.front(), usage.ru_maxrss);
  return 0;
}
