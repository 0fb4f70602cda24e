// The TOML job reader: toml++ parses; the document tree keeps each table's
// members in document order (by source position) so that the record reading
// meets problems in the order they stand in the text.
#include <toml++/toml.h>

#include <algorithm>
#include <sstream>

#include "run/document.hpp"
#include "run/toml_reader.hpp"

namespace quarnelite::run::document {
namespace {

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

Node convert(const toml::node& node);

Node convert_table(const toml::table& table) {
  Node out;
  out.kind = Node::Kind::Object;
  out.mark = mark_of(table.source());
  std::vector<std::pair<const toml::key*, const toml::node*>> members;
  for (auto&& [key, value] : table) members.emplace_back(&key, &value);
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return before(a.first->source().begin, b.first->source().begin); });
  for (const auto& [key, value] : members) {
    Node k;
    k.kind = Node::Kind::String;
    k.text = std::string(key->str());
    k.mark = mark_of(key->source());
    out.members.emplace_back(std::move(k), convert(*value));
  }
  return out;
}

Node convert(const toml::node& node) {
  Node out;
  out.mark = mark_of(node.source());
  switch (node.type()) {
    case toml::node_type::table: return convert_table(*node.as_table());
    case toml::node_type::array:
      out.kind = Node::Kind::Array;
      for (const toml::node& item : *node.as_array()) out.items.push_back(convert(item));
      break;
    case toml::node_type::string:
      out.kind = Node::Kind::String;
      out.text = node.as_string()->get();
      break;
    case toml::node_type::integer:
      out.kind = Node::Kind::Int;
      out.integer = node.as_integer()->get();
      break;
    case toml::node_type::floating_point:
      out.kind = Node::Kind::Float;
      out.number = node.as_floating_point()->get();
      break;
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

}  // namespace

std::expected<Node, ReadError> read_toml(std::string_view text) {
  try {
    const toml::table table = toml::parse(text);
    Node root = convert_table(table);
    root.mark = Mark{1, 1};
    return root;
  } catch (const toml::parse_error& e) {
    return std::unexpected(ReadError{std::string(e.description()), mark_of(e.source())});
  }
}

std::string toml_message(std::string_view text, const ReadError& error) {
  // The offending line, without its line break, as an excerpt.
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
  std::string_view excerpt = text.substr(start, end - start);
  if (!excerpt.empty() && excerpt.back() == '\r') excerpt.remove_suffix(1);
  const std::string number = std::to_string(error.mark.line);
  const std::string gutter(number.size(), ' ');
  std::string out = "TOML parse error at line " + number + ", column " + std::to_string(error.mark.column) + "\n";
  out += gutter + " |\n";
  out += number + " | " + std::string(excerpt) + "\n";
  out += gutter + " | " + std::string(error.mark.column - 1, ' ') + "^\n";
  out += error.message + "\n";
  return out;
}

}  // namespace quarnelite::run::document
