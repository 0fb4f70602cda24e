#include "run/replay.hpp"

#include <cstring>
#include <vector>

#include "job/sorted_json.hpp"
#include "job/sorted_json_stream.hpp"
#include "run/format.hpp"
#include "run/input_file.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::run {
namespace {

// One complete line of the log, without its line feed, as a JSON value.
Result<nlohmann::json> parse_line(const std::filesystem::path& path, std::size_t number, std::string_view line) {
  if (!text::valid_utf8(line)) return std::unexpected(io(path, "stream did not contain valid UTF-8"));
  try {
    return nlohmann::json::parse(text::trim_end(line));
  } catch (const nlohmann::json::exception& e) {
    return error::parse(path.string() + " line " + std::to_string(number), json_reader_message(e));
  }
}

// Reads the log block by block; each line break is searched for once, so a
// line of n bytes costs O(n) however many blocks it spans.
Result<std::vector<nlohmann::json>> read_log(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "events.jsonl";
  auto file = InputFile::open(path);
  if (!file) return std::unexpected(file.error());
  std::vector<nlohmann::json> out;
  std::string pending;       // the text after the last complete line
  std::size_t searched = 0;  // bytes of `pending` known to hold no line feed
  std::size_t line_number = 0;
  char buffer[8192];
  while (true) {
    const auto n = file->read(buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    pending.append(buffer, *n);
    std::size_t begin = 0;
    for (auto newline = pending.find('\n', searched); newline != std::string::npos;
         newline = pending.find('\n', begin)) {
      auto value = parse_line(path, ++line_number, std::string_view(pending.data() + begin, newline - begin));
      if (!value) return std::unexpected(std::move(value.error()));
      out.push_back(std::move(*value));
      begin = newline + 1;
    }
    pending.erase(0, begin);
    searched = pending.size();
  }
  return out;
}

// The log read in blocks of 8192 bytes and handed out a line at a time: the
// pieces of the current line, up to its line feed. The stop is polled
// before every block.
class LogLines final : public job::TextSource {
 public:
  // Why the pieces of a line ran out.
  enum class End { Line, File, Stopped, Failed };

  LogLines(InputFile& file, const Stop& stop) : file_(file), stop_(stop) {}

  // The next line's pieces follow.
  void start() {
    line_ended_ = false;
    line_begin_ = block_at_ + pos_;
  }

  bool next(std::string_view& piece) override {
    if (line_ended_) return false;
    if (pos_ == size_ && !read_block()) {
      line_ended_ = true;
      return false;
    }
    const char* begin = buffer_ + pos_;
    const auto* newline = static_cast<const char*>(std::memchr(begin, '\n', size_ - pos_));
    if (!newline) {
      piece = std::string_view(begin, size_ - pos_);
      pos_ = size_;
      return true;
    }
    const auto length = static_cast<std::size_t>(newline - begin);
    line_end_ = block_at_ + pos_ + length;
    pos_ += length + 1;
    line_ended_ = true;
    end_ = End::Line;
    if (length == 0) return false;
    piece = std::string_view(begin, length);
    return true;
  }

  // The bytes of the current line beyond those handed out: the file is read
  // ahead for the line feed, without moving the reading. 0 when the line
  // has ended, a read fails, the file ends first, or a stop comes (polled
  // every 16 MiB read ahead); the reading proper then meets that itself.
  std::size_t rest() override {
    if (line_ended_ || pos_ != size_) return 0;
    constexpr std::uint64_t poll_every = std::uint64_t{1} << 24;
    const std::uint64_t from = block_at_ + size_;
    std::vector<char> ahead(std::size_t{1} << 16);
    for (std::uint64_t at = from, poll_at = from + poll_every;;) {
      if (at >= poll_at) {
        if (stop_.reason()) return 0;
        poll_at = at + poll_every;
      }
      const auto n = file_.read_at(at, ahead);
      if (!n || *n == 0) return 0;
      if (const void* newline = std::memchr(ahead.data(), '\n', *n))
        return static_cast<std::size_t>(at - from) + static_cast<std::size_t>(static_cast<const char*>(newline) - ahead.data());
      at += *n;
    }
  }

  // Reads on to the current line's end (or whatever ends the reading).
  void skip_rest() {
    for (std::string_view piece; next(piece);) {
    }
  }

  End end() const { return end_; }
  std::optional<StopReason> reason() const { return reason_; }
  const error::Error& error() const { return *error_; }
  // The current line's bytes in the file, its line feed excluded.
  std::uint64_t line_begin() const { return line_begin_; }
  std::uint64_t line_size() const { return line_end_ - line_begin_; }

 private:
  bool read_block() {
    if ((reason_ = stop_.reason())) {
      end_ = End::Stopped;
      return false;
    }
    const auto n = file_.read(buffer_);
    if (!n) {
      error_ = n.error();
      end_ = End::Failed;
      return false;
    }
    if (*n == 0) {
      end_ = End::File;
      return false;
    }
    block_at_ += size_;
    pos_ = 0;
    size_ = *n;
    return true;
  }

  InputFile& file_;
  const Stop& stop_;
  char buffer_[8192];
  std::size_t pos_ = 0, size_ = 0;
  std::uint64_t block_at_ = 0;  // where buffer_ begins in the file
  bool line_ended_ = false;
  End end_ = End::Line;
  std::optional<StopReason> reason_;
  std::optional<error::Error> error_;
  std::uint64_t line_begin_ = 0, line_end_ = 0;
};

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

Result<std::vector<nlohmann::json>> replay(const std::filesystem::path& dir) { return read_log(dir); }

Result<ReplayedTexts> replay_texts(const std::filesystem::path& dir, const Stop& stop) {
  const std::filesystem::path path = dir / "events.jsonl";
  auto file = InputFile::open(path);
  if (!file) return std::unexpected(file.error());
  LogLines lines(*file, stop);
  job::SortedJsonStream writer;
  ReplayedTexts out;
  for (std::size_t number = 1;; ++number) {
    lines.start();
    std::string text;
    const auto outcome = writer.rewrite(lines, text);
    if (outcome != job::SortedJsonStream::Outcome::Written) lines.skip_rest();
    switch (lines.end()) {
      case LogLines::End::Line: break;
      case LogLines::End::File: return out;  // a last line without its line feed
      case LogLines::End::Stopped: out.stopped = lines.reason(); return out;
      case LogLines::End::Failed: return std::unexpected(lines.error());
    }
    if (outcome == job::SortedJsonStream::Outcome::Written) {
      out.events.push_back(std::move(text));
      continue;
    }
    // A line the streaming pass doesn't take: the reader's value, or its
    // message, from the line read again whole.
    text = std::string();
    std::string line(lines.line_size(), '\0');
    const auto got = file->read_at(lines.line_begin(), line);
    if (!got) return std::unexpected(got.error());
    line.resize(*got);
    auto value = parse_line(path, number, line);
    if (!value) return std::unexpected(std::move(value.error()));
    out.events.push_back(job::compact_sorted(*value));
  }
}

}  // namespace quarnelite::run
