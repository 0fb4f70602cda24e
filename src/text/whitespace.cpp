#include "text/whitespace.hpp"

#include <cstdint>
#include <cstring>

namespace quarnelite::text {

std::size_t space_at(std::string_view text, std::size_t at) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b = s[at];
  if (b < 0x80) return (b == 0x20 || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  if (b == 0xC2 && at + 1 < n) return (s[at + 1] == 0x85 || s[at + 1] == 0xA0) ? 2 : 0;
  if (at + 2 >= n) return 0;
  const unsigned char c1 = s[at + 1], c2 = s[at + 2];
  if (b == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;  // U+1680
  if (b == 0xE2) {
    if (c1 == 0x80) return ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) ? 3 : 0;
    if (c1 == 0x81) return c2 == 0x9F ? 3 : 0;  // U+205F
    return 0;
  }
  if (b == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;  // U+3000
  return 0;
}

bool has_space(std::string_view text) noexcept {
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
  if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t k = space_at(text, begin);
    if (!k) break;
    begin += k;
  }
  return trim_end(text.substr(begin));
}

bool valid_utf8(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Long ASCII runs, 32 bytes at a time.
    while (i + 32 <= n) {
      std::uint64_t w[4];
      std::memcpy(w, s + i, 32);
      if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) != 0) break;
      i += 32;
    }
    if (i == n) break;  // the text ended with a whole ASCII run
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace quarnelite::text
