// libFuzzer target for job files: the first byte picks the format (TOML,
// JSON or YAML), the rest is read as a job and, when it reads, checked by its
// kind without running. Any crash, hang, leak, sanitizer report or panic is a
// fault; refusals are the expected outcome of most inputs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "job/dispatch/dispatch.hpp"
#include "run/job.hpp"

using namespace quarnelite;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const run::Format formats[] = {run::Format::Toml, run::Format::Json, run::Format::Yaml};
  const run::Format format = formats[data[0] % 3];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto job = run::Job::parse_as(text, format);
  if (!job) {
    if (job.error().message().empty()) __builtin_trap();
    return 0;
  }
  const Status checked = job::check(*job);
  if (!checked && checked.error().message().empty()) __builtin_trap();
  return 0;
}
