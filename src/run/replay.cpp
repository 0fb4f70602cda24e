#include "run/replay.hpp"

#include "run/format.hpp"
#include "run/input_file.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::run {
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
  const std::filesystem::path path = dir / "events.jsonl";
  auto file = InputFile::open(path);
  if (!file) return std::unexpected(file.error());
  std::vector<nlohmann::json> values;
  std::string pending;
  std::size_t line_number = 0;
  char buffer[8192];
  while (true) {
    const auto n = file->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    pending.append(buffer, *n);
    std::size_t begin = 0;
    for (auto newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n', begin)) {
      ++line_number;
      const std::string_view line(pending.data() + begin, newline - begin);
      begin = newline + 1;
      if (!text::valid_utf8(line)) return std::unexpected(io(path, "stream did not contain valid UTF-8"));
      try {
        values.push_back(nlohmann::json::parse(text::trim_end(line)));
      } catch (const nlohmann::json::exception& e) {
        return error::parse(path.string() + " line " + std::to_string(line_number), json_reader_message(e));
      }
    }
    pending.erase(0, begin);
  }
  return values;
}

}  // namespace quarnelite::run
