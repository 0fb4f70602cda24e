#include "run/toml_numbers.hpp"

#include <fmt/format.h>

#include <vector>

#include "text/c_double.hpp"

namespace quarnelite::run::document {
namespace {

constexpr std::size_t long_literal = 64;
constexpr std::size_t npos = std::string_view::npos;

bool decimal(char c) { return c >= '0' && c <= '9'; }
bool hexadecimal(char c) { return decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool octal(char c) { return c >= '0' && c <= '7'; }
bool binary(char c) { return c == '0' || c == '1'; }

// The end of a run of digits starting at i, each digit but the first
// optionally after one underscore; npos when there is no digit at i or an
// underscore is not between two digits.
template <typename Digit>
std::size_t digits_end(std::string_view s, std::size_t i, Digit digit) {
  if (i >= s.size() || !digit(s[i])) return npos;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '_') {
      if (i + 1 >= s.size() || !digit(s[i + 1])) return npos;
      ++i;
    } else if (!digit(s[i])) {
      break;
    }
  }
  return i;
}

std::string without_underscores(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s)
    if (c != '_') out += c;
  return out;
}

// [+-]? (0 | [1-9] digits) (frac exp? | exp), frac = "." digits, exp = [eE] [+-]? digits.
std::optional<std::string> short_float(std::string_view token) {
  std::size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
  const std::size_t whole = i;
  i = digits_end(token, i, decimal);
  if (i == npos || (token[whole] == '0' && i != whole + 1)) return std::nullopt;
  bool fraction = false, exponent = false;
  if (i < token.size() && token[i] == '.') {
    i = digits_end(token, i + 1, decimal);
    if (i == npos) return std::nullopt;
    fraction = true;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    i = digits_end(token, i, decimal);
    if (i == npos) return std::nullopt;
    exponent = true;
  }
  if (i != token.size() || !(fraction || exponent)) return std::nullopt;
  const text::CDouble read = text::c_double(without_underscores(token));
  if (read.overflow) return std::string(token[0] == '-' ? "-1e999" : "1e999");
  std::string out = fmt::format("{}", read.value);  // the shortest decimal that reads back the same
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// 0x, 0o or 0b and digits. Past 64 significant digits the value is beyond
// 64 bits in any of these bases, and so are its first 64 digits.
std::optional<std::string> short_integer(std::string_view token) {
  if (token.size() < 3 || token[0] != '0') return std::nullopt;
  std::size_t end = npos;
  switch (token[1]) {
    case 'x': end = digits_end(token, 2, hexadecimal); break;
    case 'o': end = digits_end(token, 2, octal); break;
    case 'b': end = digits_end(token, 2, binary); break;
    default: return std::nullopt;
  }
  if (end != token.size()) return std::nullopt;
  std::string digits = without_underscores(token.substr(2));
  const auto first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first, 64);
  return std::string(token.substr(0, 2)) + digits;
}

// Past the string that opens at i; a one-line string also ends before a line
// break (toml++ refuses it).
std::size_t past_string(std::string_view text, std::size_t i) {
  const char quote = text[i];
  const bool escapes = quote == '"';
  const std::string_view triple = escapes ? R"(""")" : "'''";
  if (text.compare(i, 3, triple) == 0) {
    for (i += 3; i < text.size(); ++i) {
      if (escapes && text[i] == '\\') {
        ++i;
      } else if (text.compare(i, 3, triple) == 0) {
        i += 3;
        // Up to two quotes before the closing three belong to the string.
        for (int extra = 0; extra < 2 && i < text.size() && text[i] == quote; ++extra) ++i;
        return i;
      }
    }
    return i;
  }
  for (++i; i < text.size() && text[i] != '\n'; ++i) {
    if (escapes && text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return i;
}

}  // namespace

std::optional<ShortNumbers> with_short_numbers(std::string_view text) {
  std::optional<ShortNumbers> out;
  // The place of a byte offset, found by a cursor that only moves forward.
  std::size_t scanned = 0, line = 1, line_start = 0;
  const auto place = [&](std::size_t offset, std::size_t length) {
    for (; scanned < offset; ++scanned) {
      if (text[scanned] == '\n') {
        ++line;
        line_start = scanned + 1;
      }
    }
    const auto characters = [&](std::size_t from, std::size_t to) {
      std::size_t n = 0;
      for (std::size_t k = from; k < to; ++k) n += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
      return n;
    };
    return Replaced{line, characters(line_start, offset) + 1, characters(offset, offset + length)};
  };
  std::vector<char> open;  // '[' an array, '{' an inline table
  bool value = false;      // a value may start here
  bool header = false;     // inside a table header
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '\n':
        if (open.empty()) value = header = false;
        ++i;
        continue;
      case ' ':
      case '\t':
      case '\r': ++i; continue;
      case '#':
        while (i < text.size() && text[i] != '\n') ++i;
        continue;
      case '"':
      case '\'':
        i = past_string(text, i);
        value = false;
        continue;
      case '=':
        value = !header;
        ++i;
        continue;
      case '[':
        if (value) {
          open.push_back('[');
        } else if (open.empty()) {
          header = true;
        }
        ++i;
        continue;
      case ']':
        if (header) {
          header = false;
        } else if (!open.empty() && open.back() == '[') {
          open.pop_back();
        }
        value = false;
        ++i;
        continue;
      case '{':
        open.push_back('{');
        value = false;
        ++i;
        continue;
      case '}':
        if (!open.empty() && open.back() == '{') open.pop_back();
        value = false;
        ++i;
        continue;
      case ',':
        value = !open.empty() && open.back() == '[';
        ++i;
        continue;
      default: break;
    }
    // A bare word: a key, or the literal of a value.
    std::size_t end = i;
    while (end < text.size() && std::string_view(" \t\r\n#,[]{}=\"'").find(text[end]) == npos) ++end;
    const std::string_view token = text.substr(i, end - i);
    if (value && token.size() >= long_literal) {
      auto replacement = short_float(token);
      if (!replacement) replacement = short_integer(token);
      if (replacement) {
        if (!out) out = ShortNumbers{std::string(text), {}};
        replacement->resize(token.size(), ' ');
        out->text.replace(i, token.size(), *replacement);
        out->replaced.push_back(place(i, token.size()));
      }
    }
    value = false;
    i = end;
  }
  return out;
}

}  // namespace quarnelite::run::document
