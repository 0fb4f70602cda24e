#pragma once
// Unicode white space in UTF-8 text: tab, LF, VT, FF, CR, space, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
#include <cstddef>
#include <string_view>

#include "text/utf8.hpp"

namespace quarnelite::text {

// True for a white-space code point (the list above).
bool is_space(char32_t c) noexcept;

// The byte length of the white-space character starting at text[at], or 0
// when none starts there (malformed UTF-8 is never white space).
std::size_t space_at(std::string_view text, std::size_t at) noexcept;

// True when the text holds a white-space character.
bool has_space(std::string_view text) noexcept;

// The text without white space at either end.
std::string_view trim(std::string_view text) noexcept;

// The text without white space at its end.
std::string_view trim_end(std::string_view text) noexcept;

}  // namespace quarnelite::text
