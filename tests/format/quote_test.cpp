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

// A window of 80 characters around a place in a long line: half a window
// before it, moved to the line's start or end when it would run past one,
// "…" on each cut side, the caret's index counting the "…". Lines of up to
// 80 characters show whole with the caret at the place itself.
TEST(Excerpt, WindowAroundAPlace) {
  const std::string a40(40, 'a'), b40(40, 'b'), x(1000, 'x'), mu = "µ", euro = "€";
  std::string mu100;
  for (int i = 0; i < 100; ++i) mu100 += mu;
  const auto mus = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += mu;
    return s;
  };
  const struct {
    std::string line;
    std::size_t at;
    std::string text;
    std::size_t caret;
  } cases[] = {
      {"", 0, "", 0},
      {"name = 5", 7, "name = 5", 7},
      {"name = 5", 8, "name = 5", 8},    // just past the end
      {"name = 5", 99, "name = 5", 8},   // further past it: at the end
      {std::string(80, 'a'), 79, std::string(80, 'a'), 79},
      {x, 0, std::string(80, 'x') + "…", 0},
      {x, 40, std::string(80, 'x') + "…", 40},
      {x + "@" + x, 1000, "…" + std::string(40, 'x') + "@" + std::string(39, 'x') + "…", 41},
      {x + "@", 1000, "…" + std::string(79, 'x') + "@", 80},
      {x + "@", 1001, "…" + std::string(79, 'x') + "@", 81},  // past the end of a long line
      {a40 + b40 + "c", 80, "…" + a40.substr(1) + b40 + "c", 80},
      // Characters, not bytes: 2-byte µ and 3-byte € are never cut.
      {mu100 + "@" + mu100, 100, "…" + mus(40) + "@" + mus(39) + "…", 41},
      {mus(79) + euro + euro, 0, mus(79) + euro + "…", 0},
      {std::string(200, '\xff'), 100, "…" + std::string(80, '\xff') + "…", 41},  // a stray byte is a character
  };
  for (const auto& c : cases) {
    const Excerpt shown = excerpt(c.line, c.at);
    EXPECT_EQ(shown.text, c.text) << c.line.substr(0, 100) << " at " << c.at;
    EXPECT_EQ(shown.caret, c.caret) << c.line.substr(0, 100) << " at " << c.at;
  }
}

}  // namespace
}  // namespace quarnelite::format
