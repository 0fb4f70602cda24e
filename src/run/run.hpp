#pragma once
// An open run directory: `root`/yyyymmdd-hhmmss-name (or -2, -3, ... when the
// name is taken; a name too long for the file system with the stamp and a
// counter is cut, while meta.json keeps it whole) with the job's copy,
// meta.json and the event log
// events.jsonl, one compact JSON line per recorded event, each flushed to the
// file before `record` returns. A Run is used by one thread at a time;
// sweeps evaluate points on the pool but record on the calling thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "job/event.hpp"
#include "run/job.hpp"
#include "run/stop.hpp"
#include "version.hpp"

namespace quarnelite::run {

inline constexpr std::string_view version = quarnelite::version;

// UTC date and time texts of a wall-clock reading in whole seconds since
// 1970 (negative readings count as 0): "yyyy-mm-dd" and "hh:mm:ss",
// proleptic Gregorian calendar, no leap seconds.
struct Timestamp {
  std::string date, time;
};
Timestamp timestamp(std::int64_t seconds);

// Hardware threads available to the process; 1 when unknown.
unsigned available_threads();

// What a sweep's point gives: an error (the sweep fails with it), nothing
// (the sweep ends quietly: the point saw the stop handle), or its events.
using PointResult = Result<std::optional<std::vector<job::Event>>>;
// Called from several pool threads at once; must not touch the Run.
using PointFn = std::function<PointResult(std::uint64_t)>;

class Run;

// A delegate that takes over whole sweeps of a Run.
class Points {
 public:
  virtual ~Points() = default;
  virtual Status sweep(Run& run, const Stop& stop, std::uint64_t start, std::uint64_t end, const PointFn& point) = 0;
};

class Run {
 public:
  // Creates root (with parents), the run directory, the job copy
  // "job.{toml,json,yaml}", meta.json and an empty events.jsonl. The
  // directory's name is the stamp and the job's name, cut between
  // characters where needed so that it fits the file system's limit on
  // names (pathconf _PC_NAME_MAX of root, 255 when unknown) with any counter
  // "-n" of a later run in the same second: every job name runs, again and
  // again in one second. An empty root is invalid "runs folder", "its name
  // is empty", refused before anything is made. Io errors name the root,
  // the directory tried or the file; a symbolic link to nothing as root, or
  // as a folder on its way, says so and where it points. A failure once the
  // run directory exists removes the files this call wrote and the
  // directory (when nothing else came into it); the root and its parents
  // stay.
  static Result<Run> create(const std::filesystem::path& root, const Job& job);
  // A run whose lines go to a list in memory, or nowhere (tests, tools).
  static Run memory();
  static Run discarding();

  Run(Run&&) noexcept;
  Run& operator=(Run&&) noexcept;
  ~Run();  // closes the log

  // Serialises the event and appends it as one line.
  Status record(const job::Event& event);
  // Appends a ready line: Parse "event" "an event's line has a newline" when
  // it holds a line feed (nothing written); Io on events.jsonl when a write
  // fails. A write that fails part-way is cut off again, so the log holds
  // whole lines only.
  Status record_line(std::string_view line);

  // Evaluates points start..end-1 in chunks of `chunk` (0 counts as 1) on the
  // pool, checking `stop` before each chunk, and records each point's events
  // in point order. The first error in point order is returned; a point that
  // gives nothing, or a stop, ends the sweep with success.
  Status sweep(const Stop& stop, std::uint64_t start, std::uint64_t end, std::uint64_t chunk, const PointFn& point);

  void set_points(std::unique_ptr<Points> points);
  // Hands each line, once it is in the log, to `on_line` on the recording
  // thread: lets a test act at a chosen point of a job.
  void set_on_line(std::function<void(std::string_view)> on_line);

  const std::filesystem::path& dir() const;
  std::chrono::steady_clock::time_point start() const;
  // The lines of a memory run (empty for the other forms).
  const std::vector<std::string>& lines() const;

 private:
  struct State;
  explicit Run(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quarnelite::run
