// Reading back the event log of a structure job whose views are 3000 x 3000
// cells (lines of tens of MB each): the time grows with the log's size.
//   bench_run_replay [benchmark flags]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "job/dispatch/dispatch.hpp"
#include "run/job.hpp"
#include "run/replay.hpp"
#include "run/run.hpp"

namespace {

using namespace quarnelite;

// The run folder of one 3000 x 3000 structure job, made once per process.
const std::filesystem::path& structure_run() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("quarnelite-bench-replay-" + std::to_string(::getpid()));
    const std::string text =
        "name = \"replay\"\n[task]\nkind = \"structure\"\nstack = \"soi_220\"\nwavelength_um = 1.55\n"
        "layer = \"Si\"\nx_um = [-75, 75]\ny_um = [-75, 75]\nstep_nm = 50\n"
        "[[task.ring]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nradius_um = 20\nwidth_um = 0.5\n"
        "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, -30]\nsize_um = [80, 0.5]\n";
    const auto job = run::Job::parse_as(text, run::Format::Toml);
    if (!job) return std::filesystem::path();
    auto run = run::Run::create(root, *job);
    if (!run) return std::filesystem::path();
    if (!job::execute(*job, *run, run::Stop::make(std::nullopt))) return std::filesystem::path();
    return run->dir();
  }();
  return dir;
}

void BM_ReplayStructure3000(benchmark::State& state) {
  const std::filesystem::path& dir = structure_run();
  if (dir.empty()) {
    state.SkipWithError("the structure job did not run");
    return;
  }
  const auto bytes = std::filesystem::file_size(dir / "events.jsonl");
  for (auto _ : state) {
    auto values = run::replay(dir);
    if (!values) state.SkipWithError(values.error().message().c_str());
    benchmark::DoNotOptimize(values);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["log_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ReplayStructure3000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!structure_run().empty()) std::filesystem::remove_all(structure_run().parent_path(), ignored);
  return 0;
}
