#pragma once
// Tokens of an expression text. Columns are 1-based and count characters
// (Unicode scalar values), not bytes; the End token stands one past the last
// character.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "expr/dim.hpp"

namespace quarnelite::expr::parse {

enum class TokenKind { Number, Name, Op, Le, Ge, Eq, Ne, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // the characters as written ("**" for a power written so)
  double value = 0;  // Number
  char op = 0;       // Op: one of + - * / ^ ( ) < > ,
  std::uint32_t column = 1;
};

// Splits the text into tokens, always ending with End. Errors: "\"{}\" isn't
// a number" for a literal that does not convert, "unexpected \"{}\"" for a
// character that starts no token. Bytes that are not UTF-8 count as U+FFFD.
std::expected<std::vector<Token>, ExprError> lex(std::string_view text);

// The texts of the Name tokens, in order.
std::vector<std::string> identifiers(const std::vector<Token>& tokens);

// The Unicode properties the lexer uses (white space is text::is_space).
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);

}  // namespace quarnelite::expr::parse
