#include "format/quote.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarnelite::format {
namespace {

TEST(Quoted, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(format::quoted("a\"b\\c\n\t\r"), "\"a\\\"b\\\\c\\n\\t\\r\"");
  EXPECT_EQ(format::quoted(std::string("\0\x1b\x7f", 3)), "\"\\0\\u{1b}\\u{7f}\"");
  EXPECT_EQ(format::quoted("µm"), "\"µm\"");
}

// Up to 80 characters a text is shown whole; past them, its first 80 and an
// ellipsis, cut between characters, never inside one.
TEST(Excerpt, KeepsEightyCharactersAndAnEllipsis) {
  const std::string a80(80, 'a'), mu40 = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "µ";
    return s;
  }();
  const struct {
    std::string text, shown;
  } cases[] = {
      {"", ""},
      {"short", "short"},
      {a80, a80},
      {a80 + "b", a80 + "…"},
      {std::string(2'000'000, 'x'), std::string(80, 'x') + "…"},
      {mu40 + mu40, mu40 + mu40},                 // 80 characters in 160 bytes
      {mu40 + mu40 + "µ", mu40 + mu40 + "…"},     // 81: the cut falls between two µ
      {std::string(79, 'a') + "€€", std::string(79, 'a') + "€…"},
      {std::string(81, '\xff'), std::string(80, '\xff') + "…"},  // a stray byte is a character
  };
  for (const auto& c : cases) EXPECT_EQ(excerpt(c.text), c.shown) << c.text.substr(0, 100);
  EXPECT_EQ(format::quoted(excerpt(a80 + "\"")), "\"" + a80 + "…\"");
}

}  // namespace
}  // namespace quarnelite::format
