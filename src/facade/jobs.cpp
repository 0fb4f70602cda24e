#include "facade/jobs.hpp"

#include <nlohmann/json.hpp>

#include "error/try.hpp"
#include "job/dispatch/dispatch.hpp"
#include "run/replay.hpp"
#include "run/run.hpp"

namespace quarnelite::facade {
namespace {

// The "type" and "stopped" members of a JSON object's text when they are
// texts; nothing is built of the rest, which may be large.
class TopLevelTexts final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<std::string> type, stopped;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool string(string_t& value) override {
    if (depth_ == 1 && key_ == "type") type = value;
    if (depth_ == 1 && key_ == "stopped") stopped = value;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool start_object(std::size_t) override { return enter(); }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool enter() {
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  std::string key_;
};

// The last event's "stopped" text, when that event is a "finished" one.
// The texts are compact_sorted's, so each name appears once.
std::optional<std::string> stopped_of(const std::vector<std::string>& events) {
  if (events.empty() || !events.back().starts_with('{')) return std::nullopt;
  TopLevelTexts top;
  if (!nlohmann::json::sax_parse(events.back(), &top) || top.type != "finished") return std::nullopt;
  return top.stopped;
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
  QUARNELITE_ASSIGN_OR_RETURN(auto replayed, run::replay_texts(dir, run_stop.with_deadline(std::nullopt)));
  JobRun out{dir, std::move(replayed.events), std::nullopt};
  out.stopped = replayed.stopped ? std::optional<std::string>(run::stop_text(*replayed.stopped)) : stopped_of(out.events);
  return out;
}

}  // namespace quarnelite::facade
