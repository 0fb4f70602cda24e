// A modes job with a wavelength sweep: the 0.5 x 0.22 um soi_220 strip at
// 1.55 um, 101 wavelengths from 1.5 to 1.6 um, on one thread and on all.
//   bench_job_modes_sweep [--step-nm 20] [--points 101]
// Prints one JSON line per pool size: threads, events, seconds, and the
// process's peak resident memory in KiB so far.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "job/dispatch/dispatch.hpp"
#include "pool/pool.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace {

std::string strip_job(double step_nm, int points) {
  return fmt::format(R"(name = "strip"
[task]
kind = "modes"
stack = "soi_220"
wavelength_um = 1.55
layer = "Si"
x_um = [-1.5, 1.5]
step_nm = {}
[[task.rect]]
layer = "Si"
center_um = [0, 0]
size_um = [0.5, 4]
[task.sweep]
parameter = "wavelength"
from = 1.5
to = 1.6
points = {}
)",
                     step_nm, points);
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  double step_nm = 20;
  int points = 101;
  for (int k = 1; k + 1 < argc; k += 2) {
    const std::string flag = argv[k];
    if (flag == "--step-nm") step_nm = std::atof(argv[k + 1]);
    if (flag == "--points") points = std::atoi(argv[k + 1]);
  }
  using namespace quarnelite;
  auto job = run::Job::parse_as(strip_job(step_nm, points), run::Format::Toml);
  if (!job) {
    std::fprintf(stderr, "%s\n", job.error().message().c_str());
    return 1;
  }
  for (std::size_t threads : {std::size_t{1}, pool::threads()}) {
    run::Run run = run::Run::memory();
    const auto start = std::chrono::steady_clock::now();
    Status status;
    pool::with_threads(threads, [&] { status = job::execute(*job, run, run::Stop::make(std::nullopt)); });
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (!status) {
      std::fprintf(stderr, "%s\n", status.error().message().c_str());
      return 1;
    }
    std::printf("{\"threads\":%zu,\"step_nm\":%g,\"points\":%d,\"events\":%zu,\"seconds\":%.3f,\"peak_kib\":%ld}\n",
                threads, step_nm, points, run.lines().size(), seconds.count(), peak_kib());
  }
  return 0;
}
