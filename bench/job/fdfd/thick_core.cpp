// An fdfd job on a small window (40 x 40 cells at 50 nm, a port near each
// end) whose "soi" stack has a core `core_nm` thick: the effective-index
// set-up looks at a three-layer slab per column kind, and a thick core
// guides about 2 core_nm n / wavelength slab modes, of which the job uses
// the first.
//   bench_job_fdfd_thick_core [benchmark flags]
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <optional>
#include <string>

#include "job/dispatch/dispatch.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace {

using namespace quarnelite;

void BM_FdfdJobThickCore(benchmark::State& state) {
  const double core_nm = static_cast<double>(state.range(0));
  const std::string text = fmt::format(
      "name = \"thick\"\n[task]\nkind = \"fdfd\"\nstack = \"soi\"\ncore_nm = {}\nbottom_oxide_um = 2\n"
      "wavelength_um = 1.55\nlayer = \"Si\"\nx_um = [-1, 1]\ny_um = [-1, 1]\nstep_nm = 50\npml_cells = 8\n"
      "[[task.rect]]\nlayer = \"Si\"\ncenter_um = [0, 0]\nsize_um = [4, 0.5]\n"
      "[[task.port]]\nx_um = -0.4\nside = \"left\"\n[[task.port]]\nx_um = 0.4\nside = \"right\"\n",
      core_nm);
  const auto job = run::Job::parse_as(text, run::Format::Toml);
  if (!job) {
    state.SkipWithError(job.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    run::Run run = run::Run::discarding();
    const Status ran = job::execute(*job, run, run::Stop::make(std::nullopt));
    if (!ran) {
      state.SkipWithError(ran.error().message().c_str());
      break;
    }
  }
  state.SetLabel(fmt::format("core_nm {}", core_nm));
}
BENCHMARK(BM_FdfdJobThickCore)->Arg(220)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
