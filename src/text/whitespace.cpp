/*
 * Finds and trims Unicode white space in UTF-8 text. space_at is the one test everything else
 * uses: it checks ASCII bytes directly, and for other bytes it decodes the sequence with
 * decode_utf8 and matches the code point against is_space's range table, so a malformed sequence
 * never counts as space. trim_end walks backward over whole characters. trim skips leading space
 * forward and then passes the rest to trim_end.
 */
#include "text/whitespace.hpp"


namespace quarnelite::text {

bool is_space(char32_t c) noexcept {
  // Unicode 14's White_Space property, as ranges.
  constexpr struct {
    char32_t low, high;
  } ranges[] = {{0x09, 0x0D}, {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},     {0x1680, 0x1680},
                {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x3000, 0x3000}};
  for (const auto& r : ranges)
    if (c >= r.low && c <= r.high) return true;
  return false;
}

std::size_t space_at(std::string_view text, std::size_t at) noexcept {
  const auto b = static_cast<unsigned char>(text[at]);
  // ASCII fast path with no decoding: the space itself, plus tab, LF, VT, FF and CR (0x09..0x0D).
  if (b < 0x80) return (b == 0x20 || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  const Decoded d = decode_utf8(text, at);
  return d.valid && is_space(d.code) ? d.size : 0;
}

bool has_space(std::string_view text) noexcept {
  // Every byte offset is tried, continuation bytes included; at a continuation byte no well-formed
  // sequence starts, so decode_utf8 reports it invalid and space_at gives 0.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (space_at(text, i)) return true;
  return false;
}

std::string_view trim_end(std::string_view text) noexcept {
  std::size_t end = text.size();
  while (end > 0) {
    const unsigned char last = static_cast<unsigned char>(text[end - 1]);
    if (last < 0x80) {
      if (space_at(text, end - 1)) {
        --end;
        continue;
      }
      break;
    }
    // A multi-byte character ends here: find where it starts.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    // The character counts only when the sequence decoded at start ends exactly at end. U+3000 is
    // E3 80 80: start is end-3 and space_at returns 3, so end moves back 3. A stray continuation
    // byte or a cut-short sequence gives a different length, and trimming stops there.
    if (space_at(text, start) == end - start) {
      end = start;
      continue;
    }
    break;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) noexcept {
  // Plain ASCII ends are the common case.
  const auto plain = [](char c) { return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x80; };
  // If both ends are printable ASCII bytes (above 0x20, below 0x80), neither end can be space, so
  // the text comes back as it is; empty text falls through and comes out empty.
  if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t k = space_at(text, begin);
    if (!k) break;
    begin += k;
  }
  // If all of the text is space, begin reaches text.size(), the substring is empty, and trim_end
  // returns it unchanged.
  return trim_end(text.substr(begin));
}

}  // namespace quarnelite::text
