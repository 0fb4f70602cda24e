#include "facade/jobs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "error/try.hpp"
#include "job/dispatch/dispatch.hpp"
#include "job/event.hpp"
#include "job/sorted_json.hpp"
#include "run/replay.hpp"
#include "run/run.hpp"

namespace quarnelite::facade {
namespace {

std::optional<std::string> stopped_of(const std::vector<nlohmann::json>& events) {
  if (events.empty() || !events.back().is_object()) return std::nullopt;
  const nlohmann::json& last = events.back();
  const auto type = last.find("type");
  const auto stopped = last.find("stopped");
  if (type == last.end() || !type->is_string() || type->get_ref<const std::string&>() != "finished") return std::nullopt;
  if (stopped == last.end() || !stopped->is_string()) return std::nullopt;
  return stopped->get<std::string>();
}

}  // namespace

Status check_job(const JobSource& source) {
  QUARNELITE_ASSIGN_OR_RETURN(const auto job, source.load());
  return job::check(job);
}

Result<JobRun> run_job(const JobSource& source, const std::filesystem::path& runs_dir, const run::Stop& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(const auto job, source.load());
  std::optional<run::Stop::Clock::time_point> deadline = stop.deadline();
  if (job.timeout) {
    // A limit beyond the clock's range is no deadline of the job's own.
    if (const auto own = run::deadline_after(*job.timeout); own && (!deadline || *own < *deadline)) deadline = own;
  }
  const run::Stop run_stop = stop.with_deadline(deadline);
  std::filesystem::path dir;
  {
    QUARNELITE_ASSIGN_OR_RETURN(auto run, run::Run::create(runs_dir, job));
    dir = run.dir();
    QUARNELITE_RETURN_IF_ERROR(job::execute(job, run, run_stop));
  }  // the run closes its log here
  // The job has returned: its log is read back whole, whatever the deadline
  // (the job's own "finished" tells whether it stopped); only a requested
  // stop, a Ctrl-C during a long read, cuts the reading short.
  QUARNELITE_ASSIGN_OR_RETURN(const auto replayed, run::replay(dir, run_stop.with_deadline(std::nullopt)));
  const std::vector<nlohmann::json>& values = replayed.values;
  JobRun out{dir, {}, replayed.stopped ? std::optional<std::string>(run::stop_text(*replayed.stopped))
                                        : stopped_of(values)};
  out.events.reserve(values.size());
  for (const nlohmann::json& value : values) out.events.push_back(job::compact_sorted(value));
  return out;
}

}  // namespace quarnelite::facade
