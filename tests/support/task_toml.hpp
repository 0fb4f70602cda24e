// Test helper: a TOML job text from a [task] body whose table headers are
// written relative to [task] ([[rect]] stands for [[task.rect]]).
#pragma once

#include <string>
#include <string_view>

namespace quarnelite::testing {

// `head` comes first (top-level keys and the "[task]" line), then each line
// of `body`, table headers moved under task.
inline std::string under_task(std::string_view head, std::string_view body) {
  std::string text(head);
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string line(body.substr(start, end - start));
    if (line.starts_with("[[")) {
      line.insert(2, "task.");
    } else if (line.starts_with("[")) {
      line.insert(1, "task.");
    }
    text += line + "\n";
    start = end + 1;
  }
  return text;
}

}  // namespace quarnelite::testing
