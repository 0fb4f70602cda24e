#pragma once
// Internal: the TOML reader of job files and its message form.
#include <expected>
#include <string>
#include <string_view>

#include "run/document.hpp"

namespace quarnelite::run::document {

std::expected<Node, ReadError> read_toml(std::string_view text);

// "TOML parse error at line {}, column {}", a line break, then the offending
// line (a window of it around the column when it is long, format::excerpt)
// with the column marked, and the reason.
std::string toml_message(std::string_view text, const ReadError& error);

}  // namespace quarnelite::run::document
