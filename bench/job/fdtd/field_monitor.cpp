// The memory a field monitor takes: a 2-D fdtd job of 750 x 750 cells
// (a silicon strip lit by a dipole) with one field monitor of 10 wavelengths
// on its view plane, run to its set-up and final events (stopped at its
// first step), against the same job without the monitor. Prints one JSON
// line with the peak resident memory; the monitor's share is the difference
// of the two runs (each run in its own process).
//   bench_job_fdtd_field_monitor [--no-monitor]
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "job/fdtd/run.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace {

using namespace quarnelite;

double peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool monitor = !(argc > 1 && std::string(argv[1]) == "--no-monitor");
  std::string text =
      "name = \"field\"\n[task]\nkind = \"fdtd\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\n"
      "dimensions = 2\nx_um = [0, 30]\ny_um = [-15, 15]\nstep_nm = 40\n"
      "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [15, 0]\nsize_um = [30, 0.5]\n"
      "[[task.source]]\ntype = \"dipole\"\nposition_um = [5, 0]\ncomponent = \"Hz\"\n";
  if (monitor) {
    text += "[[task.monitor]]\ntype = \"field\"\nwavelengths_um = [1.5, 1.51, 1.52, 1.53, 1.54, 1.55, 1.56, 1.57, "
            "1.58, 1.59]\n";
  }
  const auto job = run::Job::parse_as(text, run::Format::Toml);
  if (!job) return std::fprintf(stderr, "%s\n", job.error().message().c_str()), 1;
  // Stopped at the loop's first poll, once "solver" follows "scene" in the
  // log (a stop before the run would end it in the set-up, before the
  // monitor). The log goes to a file, so that the events take no memory; the
  // first poll comes after "scene", and the log grows next by "solver".
  const auto root = std::filesystem::temp_directory_path() / ("quarnelite-field-monitor-" + std::to_string(::getpid()));
  auto log = run::Run::create(root, *job);
  if (!log) return std::fprintf(stderr, "%s\n", log.error().message().c_str()), 1;
  const auto events = log->dir() / "events.jsonl";
  std::atomic<std::uintmax_t> scene_size{0};
  auto stop = run::Stop::make(std::nullopt);
  stop.set_on_poll([&] {  // from pool threads too
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(events, error);
    std::uintmax_t first = 0;
    if (!error && !scene_size.compare_exchange_strong(first, size) && size > first) stop.request();
  });
  const auto ran = job::fdtd::run(job->task, *log, stop);
  std::filesystem::remove_all(root);
  if (!ran) return std::fprintf(stderr, "%s\n", ran.error().message().c_str()), 1;
  std::printf("{\"field_monitor\": %s, \"peak_rss_MiB\": %.1f}\n", monitor ? "true" : "false", peak_rss_mib());
  return 0;
}
