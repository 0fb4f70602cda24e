#pragma once
// UTF-8: the one home of its rules (Unicode 14, table 3-7 of well-formed
// byte sequences): encoding one code point, decoding one, and checking that
// a text is well formed.
#include <cstddef>
#include <string>
#include <string_view>

namespace quarnelite::text {

// Appends the UTF-8 bytes of cp (1 to 4 of them) to out. cp must be a
// Unicode scalar value (at most U+10FFFF, no surrogate); callers check that.
void append_utf8(std::string& out, char32_t cp);

// One code point read at text[at] (at < text.size()): its value and byte
// length, or U+FFFD over one byte when no well-formed sequence starts there
// (an overlong, a surrogate, beyond U+10FFFF, or cut short).
struct Decoded {
  char32_t code;
  std::size_t size;
  bool valid;
};
Decoded decode_utf8(std::string_view text, std::size_t at) noexcept;

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates,
// nothing above U+10FFFF). ASCII runs are checked 32 bytes at a time.
bool valid_utf8(std::string_view text) noexcept;

// The text with each maximal ill-formed subpart (a byte that starts no
// well-formed sequence, or a well-begun sequence cut short) replaced by one
// U+FFFD, as Python's "replace" decoding does; for showing a path's bytes.
std::string replace_invalid_utf8(std::string_view text);

// The longest start of `text` of at most `most` bytes that ends between
// characters: a cut that falls inside a character moves back before it. It
// moves over at most three continuation bytes, so ill-formed text is cut
// near `most` too. For shortening a name to a byte limit.
std::string_view utf8_prefix(std::string_view text, std::size_t most) noexcept;

namespace utf8 {

// What a lead byte allows: the sequence's length (0: not a lead byte) and
// the bounds of its second byte; later bytes are 0x80..0xBF.
struct Lead {
  std::size_t length;
  unsigned char low, high;
};
constexpr Lead lead(unsigned char b) noexcept {
  if (b < 0x80) return {1, 0x80, 0xBF};
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // no overlongs
  if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // no overlongs
  if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace utf8
}  // namespace quarnelite::text
