// Job files of about 1 MB (a structure task with many rectangles) loaded and
// checked in TOML, JSON and YAML; and a structure run of 2000 x 2000 cells.
//   bench_job_jobs [benchmark flags]
//   bench_job_jobs --write-jobs=DIR   writes job.toml, job.json, job.yaml and exits
// bench/job/python_readers.py times tomllib, json and PyYAML's C loader on
// the same files beside this program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "job/dispatch/dispatch.hpp"
#include "run/job.hpp"
#include "run/run.hpp"

namespace {

using namespace quarnelite;

// Rectangle k's centre is (-45 + k%90, -45 + (k/90)%90), so the 13500 rectangles fill 150 rows
// that wrap after 90 and repeat positions, all inside the ±50 um window.
constexpr int rectangles = 13500;  // about 1 MB of text in each format

// The values are already written as literals, quoted strings and flow lists, that read the same in
// TOML, JSON and YAML, so one table serves all three writers.
const char* const head_keys[][2] = {{"kind", "\"structure\""}, {"stack", "\"soi_220\""}, {"wavelength_um", "1.55"},
                                    {"layer", "\"Si\""},       {"x_um", "[-50, 50]"},    {"y_um", "[-50, 50]"},
                                    {"step_nm", "50"}};

// Rectangle k: a deterministic centre and height, as written in every format.
struct Rect {
  std::string x, y, h;
};
// For example, k = 95 gives x = -45 + 5 = -40, y = -45 + 1 = -44, and h = 0.25 + 4*0.125 = 0.75,
// which std::to_string writes as "0.750000".
Rect rect(int k) {
  return {std::to_string(-45 + (k % 90)), std::to_string(-45 + (k / 90) % 90), std::to_string(0.25 + (k % 7) * 0.125)};
}

// Any format other than TOML or JSON falls into the YAML branch.
std::string job_text(run::Format format) {
  std::string out;
  if (format == run::Format::Toml) {
    out = "name = \"bench\"\n[task]\n";
    for (const auto& [key, value] : head_keys) out += std::string(key) + " = " + value + "\n";
    for (int k = 0; k < rectangles; ++k) {
      const Rect r = rect(k);
      out += "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [" + r.x + ", " + r.y + "]\nsize_um = [0.5, " + r.h + "]\n";
    }
  } else if (format == run::Format::Json) {
    out = "{\"name\": \"bench\", \"task\": {";
    for (const auto& [key, value] : head_keys) out += "\"" + std::string(key) + "\": " + value + ", ";
    out += "\"rect\": [\n";
    for (int k = 0; k < rectangles; ++k) {
      const Rect r = rect(k);
      // The separator goes before every element but the first, so the array has no trailing comma.
      out += std::string(k ? ",\n" : "") + "{\"layer\": \"Si\", \"center_um\": [" + r.x + ", " + r.y +
             "], \"size_um\": [0.5, " + r.h + "]}";
    }
    // Closes the rect array, the task object and the top object.
    out += "]}}\n";
  } else {
    out = "name: bench\ntask:\n";
    for (const auto& [key, value] : head_keys) out += "  " + std::string(key) + ": " + value + "\n";
    out += "  rect:\n";
    for (int k = 0; k < rectangles; ++k) {
      const Rect r = rect(k);
      out += "    - layer: Si\n      center_um: [" + r.x + ", " + r.y + "]\n      size_um: [0.5, " + r.h + "]\n";
    }
  }
  return out;
}

// The order matches the range indices 0 to 2 that DenseRange(0, 2) registers for BM_Load and
// BM_LoadAndCheck.
const run::Format formats[] = {run::Format::Toml, run::Format::Json, run::Format::Yaml};

void BM_Load(benchmark::State& state) {
  const run::Format format = formats[state.range(0)];
  // The text is built once outside the timed loop, so only parsing is measured.
  const std::string text = job_text(format);
  for (auto _ : state) {
    auto job = run::Job::parse_as(text, format);
    if (!job) state.SkipWithError(job.error().message().c_str());
    benchmark::DoNotOptimize(job);
  }
  // Counting the text's bytes per iteration makes the reported rate a parse throughput in bytes
  // per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::string(run::extension(format)) + ", " + std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_Load)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_LoadAndCheck(benchmark::State& state) {
  const run::Format format = formats[state.range(0)];
  const std::string text = job_text(format);
  for (auto _ : state) {
    auto job = run::Job::parse_as(text, format);
    if (!job) state.SkipWithError(job.error().message().c_str());
    const Status checked = job::check(*job);
    if (!checked) state.SkipWithError(checked.error().message().c_str());
  }
  state.SetLabel(std::string(run::extension(format)));
}
BENCHMARK(BM_LoadAndCheck)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A structure job whose top view is 2000 x 2000 cells, run into a log that
// is serialised but not kept.
void BM_StructureRun2000(benchmark::State& state) {
  // The 100 um window at 50 nm gives 2000 cells on each side; the ring and the strip are the only
  // shapes.
  const std::string text =
      "name = \"big\"\n[task]\nkind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\nlayer = \"Si\"\n"
      "x_um = [-50, 50]\ny_um = [-50, 50]\nstep_nm = 50\n"
      "[[task.ring]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nradius_um = 20\nwidth_um = 0.5\n"
      "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, -30]\nsize_um = [80, 0.5]\n";
  const auto job = run::Job::parse_as(text, run::Format::Toml);
  for (auto _ : state) {
    // A fresh discarding Run each iteration keeps log lines from piling up across iterations.
    run::Run run = run::Run::discarding();
    const Status ran = job::execute(*job, run, run::Stop::make(std::nullopt));
    if (!ran) state.SkipWithError(ran.error().message().c_str());
  }
  // ru_maxrss is the peak for the whole process, so it also covers any benchmark that ran earlier
  // in this process; dividing the KiB figure by 1024 gives MiB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_StructureRun2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int k = 1; k < argc; ++k) {
    // 13 is the length of "--write-jobs=". This flag is checked before benchmark::Initialize, so
    // when it is given the files are written and the program exits without running any benchmark.
    if (std::strncmp(argv[k], "--write-jobs=", 13) == 0) {
      const std::filesystem::path dir(argv[k] + 13);
      std::filesystem::create_directories(dir);
      for (const run::Format format : formats) {
        std::ofstream(dir / ("job." + std::string(run::extension(format))), std::ios::binary) << job_text(format);
      }
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
