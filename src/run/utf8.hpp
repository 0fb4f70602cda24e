#pragma once
// UTF-8 helpers of the job readers (internal).
#include <cstddef>
#include <string_view>

namespace quarnelite::run::utf8 {

// Well-formed UTF-8: no overlongs, no surrogates, nothing above U+10FFFF.
bool valid(std::string_view text);

// The number of characters in text (counting lead bytes).
std::size_t length(std::string_view text);

}  // namespace quarnelite::run::utf8
