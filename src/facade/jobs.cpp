#include "facade/jobs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "format/number.hpp"
#include "job/dispatch.hpp"
#include "job/event.hpp"
#include "run/replay.hpp"
#include "run/run.hpp"

namespace quarnelite::facade {
namespace {

// A replayed value written again: compact, object members by key in byte
// order, floats in the event number form. Iterative, so that no depth of a
// value can exhaust the stack.
std::string compact_sorted(const nlohmann::json& root) {
  std::string out;
  struct Frame {
    const nlohmann::json* value;
    std::vector<std::pair<const std::string*, const nlohmann::json*>> members;  // objects, sorted
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  const auto open = [&](const nlohmann::json& value) {
    switch (value.type()) {
      case nlohmann::json::value_t::object: {
        Frame frame{&value, {}, 0};
        for (auto it = value.begin(); it != value.end(); ++it) frame.members.emplace_back(&it.key(), &it.value());
        std::sort(frame.members.begin(), frame.members.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        out.push_back('{');
        stack.push_back(std::move(frame));
        return;
      }
      case nlohmann::json::value_t::array:
        out.push_back('[');
        stack.push_back(Frame{&value, {}, 0});
        return;
      case nlohmann::json::value_t::string: job::append_json_string(out, value.get_ref<const std::string&>()); return;
      case nlohmann::json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
      case nlohmann::json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
      case nlohmann::json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
      case nlohmann::json::value_t::number_float: format::append_event_number(out, value.get<double>()); return;
      default: out += "null"; return;
    }
  };
  open(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.value->is_object()) {
      if (top.next == top.members.size()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      const auto [key, value] = top.members[top.next++];
      job::append_json_string(out, *key);
      out.push_back(':');
      open(*value);
    } else {
      if (top.next == top.value->size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      open((*top.value)[top.next++]);
    }
  }
  return out;
}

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
  for (const nlohmann::json& value : *replayed) out.events.push_back(compact_sorted(value));
  return out;
}

}  // namespace quarnelite::facade
