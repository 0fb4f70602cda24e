/*
 * Encodes code points as UTF-8, decodes one sequence at a time, checks whole strings, replaces
 * ill-formed parts with U+FFFD and cuts byte-limited prefixes on character boundaries. Decoding,
 * validation and replacement share utf8::lead, whose length and low..high bounds for the second
 * byte decide each sequence.
 */
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace quarnelite::text {

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Example: U+00E9 gives 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

Decoded decode_utf8(std::string_view text, std::size_t at) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const utf8::Lead lead = utf8::lead(s[at]);
  const std::size_t len = lead.length;
  constexpr Decoded ill_formed{0xFFFD, 1, false};
  // A length of 0, or a sequence running past the text, yields U+FFFD over one byte;
  // replace_invalid_utf8 widens that span itself.
  if (len == 0 || at + len > text.size()) return ill_formed;
  if (len == 1) return {s[at], 1, true};
  if (s[at + 1] < lead.low || s[at + 1] > lead.high) return ill_formed;
  // The lead byte keeps 7 - len bits of the value.
  char32_t code = s[at] & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    // The second byte was already checked against the lead's bounds, so later bytes need only the
    // 10xxxxxx pattern.
    if (k > 1 && (s[at + k] & 0xC0) != 0x80) return ill_formed;
    code = (code << 6) | (s[at + k] & 0x3F);
  }
  return {code, len, true};
}

std::string replace_invalid_utf8(std::string_view text) {
  if (valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode_utf8(text, at);
    if (d.valid) {
      out.append(text.substr(at, d.size));
      at += d.size;
      continue;
    }
    // One U+FFFD over the maximal subpart: the lead byte and the
    // continuation bytes that could still have begun its sequence.
    const utf8::Lead lead = utf8::lead(static_cast<unsigned char>(text[at]));
    std::size_t end = at + 1;
    // Example: E2 82 41 gives one U+FFFD for E2 82, then 41 is copied. The scan also stops at the
    // text's end.
    for (std::size_t k = 1; k < lead.length && end < text.size(); ++k, ++end) {
      const auto b = static_cast<unsigned char>(text[end]);
      const bool fits = k == 1 ? b >= lead.low && b <= lead.high : (b & 0xC0) == 0x80;
      if (!fits) break;
    }
    append_utf8(out, 0xFFFD);
    at = end;
  }
  return out;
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
      // Any byte with its high bit set ends the fast run, and the byte-wise checks below take
      // over.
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
    const utf8::Lead lead = utf8::lead(b);
    const std::size_t len = lead.length;
    // These are the same checks as decode_utf8, but the first failure rejects the whole text.
    if (len == 0 || i + len > n) return false;
    if (s[i + 1] < lead.low || s[i + 1] > lead.high) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t most) noexcept {
  if (text.size() <= most) return text;
  std::size_t at = most;
  const auto continuation = [&](std::size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  // Steps back at most three continuation bytes so the cut never splits a sequence. Example: C3 A9
  // with most = 1 backs up to 0 and returns an empty view.
  for (int back = 0; back < 3 && at > 0 && continuation(at); ++back) --at;
  return text.substr(0, at);
}

}  // namespace quarnelite::text
