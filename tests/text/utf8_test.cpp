#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "text/whitespace.hpp"

namespace quarnelite::text {
namespace {

// Expected bytes from the Unicode code charts (first and last code point of
// each encoded length, and a few letters).
TEST(Utf8, AppendsTheBytesOfEachLength) {
  struct Case {
    char32_t cp;
    std::string bytes;
  };
  const Case cases[] = {
      {U'\0', std::string(1, '\0')},
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'é', "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'€', "\xE2\x82\xAC"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {U'😀', "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_TRUE(valid_utf8(out)) << "U+" << std::hex << static_cast<unsigned>(c.cp);
  }
}

// Well-formed and ill-formed byte sequences after the Unicode standard's
// table of well-formed UTF-8 (its first and last second bytes per lead).
TEST(Utf8, ValidUtf8FollowsTheWellFormedTable) {
  const std::string good[] = {"",
                              "abc",
                              "\xC2\x80",
                              "\xDF\xBF",
                              "\xE0\xA0\x80",
                              "\xED\x9F\xBF",
                              "\xEE\x80\x80",
                              "\xEF\xBF\xBF",
                              "\xF0\x90\x80\x80",
                              "\xF4\x8F\xBF\xBF"};
  const std::string bad[] = {
      "\x80",              // a lone continuation byte
      "\xC0\x80",          // overlong
      "\xC1\xBF",          // overlong
      "\xE0\x9F\xBF",      // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF0\x8F\xBF\xBF",  // overlong
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF5\x80\x80\x80",  // no lead byte
      "\xFF",              // no lead byte
      "\xC2",              // cut short
      "\xE2\x82",          // cut short
      "\xC2\x41",          // a second byte that does not continue
      "\xE2\x82\x41",      // a third byte that does not continue
      "\xF0\x90\x80\x41",  // a fourth byte that does not continue
  };
  for (const auto& g : good) EXPECT_TRUE(valid_utf8(g)) << g;
  for (const auto& b : bad) EXPECT_FALSE(valid_utf8(b)) << b;
  // Decoding agrees: an ill-formed start is U+FFFD over one byte.
  for (const auto& b : bad) {
    const Decoded d = decode_utf8(b, 0);
    EXPECT_FALSE(d.valid) << b;
    EXPECT_EQ(d.code, char32_t{0xFFFD}) << b;
    EXPECT_EQ(d.size, 1u) << b;
  }
  // Every offset within and after long ASCII runs, where whole words are checked at once.
  const std::string text(80, 'a');
  for (std::size_t at = 0; at < 80; ++at) {
    EXPECT_TRUE(valid_utf8(text.substr(0, at) + "\xC3\xA9" + text)) << at;
    EXPECT_FALSE(valid_utf8(text.substr(0, at) + "\xE9" + text)) << at;
    EXPECT_FALSE(valid_utf8(text.substr(0, at) + "\xC3")) << at;
  }
  // Texts that end with a whole 32-byte ASCII run, each in a buffer of its
  // own exact size, so that a read past the end shows under AddressSanitizer
  // (the job fuzzer found one).
  for (const std::size_t size : {32u, 64u, 96u, 33u, 65u}) {
    const auto buffer = std::make_unique<char[]>(size);
    std::fill_n(buffer.get(), size, 'a');
    buffer[0] = size % 32 ? '\xC3' : 'a';
    if (size % 32) buffer[1] = '\xA9';
    EXPECT_TRUE(valid_utf8(std::string_view(buffer.get(), size))) << size;
  }
}

// Every scalar value encodes and decodes back to itself.
TEST(Utf8, DecodeInvertsAppendForEveryScalarValue) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text = "a";
    append_utf8(text, c);
    const Decoded d = decode_utf8(text, 1);
    ASSERT_TRUE(d.valid) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(d.code, c);
    ASSERT_EQ(d.size, text.size() - 1);
  }
}

// As Python's bytes.decode("utf-8", "replace") gives them.
TEST(Utf8, ReplaceInvalidUtf8SwapsEachMaximalSubpart) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain/\xc3\xa9t\xc3\xa9", "plain/\xc3\xa9t\xc3\xa9"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},    // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"x\xe2\x82", "x\xef\xbf\xbd"},  // cut short
      {"\xf0\x9f\x98y\xe2\x28", "\xef\xbf\xbdy\xef\xbf\xbd("},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
}

// The oracle is the text's own make-up: characters of 1 to 4 bytes, so the
// cut at every byte count must land on the last boundary at or before it.
TEST(Utf8, PrefixEndsBetweenCharacters) {
  const std::u32string characters = U"aé€😀b😀€éc";
  std::string text;
  std::vector<std::size_t> boundaries{0};
  for (const char32_t c : characters) {
    append_utf8(text, c);
    boundaries.push_back(text.size());
  }
  for (std::size_t most = 0; most <= text.size() + 2; ++most) {
    const std::size_t expected = *std::prev(std::upper_bound(boundaries.begin(), boundaries.end(), most));
    EXPECT_EQ(utf8_prefix(text, most), text.substr(0, expected)) << most;
  }
  // Ill-formed text: the cut moves back over three continuation bytes at most.
  const struct {
    std::string text;
    std::size_t most;
    std::string prefix;
  } ill_formed[] = {
      {"ab\x80\x80\x80\x80\x80", 5, "ab"},
      {"a\x80\x80\x80\x80\x80\x80", 5, "a\x80"},
      {"ab\xC3", 2, "ab"},
      {"\xC3\xA9", 1, ""},
  };
  for (const auto& c : ill_formed) EXPECT_EQ(utf8_prefix(c.text, c.most), c.prefix) << c.text;
}

}  // namespace
}  // namespace quarnelite::text
