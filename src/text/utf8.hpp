#pragma once
// UTF-8 encoding of one code point.
#include <string>

namespace quarnelite::text {

// Appends the UTF-8 bytes of cp (1 to 4 of them) to out. cp must be a
// Unicode scalar value (at most U+10FFFF, no surrogate); callers check that.
void append_utf8(std::string& out, char32_t cp);

}  // namespace quarnelite::text
