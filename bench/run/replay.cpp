// Reading back the event log of a structure job whose views are 3000 x 3000
// cells (lines of tens of MB each), as run_job does: each line rewritten as
// compact, key-sorted text in one streaming pass (ReplayTexts), against the
// reader's tree of each line and its second writing (ReplayValuesSorted, the
// way it was read back before) and the tree alone (ReplayValues). Counters:
// the log's size, the texts' size, and the read-back's peak resident memory
// above what the process held before it (VmHWM, reset first).
//   bench_run_replay [benchmark flags]
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <unistd.h>

#include "job/dispatch/dispatch.hpp"
#include "job/sorted_json.hpp"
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

// Resident memory now and at its peak since the last reset, in bytes (0
// where /proc can't tell).
std::size_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field)) return std::stoull(line.substr(line.find(':') + 1)) * 1024;
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

template <typename ReadBack>
void replay_bench(benchmark::State& state, ReadBack read_back) {
  const std::filesystem::path& dir = structure_run();
  if (dir.empty()) {
    state.SkipWithError("the structure job did not run");
    return;
  }
  const auto bytes = std::filesystem::file_size(dir / "events.jsonl");
  std::size_t peak = 0, text = 0;
  for (auto _ : state) {
    reset_peak();
    const std::size_t before = status_bytes("VmRSS:");
    std::optional<std::size_t> size = read_back(dir);
    peak = std::max(peak, status_bytes("VmHWM:") - before);
    if (!size) state.SkipWithError("the read-back failed");
    text = size.value_or(0);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["log_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["text_MB"] = static_cast<double>(text) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
}

std::size_t total_size(const std::vector<std::string>& texts) {
  std::size_t size = 0;
  for (const auto& t : texts) size += t.size();
  return size;
}

void BM_ReplayTexts(benchmark::State& state) {
  replay_bench(state, [](const std::filesystem::path& dir) -> std::optional<std::size_t> {
    const auto texts = run::replay_texts(dir, run::Stop::make(std::nullopt));
    if (!texts) return std::nullopt;
    return total_size(texts->events);
  });
}
BENCHMARK(BM_ReplayTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplayValuesSorted(benchmark::State& state) {
  replay_bench(state, [](const std::filesystem::path& dir) -> std::optional<std::size_t> {
    const auto values = run::replay(dir);
    if (!values) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& v : *values) texts.push_back(job::compact_sorted(v));
    return total_size(texts);
  });
}
BENCHMARK(BM_ReplayValuesSorted)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplayValues(benchmark::State& state) {
  replay_bench(state, [](const std::filesystem::path& dir) -> std::optional<std::size_t> {
    const auto values = run::replay(dir);
    if (!values) return std::nullopt;
    return std::size_t{0};
  });
}
BENCHMARK(BM_ReplayValues)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (!structure_run().empty()) std::filesystem::remove_all(structure_run().parent_path(), ignored);
  return 0;
}
