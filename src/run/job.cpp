/*
 * Turns a job file's text into a checked Job. load reads the file into memory under the size limit
 * and as UTF-8, picks the format from the extension and passes the text to parse_as. parse_as
 * repeats the size and UTF-8 checks for callers that pass text directly, runs the format's reader
 * and read_job_file through read, then checks the name, the timeout and the solver choice in that
 * order. Reader failures become Parse "job" errors, which load rewrites to carry the path.
 */
#include "run/job.hpp"

#include <cmath>

#include "error/try.hpp"
#include "format/number.hpp"
#include "format/quote.hpp"
#include "run/document.hpp"
#include "run/duration.hpp"
#include "run/input_file.hpp"
#include "run/toml_reader.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::run {
namespace {

std::string too_large() { return "budget breached: input larger than " + std::to_string(max_job_bytes) + " bytes"; }

Result<std::string> read_file(const std::filesystem::path& path) {
  // A NUL would cut the C string given to open short, so a file other than the named one would be
  // opened; such a path is refused before opening.
  if (path.native().find('\0') != std::string::npos) return std::unexpected(io(path, "file name contained an unexpected NUL byte"));
  QUARNELITE_ASSIGN_OR_RETURN(auto file, InputFile::open(path));
  std::string text;
  char buffer[65536];
  while (true) {
    QUARNELITE_ASSIGN_OR_RETURN(const auto n, file.read(buffer));
    if (n == 0) break;
    text.append(buffer, n);
    // The size is checked after each chunk, so reading stops at most one 64 KiB chunk past the
    // limit instead of taking in the whole file.
    if (text.size() > max_job_bytes) return error::parse(path.string(), too_large());
  }
  // UTF-8 is checked on the whole text, because a chunk boundary can split a multi-byte character.
  if (!text::valid_utf8(text)) return std::unexpected(io(path, "stream did not contain valid UTF-8"));
  return text;
}

std::string_view without_bom(std::string_view text) {
  // Drops the three-byte UTF-8 byte order mark when the text starts with it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

Result<document::JobFile> read(std::string_view text, Format format) {
  using namespace document;
  const auto wrap = [](std::string message) { return std::unexpected(error::Error(error::Parse{"job", std::move(message)})); };
  switch (format) {
    case Format::Toml: {
      // The same body goes to read_toml and to toml_message, so each message is built from the
      // very text that was read.
      const std::string_view body = without_bom(text);
      auto root = read_toml(body);
      if (!root) return wrap(toml_message(body, root.error()));
      auto job = read_job_file(*root, Dialect::Toml);
      if (!job) return wrap(toml_message(body, job.error()));
      return std::move(*job);
    }
    case Format::Json: {
      // JSON gets the text with any byte order mark still in place, unlike TOML and YAML, so the
      // JSON reader meets it as an "expected value" error.
      auto root = read_json(text);
      if (!root) return wrap(root.error().located());
      auto job = read_job_file(*root, Dialect::Json);
      if (!job) return wrap(job.error().located());
      return std::move(*job);
    }
    case Format::Yaml: {
      auto root = read_yaml(without_bom(text));
      if (!root) return wrap(root.error().located());
      auto job = read_job_file(*root, Dialect::Yaml);
      if (!job) return wrap(job.error().located());
      return std::move(*job);
    }
  }
  // Reached only for a Format value outside its enumerators.
  return wrap("unknown format");
}

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    // Only ASCII letters, digits, '-', '_' and '.' are allowed: "build-1.2" passes, while "a b"
    // and the empty name fail.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// 60 x minutes seconds (minutes positive and finite) as the nearest whole
// nanoseconds; none when beyond the range of a 64-bit count of nanoseconds.
std::optional<std::chrono::nanoseconds> to_duration(double minutes) {
  // minutes is positive and finite here, but 60 × minutes can still overflow to infinity (for
  // example 1e308 minutes), which gives none, the same as a count too large for 64 bits.
  const double seconds = 60 * minutes;
  if (!std::isfinite(seconds)) return std::nullopt;
  return whole_nanoseconds(seconds);
}

}  // namespace

Result<Job> Job::parse_as(std::string_view text, Format format) {
  // The size is checked before UTF-8, so an oversized text is refused without scanning it.
  if (text.size() > max_job_bytes) return error::parse("job", too_large());
  if (!text::valid_utf8(text)) return error::parse("job", "stream did not contain valid UTF-8");
  QUARNELITE_ASSIGN_OR_RETURN(auto file, read(text, format));
  if (!valid_name(file.name)) {
    const std::string shown = format::quoted(format::excerpt(file.name));
    return error::invalid("job name", "must be letters, digits, '-', '_' or '.', got " + shown);
  }
  Job job;
  if (file.timeout_minutes) {
    const double minutes = *file.timeout_minutes;
    // The negated comparison also catches NaN, for which minutes > 0 is false.
    if (!(minutes > 0) || !std::isfinite(minutes)) {
      return error::invalid("timeout", "must be positive and finite, got " + format::shortest(minutes) + " minutes");
    }
    // A limit too large for the clock leaves timeout empty, that is, no deadline.
    job.timeout = to_duration(minutes);
  }
  if (file.direct) {
    QUARNELITE_ASSIGN_OR_RETURN(auto choice, backend::Choice::parse(*file.direct));
    job.direct = std::move(choice);
  }
  job.name = std::move(file.name);
  job.task = std::move(file.task);
  // source keeps the text exactly as given, byte order mark included.
  job.source = std::string(text);
  job.format = format;
  return job;
}

Result<Job> Job::load(const std::filesystem::path& path) {
  QUARNELITE_ASSIGN_OR_RETURN(auto text, read_file(path));
  // A missing or unknown extension falls back to TOML.
  const Format format = format_from_path(path).value_or(Format::Toml);
  auto job = parse_as(text, format);
  if (!job) {
    // Only Parse errors are rewritten to name the path; InvalidValue and errors from
    // backend::Choice pass through unchanged.
    if (const auto* parse = job.error().get_if<error::Parse>()) {
      return error::parse(path.string(), parse->reason);
    }
  }
  return job;
}

}  // namespace quarnelite::run
