#include "run/replay.hpp"

#include "run/format.hpp"
#include "run/input_file.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::run {
namespace {

// Reads the log block by block; each line break is searched for once, so a
// line of n bytes costs O(n) however many blocks it spans. `stop`, when
// given, is polled before every block.
Result<Replayed> read_log(const std::filesystem::path& dir, const Stop* stop) {
  const std::filesystem::path path = dir / "events.jsonl";
  auto file = InputFile::open(path);
  if (!file) return std::unexpected(file.error());
  Replayed out;
  std::string pending;    // the text after the last complete line
  std::size_t searched = 0;  // bytes of `pending` known to hold no line feed
  std::size_t line_number = 0;
  char buffer[8192];
  while (true) {
    if (stop) {
      if (const auto reason = stop->reason()) {
        out.stopped = reason;
        return out;
      }
    }
    const auto n = file->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    pending.append(buffer, *n);
    std::size_t begin = 0;
    for (auto newline = pending.find('\n', searched); newline != std::string::npos;
         newline = pending.find('\n', begin)) {
      ++line_number;
      const std::string_view line(pending.data() + begin, newline - begin);
      begin = newline + 1;
      if (!text::valid_utf8(line)) return std::unexpected(io(path, "stream did not contain valid UTF-8"));
      try {
        out.values.push_back(nlohmann::json::parse(text::trim_end(line)));
      } catch (const nlohmann::json::exception& e) {
        return error::parse(path.string() + " line " + std::to_string(line_number), json_reader_message(e));
      }
    }
    pending.erase(0, begin);
    searched = pending.size();
  }
  return out;
}

}  // namespace

std::string json_reader_message(const nlohmann::json::exception& e) {
  std::string text = e.what();
  // Drop the library's "[json.exception.parse_error.101] " tag.
  if (!text.empty() && text.front() == '[') {
    const auto end = text.find("] ");
    if (end != std::string::npos) text.erase(0, end + 2);
  }
  return text;
}

Result<std::vector<nlohmann::json>> replay(const std::filesystem::path& dir) {
  auto replayed = read_log(dir, nullptr);
  if (!replayed) return std::unexpected(std::move(replayed.error()));
  return std::move(replayed->values);
}

Result<Replayed> replay(const std::filesystem::path& dir, const Stop& stop) { return read_log(dir, &stop); }

}  // namespace quarnelite::run
