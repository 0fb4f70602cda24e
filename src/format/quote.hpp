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

// A line of user input as a message that points into it shows it: the
// whole line when it has at most `excerpt_length` characters, else a window
// of `excerpt_length` characters that starts half a window before the
// character at index `at` (0-based, counted as above; the line's length or
// more points just past its end), moved right to the line's start or left
// so that it ends at the line's end, with "…" for each cut-off side. Cuts
// fall between characters. `caret` is the index, within `text`, of the
// character pointed at ("…" counts one), for a caret line under it.
// excerpt(text) is excerpt(text, 0).text. O(at + excerpt_length) time.
struct Excerpt {
  std::string text;
  std::size_t caret;
};
Excerpt excerpt(std::string_view line, std::size_t at);

}  // namespace quarnelite::format
