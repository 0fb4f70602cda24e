/*
 * Turns a job source into a job: a file path goes to run::Job::load, and text is parsed in the
 * format named beside it.
 */
#include "facade/job_source.hpp"

#include "format/quote.hpp"
#include "run/format.hpp"

namespace quarnelite::facade {

Result<run::Job> JobSource::load() const {
  if (const auto* path = std::get_if<std::filesystem::path>(&from)) return run::Job::load(*path);
  const Text& source = std::get<Text>(from);
  const auto format = run::format_from_name(source.format);
  // An unknown format name fails with an invalid "job format" error that quotes an excerpt of the
  // name.
  if (!format) {
    return error::invalid("job format",
                          "is \"toml\", \"json\" or \"yaml\", not " + format::quoted(format::excerpt(source.format)));
  }
  return run::Job::parse_as(source.text, *format);
}

}  // namespace quarnelite::facade
