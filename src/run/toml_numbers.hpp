#pragma once
// Internal: long number literals of a TOML text made short for toml++, which
// refuses any number literal of 128 characters or more, valid or not.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnelite::run::document {

// A literal replaced: its place (1-based line; columns counted in
// characters) and its length in characters.
struct Replaced {
  std::size_t line, column, length;
};

struct ShortNumbers {
  std::string text;
  std::vector<Replaced> replaced;
};

// A copy of the text in which every number literal of 64 characters or more
// that stands in a value's place is replaced by a short literal of the same
// value, padded with spaces to the same length, so that every place in the
// text keeps its line and column: a float by the shortest decimal of its
// nearest double (by an out-of-range literal when it is beyond the double
// range), a hexadecimal, octal or binary integer by its digits without
// underscores and leading zeros (by its first 64 digits, as far beyond 64
// bits as the whole, when longer). None when there is nothing to replace.
// Literals that are not valid TOML numbers are left for toml++ to refuse.
// O(n) time; strings and comments are skipped.
std::optional<ShortNumbers> with_short_numbers(std::string_view text);

}  // namespace quarnelite::run::document
