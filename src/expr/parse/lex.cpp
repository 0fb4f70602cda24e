/*
 * Turns expression text into tokens. The bytes are first decoded into characters that keep their
 * byte offset and length; then one left-to-right pass skips white space and reads numbers, names,
 * two-character operators and one-character operators. Token text is sliced from the original
 * bytes, but columns count decoded characters, so a multi-byte character moves the column by one.
 * The first literal or character that cannot be read stops the pass with an error at its column;
 * otherwise the list ends with End.
 */
#include "expr/parse/lex.hpp"

#include <algorithm>
#include <cmath>

#include "format/quote.hpp"
#include "text/c_double.hpp"
#include "text/utf8.hpp"
#include "text/whitespace.hpp"

namespace quarnelite::expr::parse {
namespace {

// Both ends of a range are inclusive. in() only works if the included table is sorted by lo and
// its ranges do not overlap.
struct Range {
  char32_t lo, hi;
};
#include "expr/parse/unicode_tables.inc"

template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t c) {
  // upper_bound finds the first range starting above c, so only the range before it can hold c.
  // With {65,90},{97,122} and c=100, the search stops at the end, prev is {97,122}, and 100<=122
  // holds.
  const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                   [](char32_t v, const Range& r) { return v < r.lo; });
  return it != std::begin(ranges) && c <= std::prev(it)->hi;
}

struct Char {
  char32_t code;
  std::size_t offset, size;  // bytes in the text
};

// Decodes UTF-8; an ill-formed byte becomes one U+FFFD.
std::vector<Char> decode(std::string_view text) {
  std::vector<Char> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const text::Decoded d = text::decode_utf8(text, i);
    out.push_back(Char{d.code, i, d.size});
    i += d.size;
  }
  return out;
}

std::string encode(char32_t cp) {
  std::string out;
  text::append_utf8(out, cp);
  return out;
}

bool digit(char32_t c) { return c >= '0' && c <= '9'; }

double to_double(const std::string& literal, bool& ok) {
  const text::CDouble read = text::c_double(literal);
  ok = read.used == literal.size() && !literal.empty();
  return read.value;  // beyond the double range: infinite, as strtod gives it
}

}  // namespace

bool is_alphabetic(char32_t c) { return in(alphabetic_ranges, c); }
bool is_numeric(char32_t c) { return in(numeric_ranges, c); }

std::expected<std::vector<Token>, ExprError> lex(std::string_view text) {
  const std::vector<Char> chars = decode(text);
  std::vector<Token> tokens;
  const std::size_t n = chars.size();
  const auto slice = [&](std::size_t from, std::size_t to) {
    const std::size_t begin = chars[from].offset;
    // A slice ending at n runs to the end of the text, since there is no chars[n] to take an
    // offset from.
    const std::size_t end = to < n ? chars[to].offset : text.size();
    return std::string(text.substr(begin, end - begin));
  };
  // Columns are 1-based character counts, clamped rather than wrapped if an index ever exceeds 32
  // bits.
  const auto column = [](std::size_t index) { return static_cast<std::uint32_t>(std::min<std::size_t>(index + 1, UINT32_MAX)); };
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = chars[i].code;
    if (text::is_space(c)) {
      ++i;
      continue;
    }
    // A dot starts a number only when a digit follows it, so ".5" is a number but a lone "." falls
    // through to the operator switch and is rejected there.
    if (digit(c) || (c == '.' && i + 1 < n && digit(chars[i + 1].code))) {
      const std::size_t start = i;
      while (i < n && (digit(chars[i].code) || chars[i].code == '.')) ++i;
      // Digits and dots are gathered in any order and to_double judges the whole text. An exponent
      // is taken only if a digit follows the e and its optional sign; otherwise i stays put, so
      // "2e" lexes as the number 2 and then the name e.
      if (i < n && (chars[i].code == 'e' || chars[i].code == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (chars[j].code == '+' || chars[j].code == '-')) ++j;
        if (j < n && digit(chars[j].code)) {
          while (j < n && digit(chars[j].code)) ++j;
          i = j;
        }
      }
      Token t;
      t.kind = TokenKind::Number;
      t.text = slice(start, i);
      t.column = column(start);
      bool ok = false;
      t.value = to_double(t.text, ok);
      // ok is false when the converter stops short of the gathered text's end; a literal beyond
      // the double range is no error here.
      if (!ok) return std::unexpected(ExprError::at(t.column, "\"" + format::excerpt(t.text) + "\" isn't a number"));
      tokens.push_back(std::move(t));
      continue;
    }
    // A name starts with an ASCII letter, an underscore or a non-ASCII alphabetic character, and
    // continues with underscores and characters in the alphabetic or numeric tables.
    if ((c < 0x80 && (std::isalpha(static_cast<int>(c)) || c == '_')) || (c >= 0x80 && is_alphabetic(c))) {
      const std::size_t start = i++;
      while (i < n && (chars[i].code == '_' || is_alphabetic(chars[i].code) || is_numeric(chars[i].code))) ++i;
      Token t;
      t.kind = TokenKind::Name;
      t.text = slice(start, i);
      t.column = column(start);
      tokens.push_back(std::move(t));
      continue;
    }
    Token t;
    t.column = column(i);
    // The 0 used past the end never equals '=' or '*', so a final "<" or "*" is read as a
    // one-character operator.
    const char32_t next = i + 1 < n ? chars[i + 1].code : 0;
    if ((c == '<' || c == '>' || c == '=' || c == '!') && next == '=') {
      t.kind = c == '<' ? TokenKind::Le : c == '>' ? TokenKind::Ge : c == '=' ? TokenKind::Eq : TokenKind::Ne;
      t.text = slice(i, i + 2);
      i += 2;
      tokens.push_back(std::move(t));
      continue;
    }
    if (c == '*' && next == '*') {
      t.kind = TokenKind::Op;
      // "**" becomes the same '^' operator as a caret and keeps its own spelling in text.
      t.op = '^';
      t.text = "**";
      i += 2;
      tokens.push_back(std::move(t));
      continue;
    }
    char op = 0;
    switch (c) {
      case '+': case '-': case '*': case '/': case '^': case '(': case ')': case '<': case '>': case ',':
        op = static_cast<char>(c);
        break;
      case 0xB7: case 0xD7: op = '*'; break;  // · and ×
      case 0x2212: op = '-'; break;           // −
      default: break;
    }
    // Ill-formed bytes were decoded as U+FFFD, so the message quotes that character rather than
    // the raw byte.
    if (!op) return std::unexpected(ExprError::at(t.column, "unexpected \"" + encode(c) + "\""));
    t.kind = TokenKind::Op;
    t.op = op;
    t.text = slice(i, i + 1);
    ++i;
    tokens.push_back(std::move(t));
  }
  Token end;
  end.kind = TokenKind::End;
  // End stands one column past the last character: column 1 for empty text, column 3 for "ab".
  end.column = column(n);
  tokens.push_back(std::move(end));
  return tokens;
}

std::vector<std::string> identifiers(const std::vector<Token>& tokens) {
  std::vector<std::string> names;
  for (const Token& t : tokens)
    if (t.kind == TokenKind::Name) names.push_back(t.text);
  return names;
}

}  // namespace quarnelite::expr::parse
