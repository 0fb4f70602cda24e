#include "text/whitespace.hpp"

#include <gtest/gtest.h>

#include <set>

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

// Oracle: the White_Space property as Unicode 14 lists it, checked over
// every scalar value, encoded and found at an offset.
TEST(Whitespace, SpaceIsUnicodeWhiteSpaceForEveryCodePoint) {
  const std::set<char32_t> listed{0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                                  0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                  0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool space = listed.contains(c);
    ASSERT_EQ(is_space(c), space) << std::hex << static_cast<unsigned>(c);
    std::string text = "x";
    append_utf8(text, c);
    ASSERT_EQ(space_at(text, 1), space ? text.size() - 1 : 0) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace quarnelite::text
