#pragma once
// Reading a run's event log back. Includes nlohmann::json: include it only
// where the values are used.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.hpp"
#include "run/stop.hpp"

namespace quarnelite::run {

// Reads dir/events.jsonl, one JSON value per complete line, in file order.
// A last line without its line feed is ignored whatever it holds. Trailing
// white space of a line (CR, blanks, Unicode white space) is dropped.
// Errors: Io on the log's path (also for a line that is not UTF-8); Parse
// with what "{log path} line {n}" and the JSON reader's message.
// Reads in blocks of 8192 bytes; time linear in the log's size.
Result<std::vector<nlohmann::json>> replay(const std::filesystem::path& dir);

// The events of a replay as texts, and the stop that cut it short, if one did.
struct ReplayedTexts {
  std::vector<std::string> events;
  std::optional<StopReason> stopped;
};

// replay(dir) with each value written as job::compact_sorted writes it
// (compact, members in byte order of their names, event number forms), in
// one streaming pass per line: no line is held whole or made into a tree,
// so the memory is that of the texts returned. The same lines are taken and
// refused as by replay(dir), with the same errors. `stop` is polled before
// every block of 8192 bytes; once it gives a reason the replay ends with
// the events of the lines read whole so far and that reason (a stop is not
// an error). A line that the streaming pass can't take goes to the JSON
// reader as replay(dir) reads it, which gives its value or its message.
Result<ReplayedTexts> replay_texts(const std::filesystem::path& dir, const Stop& stop);

// The JSON reader's message of a failed parse, without its
// "[json.exception.parse_error.101] " tag.
std::string json_reader_message(const nlohmann::json::exception& e);

}  // namespace quarnelite::run
