// The TOML job reader: toml++ parses, with its TOML 1.1 syntax switched on
// (the build compiles this file with TOML_ENABLE_UNRELEASED_FEATURES). That
// switch also lets in three forms that TOML 1.1 does not have: bare keys
// with '+' or non-ASCII characters, and hexadecimal floats; the converted
// tree refuses them. The document tree keeps each table's members in
// document order (by source position) so that the record reading meets
// problems in the order they stand in the text.
//
// Nesting is bounded at 128 levels, as in the JSON and YAML readers. toml++
// bounds inline arrays and tables itself but not dotted keys and table
// headers (`a.a.a...a = 1`), whose depth overflows the stack inside toml++
// long before the text is large; so the text is scanned for them first.
#include "run/tomlplusplus.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <span>
#include <sstream>
#include <string_view>
#include <vector>

#include "format/quote.hpp"
#include "run/document.hpp"
#include "run/toml_numbers.hpp"
#include "run/toml_reader.hpp"

namespace quarnelite::run::document {
namespace {

constexpr std::size_t max_depth = 128;

std::string too_deep() { return fmt::format("nesting deeper than {} levels", max_depth); }

// The first place where dotted keys, table headers and open brackets
// together nest deeper than the bound (with a small margin, so that the
// exact test of the converted tree decides near it), or none. Strings and
// comments are skipped; a float's point counts as one more level at most.
std::optional<ReadError> nested_too_deep(std::string_view text) {
  constexpr std::size_t limit = max_depth + 8;
  std::size_t line = 1, line_start = 0;
  std::size_t header = 0;    // levels of the current table header
  std::size_t dots = 0;      // of the key being read, or of the header
  std::size_t brackets = 0;  // open [ and { of values
  bool in_header = false, line_blank = true;
  // From just past an opening delimiter, moves i onto the last character of
  // the closing one. A one-line string also ends before a line break (toml++
  // reports it), which the main loop then takes.
  const auto skip_string = [&](std::size_t& i, std::string_view end, bool escapes) {
    const bool one_line = end.size() == 1;
    while (i < text.size()) {
      if (text.compare(i, end.size(), end) == 0) {
        i += end.size() - 1;
        return;
      }
      if (text[i] == '\n') {
        if (one_line) {
          --i;
          return;
        }
        ++line;
        line_start = i + 1;
      } else if (escapes && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
        ++i;
      }
      ++i;
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\n':
        ++line;
        line_start = i + 1;
        line_blank = true;
        dots = 0;
        in_header = false;
        continue;
      case '#':
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        continue;
      case '"':
        if (text.compare(i, 3, "\"\"\"") == 0) {
          i += 3;
          skip_string(i, "\"\"\"", true);
        } else {
          ++i;
          skip_string(i, "\"", true);
        }
        break;
      case '\'':
        if (text.compare(i, 3, "'''") == 0) {
          i += 3;
          skip_string(i, "'''", false);
        } else {
          ++i;
          skip_string(i, "'", false);
        }
        break;
      case '[':
        if (line_blank && brackets == 0) {
          in_header = true;
          header = 1;
          dots = 0;
        } else if (!in_header) {
          ++brackets;
        }
        break;
      case ']':
        if (in_header) {
          in_header = false;
          header += dots;
          dots = 0;
        } else if (brackets > 0) {
          --brackets;
        }
        break;
      case '{': ++brackets; break;
      case '}':
        if (brackets > 0) --brackets;
        break;
      case '=':
      case ',': dots = 0; break;
      case '.': ++dots; break;
      default: break;
    }
    if (c != ' ' && c != '\t' && c != '\r') line_blank = false;
    const std::size_t depth = (in_header ? 0 : header) + dots + brackets;
    if (depth > limit) {
      // Columns count characters: the lead bytes before i on its line.
      std::size_t column = 1;
      for (std::size_t k = line_start; k < i; ++k) column += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
      return ReadError{too_deep(), Mark{line, column}};
    }
  }
  return std::nullopt;
}

Mark mark_of(const toml::source_region& region) {
  return Mark{std::max<std::size_t>(region.begin.line, 1), std::max<std::size_t>(region.begin.column, 1)};
}

bool before(const toml::source_position& a, const toml::source_position& b) {
  return a.line != b.line ? a.line < b.line : a.column < b.column;
}

template <typename T>
std::string text_of(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// The characters of the text at toml++'s places (1-based lines, columns
// counted in characters). Places are asked for mostly in document order, so
// a cursor that moves forward along a line finds each in time linear
// overall.
class Source {
 public:
  explicit Source(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') starts_.push_back(i + 1);
  }

  // The text from a place to the end of its line.
  std::string_view at(const toml::source_position& place) {
    if (place.line == 0 || place.line > starts_.size() || place.column == 0) return {};
    const std::size_t line = place.line - 1;
    if (line != line_ || place.column < column_) {
      line_ = line;
      column_ = 1;
      offset_ = starts_[line];
    }
    const std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] : text_.size();
    while (column_ < place.column && offset_ < end) {
      ++offset_;
      while (offset_ < end && (static_cast<unsigned char>(text_[offset_]) & 0xC0) == 0x80) ++offset_;
      ++column_;
    }
    return text_.substr(offset_, end - offset_);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // byte offset of each line
  std::size_t line_ = 0, column_ = 1, offset_ = 0;
};

// A bare key holds ASCII letters, digits, '-' and '_' only; any other key
// was quoted.
bool bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::expected<Node, ReadError> convert(const toml::node& node, std::size_t depth, Source& source);

std::expected<Node, ReadError> convert_table(const toml::table& table, std::size_t depth, Source& source) {
  if (depth > max_depth) return std::unexpected(ReadError{too_deep(), mark_of(table.source())});
  Node out;
  out.kind = Node::Kind::Object;
  out.mark = mark_of(table.source());
  std::vector<std::pair<const toml::key*, const toml::node*>> members;
  for (auto&& [key, value] : table) members.emplace_back(&key, &value);
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return before(a.first->source().begin, b.first->source().begin); });
  for (const auto& [key, value] : members) {
    if (!bare_key(key->str())) {
      const std::string_view written = source.at(key->source().begin);
      if (!written.empty() && written[0] != '"' && written[0] != '\'') {
        return std::unexpected(ReadError{"a bare key holds only ASCII letters, digits, '-' and '_': quote this key",
                                         mark_of(key->source())});
      }
    }
    Node k;
    k.kind = Node::Kind::String;
    k.text = std::string(key->str());
    k.mark = mark_of(key->source());
    auto converted = convert(*value, depth, source);
    if (!converted) return std::unexpected(std::move(converted.error()));
    out.members.emplace_back(std::move(k), std::move(*converted));
  }
  return out;
}

std::expected<Node, ReadError> convert(const toml::node& node, std::size_t depth, Source& source) {
  Node out;
  out.mark = mark_of(node.source());
  switch (node.type()) {
    case toml::node_type::table: return convert_table(*node.as_table(), depth + 1, source);
    case toml::node_type::array:
      if (depth + 1 > max_depth) return std::unexpected(ReadError{too_deep(), out.mark});
      out.kind = Node::Kind::Array;
      for (const toml::node& item : *node.as_array()) {
        auto converted = convert(item, depth + 1, source);
        if (!converted) return std::unexpected(std::move(converted.error()));
        out.items.push_back(std::move(*converted));
      }
      break;
    case toml::node_type::string:
      out.kind = Node::Kind::String;
      out.text = node.as_string()->get();
      break;
    case toml::node_type::integer:
      out.kind = Node::Kind::Int;
      out.integer = node.as_integer()->get();
      break;
    case toml::node_type::floating_point: {
      std::string_view written = source.at(node.source().begin);
      if (written.starts_with('+') || written.starts_with('-')) written.remove_prefix(1);
      if (written.starts_with("0x") || written.starts_with("0X")) {
        return std::unexpected(ReadError{"hexadecimal floats aren't TOML: write the number in decimal", out.mark});
      }
      out.kind = Node::Kind::Float;
      out.number = node.as_floating_point()->get();
      break;
    }
    case toml::node_type::boolean:
      out.kind = Node::Kind::Bool;
      out.flag = node.as_boolean()->get();
      break;
    case toml::node_type::date:
      out.kind = Node::Kind::Datetime;
      out.text = text_of(node.as_date()->get());
      break;
    case toml::node_type::time:
      out.kind = Node::Kind::Datetime;
      out.text = text_of(node.as_time()->get());
      break;
    case toml::node_type::date_time:
      out.kind = Node::Kind::Datetime;
      out.text = text_of(node.as_date_time()->get());
      break;
    case toml::node_type::none: break;
  }
  return out;
}

// toml++ quotes keys and values whole in its descriptions, between single
// quotes, up to its buffer of 511 bytes (cut there, inside a character if
// need be): each quoted part is shown as messages show input,
// format::excerpt. Its own wording has no apostrophes.
std::string description_of(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t open = text.find('\'', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      return out;
    }
    out.append(text.substr(i, open + 1 - i));
    const std::size_t close = text.find('\'', open + 1);
    const std::size_t end = close == std::string_view::npos ? text.size() : close;
    out += format::excerpt(text.substr(open + 1, end - open - 1));
    if (close == std::string_view::npos) return out;
    out.push_back('\'');
    i = close + 1;
  }
}

}  // namespace

