#pragma once
// Where a job comes from: a job file, whose format follows from its file
// name, or a job's text with the name of its format.
#include <filesystem>
#include <string>
#include <variant>

namespace quarnelite::facade {

struct JobSource {
  struct Text {
    std::string text;    // the whole job, UTF-8
    std::string format;  // "toml", "json", "yaml" or "yml" in any ASCII case, as the caller wrote it
  };
  std::variant<std::filesystem::path, Text> from;
};

}  // namespace quarnelite::facade
