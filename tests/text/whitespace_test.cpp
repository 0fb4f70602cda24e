#include "text/whitespace.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarnelite::text
