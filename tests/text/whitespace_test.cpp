#include "text/whitespace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <string>

namespace quarnelite::text {
namespace {

// Each white-space character of the Unicode list at the end (and, for trim,
// at the start) of a word, and look-alikes that are not white space.
TEST(Whitespace, TrimEndAndTrim) {
  struct Case {
    std::string text, end_trimmed, trimmed;
  };
  const Case cases[] = {
      {"", "", ""},
      {"a", "a", "a"},
      {" \t\n\v\f\r", "", ""},
      {" a b \r\n", " a b", "a b"},
      {"a\xC2\x85", "a", "a"},                      // U+0085
      {"\xC2\xA0" "a\xC2\xA0", "\xC2\xA0" "a", "a"},  // U+00A0
      {"a\xE1\x9A\x80", "a", "a"},                  // U+1680
      {"a\xE2\x80\x80\xE2\x80\x8A", "a", "a"},      // U+2000, U+200A
      {"a\xE2\x80\xA8\xE2\x80\xA9", "a", "a"},      // U+2028, U+2029
      {"a\xE2\x80\xAF\xE2\x81\x9F", "a", "a"},      // U+202F, U+205F
      {"\xE3\x80\x80" "a\xE3\x80\x80 ", "\xE3\x80\x80" "a", "a"},  // U+3000
      {"a\xE2\x80\x8B", "a\xE2\x80\x8B", "a\xE2\x80\x8B"},  // U+200B is not white space
      {"a\xC2\xA9", "a\xC2\xA9", "a\xC2\xA9"},              // U+00A9 neither
      {"\xE2\x80\x80", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_end(c.text), c.end_trimmed) << c.text;
    EXPECT_EQ(trim(c.text), c.trimmed) << c.text;
  }
}

// Well-formed and ill-formed byte sequences after the Unicode standard's
// table of well-formed UTF-8 (its first and last second bytes per lead).
TEST(Whitespace, ValidUtf8FollowsTheWellFormedTable) {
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

}  // namespace
}  // namespace quarnelite::text