std::expected<Node, ReadError> read_toml(std::string_view text) {
  if (auto deep = nested_too_deep(text)) return std::unexpected(std::move(*deep));
  const auto shortened = with_short_numbers(text);
  const std::string_view parsed = shortened ? std::string_view(shortened->text) : text;
  try {
    const toml::table table = toml::parse(parsed);
    Source source(parsed);
    auto root = convert_table(table, 1, source);
    if (!root) return root;
    root->mark = Mark{1, 1};
    return root;
  } catch (const toml::parse_error& e) {
    // An error inside a replaced literal is about its range: the replacement
    // is in range exactly when the literal is.
    const Mark mark = mark_of(e.source());
    for (const Replaced& r : shortened ? std::span<const Replaced>(shortened->replaced) : std::span<const Replaced>{}) {
      if (mark.line == r.line && mark.column >= r.column && mark.column <= r.column + r.length) {
        return std::unexpected(ReadError{"number out of range", Mark{r.line, r.column}});
      }
    }
    return std::unexpected(ReadError{description_of(e.description()), mark});
  }
}

std::string toml_message(std::string_view text, const ReadError& error) {
  // The offending line, without its line break.
  std::size_t start = 0;
  for (std::size_t line = 1; line < error.mark.line; ++line) {
    const auto next = text.find('\n', start);
    if (next == std::string_view::npos) {
      start = text.size();
      break;
    }
    start = next + 1;
  }
  auto end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // A window of it around the fault: a one-line document of 10 MB gives a
  // message a few lines long.
  const format::Excerpt shown = format::excerpt(line, error.mark.column > 0 ? error.mark.column - 1 : 0);
  const std::string number = std::to_string(error.mark.line);
  const std::string gutter(number.size(), ' ');
  std::string out = "TOML parse error at line " + number + ", column " + std::to_string(error.mark.column) + "\n";
  out += gutter + " |\n";
  out += number + " | " + shown.text + "\n";
  out += gutter + " | " + std::string(shown.caret, ' ') + "^\n";
  out += error.message + "\n";
  return out;
}

}  // namespace quarnelite::run::document
