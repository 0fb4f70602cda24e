// One fdtd job run whole, as a user runs it: the set-up (plan, permittivity,
// engine, port modes) and the time to the final spectra, on one thread or on
// all of them. bench/job/fdtd/strip_meep.py writes the job and runs meep on
// the same one.
//   bench_job_fdtd_strip JOB.toml [--threads N]   (N = 0: every core)
// Prints one JSON line: threads, setup_s (a run stopped at its first step's
// poll), seconds (the whole run), steps, the permittivities of the Si layer
// and of the cladding, and the final spectra: the source's reflection and
// the monitors named "through" (mode, forward power) and "flux".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "job/fdtd/run.hpp"
#include "pool/pool.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace {

using namespace quarnelite;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The run's events, or exits with its error. A run stopped at its loop's
// first poll, once the "solver" event is in, has made its whole set-up and
// not a step (a stop before the run would end it in the set-up).
std::vector<nlohmann::json> run_job(const run::Job& job, bool stopped) {
  auto log = run::Run::memory();
  auto stop = run::Stop::make(std::nullopt);
  // The set-up polls from pool threads too, while the job thread waits in
  // the pool: nothing records meanwhile.
  if (stopped) stop.set_on_poll([&] {
    if (log.lines().size() >= 2) stop.request();  // "scene", "solver"
  });
  if (auto ok = job::fdtd::run(job.task, log, stop); !ok) {
    std::fprintf(stderr, "%s\n", ok.error().message().c_str());
    std::exit(1);
  }
  std::vector<nlohmann::json> out;
  for (const auto& line : log.lines()) out.push_back(nlohmann::json::parse(line));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_job_fdtd_strip JOB.toml [--threads N]\n");
    return 2;
  }
  std::size_t threads = 0;
  for (int i = 2; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--threads") threads = std::strtoul(argv[i + 1], nullptr, 10);
  std::ifstream file(argv[1]);
  std::stringstream text;
  text << file.rdbuf();
  auto job = run::Job::parse_as(text.str(), run::Format::Toml);
  if (!job) {
    std::fprintf(stderr, "%s\n", job.error().message().c_str());
    return 1;
  }
  if (threads == 0) threads = pool::threads();

  double setup = 0, whole = 0;
  std::vector<nlohmann::json> events;
  pool::with_threads(threads, [&] {
    auto start = std::chrono::steady_clock::now();
    run_job(*job, true);
    setup = seconds_since(start);
    start = std::chrono::steady_clock::now();
    events = run_job(*job, false);
    whole = seconds_since(start);
  });

  nlohmann::json out{{"threads", threads}, {"setup_s", setup}, {"seconds", whole}};
  for (const auto& e : events) {
    if (e["type"] == "scene") {
      // The materials, for a peer to build the same structure.
      out["eps_clad"] = e["cladding"]["eps"];
      for (const auto& layer : e["layers"])
        if (layer["name"] == "Si") out["eps_core"] = layer["material"]["eps"];
    }
    if (e["type"] == "fdtd_progress") out["steps"] = e["step"];
    if (e["type"] != "fdtd_spectrum" || e["last"] != true) continue;
    out["wavelengths_um"] = e["wavelengths_um"];
    if (e["monitor"] == "through") out["mode"] = e["series"][0]["values"];
    if (e["monitor"] == "flux") out["flux"] = e["series"][0]["values"];
    if (e["monitor"] == "source 1") out["reflection"] = e["series"][0]["values"];
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}
