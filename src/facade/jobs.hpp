#pragma once
// Jobs from the Python boundary: checked without running, or run into a new
// folder under a runs directory with their events handed back as texts.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "facade/job_source.hpp"
#include "run/stop.hpp"

namespace quarnelite::facade {

struct JobRun {
  std::filesystem::path dir;        // the run's folder
  std::vector<std::string> events;  // in log order, compact JSON, keys sorted
  std::optional<std::string> stopped;  // "requested" or "timeout" when the run stopped early
};

// Loads the job and checks it by its kind; writes nothing.
Status check_job(const JobSource& source);

// Loads the job, makes its stop handle (the caller's flag; the earlier of
// the caller's deadline and now + the job's timeout_minutes, "now" taken
// after loading), creates its folder under `runs_dir`, executes it, closes
// the log and reads it back. Every object of the returned events lists its
// members in ascending byte order of their keys; numbers keep the event
// forms. `stopped` is the last event's "stopped" when that event is a
// "finished" one with a text there. Once the job has returned its log is
// read back whole, whatever the deadline; only a requested stop (a Ctrl-C
// during a long read) ends the reading early, with the events read so far
// and `stopped` "requested". An error of the execution is returned and
// leaves the folder with what was recorded. Any thread; the caller may set
// the flag at any time.
Result<JobRun> run_job(const JobSource& source, const std::filesystem::path& runs_dir, const run::Stop& stop);

}  // namespace quarnelite::facade
