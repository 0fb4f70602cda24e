// Test helper for the Python cross-checks.
//   job_cli FILE      prints {"name":..,"timeout_ns":..,"direct":..,"task":..} or "error: ..."
//   job_cli --events  prints one event line of every kind
#include <cstdio>
#include <iostream>
#include <string>

#include "job/event.hpp"
#include "run/job.hpp"

using namespace quarnelite;

// Exits with 2 unless exactly one argument is given. Every other outcome, a load error included,
// exits with 0, so the caller reads the result from standard output.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string arg = argv[1];
  if (arg == "--events") {
    const raster::Raster r{1, 1, 0, 1, 0, 1, {1.5f}};
    const job::SceneMedium m{"Si", 12};
    // One instance of each event kind, printed in this order as one JSON line each; the caller
    // checks the shape of every kind.
    const job::Event events[] = {
        job::event::Started{"a", "b"},
        job::event::Scene{{0, 1}, {0, 1}, {0, 1}, 1.55, m, m, {job::SceneLayer{"L", {0, 1}, m, m}}, {job::SceneShape{"L", {{0, 0}}}}},
        job::event::Permittivity{"v", {"x", "y"}, 1.55, r},
        job::event::Mode{"l", 1.55, {1, 0}, 1, r, 0},
        job::event::SweepPoint{"w", 1, 1.55, {{1, 0}}, {1}},
        job::event::Field{"l", 1.55, 0, r},
        job::event::SParameters{1.55, {"p"}, {1}, {{{1, 0}}}},
        job::event::Finished{std::string("requested"), 1},
        job::event::ModeField{"l", 1.55, "Ex", r},
        job::event::SweepShapes{0, 1, {}},
        job::event::SweepPermittivity{0, 1, "v", {"x", "z"}, 1.55, r},
        job::event::SweepMode{0, 1, "l", 1.55, {1, 0}, 1, r, "Ex", r, 0},
        job::event::Sweep{"w", 0, 1, 2},
        job::event::SweepField{0, 1, "l", 1.55, 0, r},
        job::event::Cut{"x", 0},
        job::event::Solver{"m", {1, 2}, 0.1, 2, {{"a", "b\n"}}},
        job::event::SolveError{1, 1, "m", 1e-300},
        job::event::FdtdFrame{1, 1, "Ez", 0, 1, 1, {0, 1}, {0, 1}, 1, "AA=="},
        job::event::FdtdProgress{1, 1, 2, 0.5, 1e-3, 1, 1, 1e9},
        job::event::FdtdSpectrum{"m", "flux", "power", {1.55}, {{"t", {1}}}, 1, false},
        job::event::FdtdResonances{"p", {0, 0, 0}, "Ez", {{1.55, 0.6, 100, 0.01, 1, 1e-6}}},
    };
    for (const auto& e : events) std::cout << e.json() << '\n';
    return 0;
  }
  // Loads any path; the format comes from the file's extension.
  const auto job = run::Job::load(arg);
  if (!job) {
    // A load failure is printed as text, not signalled by the exit code, so the caller can compare
    // the message itself.
    std::cout << "error: " << job.error().message() << '\n';
    return 0;
  }
  std::string out = "{\"name\":";
  job::append_json_string(out, job->name);
  // A job without a timeout prints null; otherwise the timeout prints as a whole count of
  // nanoseconds.
  out += ",\"timeout_ns\":" + (job->timeout ? std::to_string(job->timeout->count()) : std::string("null"));
  out += ",\"direct\":";
  job::append_json_string(out, job->direct.to_string());
  out += ",\"format\":";
  // The format is written as its extension name, for example yaml.
  job::append_json_string(out, run::extension(job->format));
  // The task table is wrapped in a Value so that to_json writes it as a JSON object.
  out += ",\"task\":" + run::to_json(run::Value(job->task)) + "}";
  std::cout << out << '\n';
  return 0;
}
