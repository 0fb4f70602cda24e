#pragma once
// A loaded and checked job file (TOML, JSON or YAML): its name, optional time
// limit, direct-solver choice, the task as one value tree whatever the
// format, and the document's text exactly as given. Loading creates nothing
// and keeps no state: any thread may load, also several at once.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backend/choice.hpp"
#include "error/error.hpp"
#include "run/format.hpp"
#include "run/value.hpp"

namespace quarnelite::run {

// The largest job text read, in every format (bytes).
inline constexpr std::size_t max_job_bytes = std::size_t{16} << 20;

struct Job {
  std::string name;
  // 60 x timeout_minutes seconds, rounded to the nearest nanosecond; absent
  // without a limit, and also when the limit is beyond the clock's range
  // (about 292 years), which can never be reached.
  std::optional<std::chrono::nanoseconds> timeout;
  backend::Choice direct = backend::Choice::automatic();
  Table task;
  std::string source;
  Format format = Format::Toml;

  // Reads the whole file as UTF-8 (failures: Io with the system's text, Io
  // "not a regular file", or "stream did not contain valid UTF-8"; Parse
  // "budget breached: input larger than 16777216 bytes" past max_job_bytes,
  // without reading further), takes the format from the extension (TOML when
  // none matches) and parses; a reader's Parse error carries the path in
  // place of "job".
  static Result<Job> load(const std::filesystem::path& path);

  // A text longer than max_job_bytes is refused (Parse "job", "budget
  // breached: input larger than 16777216 bytes"). Reads the document with
  // the format's reader (Parse "job" with the
  // reader's whole message), then checks the name (InvalidValue "job name"),
  // the timeout (InvalidValue "timeout") and the solver name (InvalidValue
  // "backend"); the first failure is returned.
  static Result<Job> parse_as(std::string_view text, Format format);
};

}  // namespace quarnelite::run
