#include "facade/jobs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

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
  auto job = source.load();
  if (!job) return std::unexpected(std::move(job.error()));
  return job::check(*job);
}

Result<JobRun> run_job(const JobSource& source, const std::filesystem::path& runs_dir, const run::Stop& stop) {
  auto job = source.load();
  if (!job) return std::unexpected(std::move(job.error()));
  std::optional<run::Stop::Clock::time_point> deadline = stop.deadline();
  if (job->timeout) {
    // A limit beyond the clock's range is no deadline of the job's own.
    if (const auto own = run::deadline_after(*job->timeout); own && (!deadline || *own < *deadline)) deadline = own;
  }
  const run::Stop run_stop(stop.flag(), deadline);
  std::filesystem::path dir;
  {
    auto run = run::Run::create(runs_dir, *job);
    if (!run) return std::unexpected(std::move(run.error()));
    dir = run->dir();
    if (auto ok = job::execute(*job, *run, run_stop); !ok) return std::unexpected(std::move(ok.error()));
  }  // the run closes its log here
  auto replayed = run::replay(dir);
  if (!replayed) return std::unexpected(std::move(replayed.error()));
  JobRun out{dir, {}, stopped_of(*replayed)};
  out.events.reserve(replayed->size());
  for (const nlohmann::json& value : *replayed) out.events.push_back(job::compact_sorted(value));
  return out;
}

}  // namespace quarnelite::facade
