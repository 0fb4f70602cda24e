#pragma once
// A text quoted inside a message: between double quotes, with a double quote
// or backslash preceded by a backslash and control characters escaped
// ("\n", "\t", "\r", "\0", others as "\u{1b}"). Non-ASCII text is kept as is.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarnelite::format {

std::string quoted(std::string_view text);
void append_quoted(std::string& out, std::string_view text);

// User input as a message shows it: text of at most `excerpt_length`
// characters (code points; a byte that starts none counts as one) as it
// is, longer text as its first `excerpt_length` characters and "…". A
// message about a 200 MB token stays a line long. Quote the excerpt, not
// the input: quoted(excerpt(name)).
inline constexpr std::size_t excerpt_length = 80;
std::string excerpt(std::string_view text);

}  // namespace quarnelite::format
