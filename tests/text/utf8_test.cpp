#include "text/utf8.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarnelite::text
