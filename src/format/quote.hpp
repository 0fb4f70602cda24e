#pragma once
// A text quoted inside a message: between double quotes, with a double quote
// or backslash preceded by a backslash and control characters escaped
// ("\n", "\t", "\r", "\0", others as "\u{1b}"). Non-ASCII text is kept as is.
#include <string>
#include <string_view>

namespace quarnelite::format {

std::string quoted(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

}  // namespace quarnelite::format
