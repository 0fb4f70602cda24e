// The YAML job reader: libyaml's event parser reads the syntax, and the
// document tree is built from its events under fixed budgets, so that
// untrusted files cannot exhaust memory (aliases are expanded into copies,
// counted against the node budget) or the stack (nesting is refused past a
// fixed depth). Plain scalars are resolved by YAML 1.2's core schema here,
// not by the library; the core schema's tags are honoured and any other tag
// is refused, so that no value silently changes its kind.
//
// libyaml follows YAML 1.1 where the syntax of 1.1 and 1.2 differ in two
// places that could change a value silently; both are refused rather than
// misread: the characters U+0085, U+2028 and U+2029 (line breaks in 1.1,
// ordinary characters in 1.2), and a `?` directly followed by text inside a
// flow collection (a key indicator for libyaml, a plain scalar's first
// character in 1.2).
#include <yaml.h>

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <map>
#include <memory>

#include "format/quote.hpp"
#include "run/document.hpp"
#include "text/ascii.hpp"

namespace quarnelite::run::document {
namespace {

constexpr std::size_t max_input_bytes = 16u << 20;
constexpr std::size_t max_depth = 128;
constexpr std::size_t max_nodes = 1'000'000;  // after alias expansion
constexpr std::size_t max_events = 1'000'000;
constexpr std::size_t max_aliases = 10'000;
constexpr std::size_t max_anchors = 10'000;

bool is_null(std::string_view s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

bool all_of(std::string_view s, std::string_view allowed) {
  if (s.empty()) return false;
  for (char c : s)
    if (allowed.find(c) == std::string_view::npos) return false;
  return true;
}

// Resolves an untagged plain scalar: null, boolean, integer, float, else a
// string (the YAML 1.2 core schema). False for a float literal beyond the
// double range.
bool resolve(Node& node) {
  const std::string_view s = node.text;
  node.kind = Node::Kind::String;
  if (is_null(s)) {
    node.kind = Node::Kind::Null;
    return true;
  }
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") {
    node.kind = Node::Kind::Bool;
    node.flag = s[0] == 't' || s[0] == 'T';
    return true;
  }
  std::string_view body = s;
  const bool negative = !body.empty() && body.front() == '-';
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  int base = 10;
  std::string_view digits = body;
  // The core schema's octal and hexadecimal forms take no sign: "+0o17" is a string.
  const bool signed_literal = body.size() != s.size();
  if (!signed_literal && body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o')) {
    base = body[1] == 'x' ? 16 : 8;
    digits = body.substr(2);
  } else if (signed_literal && body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o')) {
    return true;
  }
  const bool integral = base == 10 ? all_of(digits, "0123456789")
                                   : (base == 16 ? all_of(digits, "0123456789abcdefABCDEF") : all_of(digits, "01234567"));
  if (integral) {
    std::uint64_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const bool read = r.ec == std::errc() && r.ptr == digits.data() + digits.size();
    if (read && !negative && v <= top) {
      node.kind = Node::Kind::Int;
      node.integer = static_cast<std::int64_t>(v);
    } else if (read && negative && v <= top + 1) {
      node.kind = Node::Kind::Int;
      node.integer = v == top + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
    } else {
      node.kind = Node::Kind::Big;  // outside 64 bits, whatever its base
    }
    return true;
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    node.kind = Node::Kind::Float;
    node.number = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    node.kind = Node::Kind::Float;
    node.number = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
  std::size_t i = 0;
  std::size_t before = 0, after = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++before;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++after;
  }
  if (before == 0 && after == 0) return true;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return true;
  }
  if (i != body.size()) return true;
  const auto v = parse_double(s[0] == '+' ? s.substr(1) : s);
  if (!v) return false;  // beyond the double range: refused, as in JSON and TOML
  node.kind = Node::Kind::Float;
  node.number = *v;
  return true;
}

// The nearest double of an integer literal of the core schema (decimal with
// an optional sign, 0x hexadecimal or 0o octal); none beyond the double
// range. Hexadecimal and octal digits are exact in binary, so they are read
// as a hexadecimal float, which rounds once.
std::optional<double> nearest_double(std::string_view literal) {
  if (literal.starts_with('+')) literal.remove_prefix(1);
  if (!(literal.starts_with("0x") || literal.starts_with("0o"))) return parse_double(literal);
  std::string hex;
  if (literal[1] == 'x') {
    hex = literal.substr(2);
  } else {
    // Three bits an octal digit, regrouped into hexadecimal digits from the right.
    std::string bits;
    for (char c : literal.substr(2)) {
      const int d = c - '0';
      bits += static_cast<char>('0' + ((d >> 2) & 1));
      bits += static_cast<char>('0' + ((d >> 1) & 1));
      bits += static_cast<char>('0' + (d & 1));
    }
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    for (std::size_t i = 0; i < bits.size(); i += 4) {
      const int d = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0');
      hex += "0123456789abcdef"[d];
    }
  }
  double value = 0;
  const auto read = std::from_chars(hex.data(), hex.data() + hex.size(), value, std::chars_format::hex);
  if (read.ec == std::errc::result_out_of_range) return std::nullopt;
  if (read.ec != std::errc() || read.ptr != hex.data() + hex.size()) return std::nullopt;
  return value;
}

// A reading stops at the first of these.
struct Stop {
  ReadError error;
};
[[noreturn]] void stop(std::string message, Mark mark) { throw Stop{ReadError{std::move(message), mark}}; }
[[noreturn]] void breach(std::string what, Mark mark) { stop("budget breached: " + what, mark); }

Mark mark_of(const yaml_mark_t& mark) { return Mark{mark.line + 1, mark.column + 1}; }

std::string text_of(const yaml_char_t* text) { return text ? std::string(reinterpret_cast<const char*>(text)) : std::string(); }

// YAML 1.2's printable characters (c-printable), less the three that YAML
// 1.1 reads as line breaks; the text is valid UTF-8.
std::optional<ReadError> unprintable(std::string_view text) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (text[i + k] & 0x3F);
    const bool printable = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0x7E) || cp == 0x85 ||
                           (cp >= 0xA0 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
                           (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!printable) {
      return ReadError{fmt::format("the character U+{:04X} isn't allowed in YAML: write it as an escape in a "
                                   "double-quoted string",
                                   static_cast<std::uint32_t>(cp)),
                       Mark{line, column}};
    }
    if (cp == 0x85 || cp == 0x2028 || cp == 0x2029) {
      return ReadError{fmt::format("the character U+{:04X} is a line break to some YAML readers and not to others: "
                                   "write it as an escape in a double-quoted string (\\N, \\L, \\P)",
                                   static_cast<std::uint32_t>(cp)),
                       Mark{line, column}};
    }
    if (cp == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += length;
  }
  return std::nullopt;
}

constexpr std::string_view core = "tag:yaml.org,2002:";

// A scalar with its tag and style resolved to a node.
void scalar(Node& node, const std::string& tag, Mark tag_mark, bool plain) {
  if (tag.empty()) {
    node.plain = plain;
    if (!plain) {
      node.kind = Node::Kind::String;
    } else if (!resolve(node)) {
      stop("number out of range", node.mark);
    }
    return;
  }
  if (tag == "!" || tag == std::string(core) + "str") {
    node.kind = Node::Kind::String;
    return;
  }
  const std::string_view name = std::string_view(tag).substr(tag.starts_with(core) ? core.size() : 0);
  Node resolved = node;
  const bool read = tag.starts_with(core) && resolve(resolved);
  const auto kind = resolved.kind;
  bool fits = false;
  if (name == "int") fits = kind == Node::Kind::Int || kind == Node::Kind::Big;
  if (name == "float") {
    // An integer of any size reads as its nearest double.
    fits = kind == Node::Kind::Float || kind == Node::Kind::Int || kind == Node::Kind::Big;
    if (kind == Node::Kind::Int) {
      resolved.kind = Node::Kind::Float;
      resolved.number = static_cast<double>(resolved.integer);
    } else if (kind == Node::Kind::Big) {
      const auto nearest = nearest_double(resolved.text);
      if (!nearest) stop("number out of range", node.mark);
      resolved.kind = Node::Kind::Float;
      resolved.number = *nearest;
    }
  }
  if (name == "bool") fits = kind == Node::Kind::Bool;
  if (name == "null") fits = kind == Node::Kind::Null;
  if (!tag.starts_with(core) || !(name == "int" || name == "float" || name == "bool" || name == "null")) {
    stop(fmt::format("the tag {} isn't one of the core schema's (!!str, !!int, !!float, !!bool, !!null, !!seq, "
                     "!!map)",
                     format::excerpt(tag)),
         tag_mark);
  }
  if (!read || !fits) {
    stop(fmt::format("{} isn't a valid !!{}", format::quoted(format::excerpt(node.text)), name), tag_mark);
  }
  node = std::move(resolved);
  node.plain = false;
}

// Where an event starts in the text: libyaml counts its marks in characters.
// Events come in document order, so a cursor that moves forward finds each
// one in linear time overall.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  // The character just before the one at this character index, or 0.
  char before(std::size_t index) {
    if (index == 0) return 0;
    if (index - 1 < index_) index_ = offset_ = 0;
    while (index_ < index - 1 && offset_ < text_.size()) {
      ++offset_;
      while (offset_ < text_.size() && (static_cast<unsigned char>(text_[offset_]) & 0xC0) == 0x80) ++offset_;
      ++index_;
    }
    return offset_ < text_.size() ? text_[offset_] : 0;
  }

 private:
  std::string_view text_;
  std::size_t index_ = 0, offset_ = 0;  // a character index and its byte offset
};

class Builder {
 public:
  explicit Builder(std::string_view text) : cursor_(text) {}

  void on_scalar(const yaml_event_t& event) {
    Node node;
    node.mark = mark_of(event.start_mark);
    count_event(event);
    const auto& s = event.data.scalar;
    node.text.assign(reinterpret_cast<const char*>(s.value), s.length);
    scalar(node, text_of(s.tag), node.mark, s.style == YAML_PLAIN_SCALAR_STYLE);
    add(std::move(node), text_of(s.anchor));
  }

  void on_alias(const yaml_event_t& event) {
    const Mark mark = mark_of(event.start_mark);
    count_event(event);
    if (++aliases_ > max_aliases) breach(fmt::format("more than {} aliases", max_aliases), mark);
    const auto it = anchors_.find(text_of(event.data.alias.anchor));
    if (it == anchors_.end()) stop("an alias to an unfinished or unknown anchor", mark);
    const std::size_t size = it->second.second;
    if (nodes_ + size > max_nodes) breach(fmt::format("more than {} nodes after expanding aliases", max_nodes), mark);
    nodes_ += size;
    Node copy = it->second.first;
    copy.mark = mark;
    attach(std::move(copy));
  }

  void open(const yaml_event_t& event, Node::Kind kind, const yaml_char_t* anchor, const yaml_char_t* tag, bool flow) {
    const Mark mark = mark_of(event.start_mark);
    count_event(event);
    const std::string tag_text = text_of(tag);
    const std::string wanted = std::string(core) + (kind == Node::Kind::Array ? "seq" : "map");
    if (!tag_text.empty() && tag_text != "!" && tag_text != wanted) {
      stop(fmt::format("the tag {} doesn't fit a {}", format::excerpt(tag_text),
                       kind == Node::Kind::Array ? "sequence" : "mapping"),
           mark);
    }
    if (stack_.size() >= max_depth) breach(fmt::format("nesting deeper than {} levels", max_depth), mark);
    if (++nodes_ > max_nodes) breach(fmt::format("more than {} nodes after expanding aliases", max_nodes), mark);
    Node node;
    node.kind = kind;
    node.mark = mark;
    stack_.push_back(Open{std::move(node), text_of(anchor), nodes_ - 1, flow || in_flow()});
  }

  void close() {
    Open top = std::move(stack_.back());
    stack_.pop_back();
    if (top.node.kind == Node::Kind::Object) {
      // Children arrived as key, value, key, value.
      auto& items = top.node.items;
      for (std::size_t k = 0; k + 1 < items.size(); k += 2)
        top.node.members.emplace_back(std::move(items[k]), std::move(items[k + 1]));
      items.clear();
    }
    if (!top.anchor.empty()) remember(top.anchor, top.node, nodes_ - top.first_node);
    attach(std::move(top.node));
  }

  std::optional<Node> root;

 private:
  struct Open {
    Node node;
    std::string anchor;
    std::size_t first_node;  // node count when it opened
    bool flow;               // inside a flow collection
  };

  bool in_flow() const { return !stack_.empty() && stack_.back().flow; }

  // Counts a node's event. In a flow collection, YAML 1.2 reads `?x` as the
  // plain scalar "?x" where libyaml reads the key x: refused, not misread.
  void count_event(const yaml_event_t& event) {
    const Mark mark = mark_of(event.start_mark);
    if (++events_ > max_events) breach(fmt::format("more than {} events", max_events), mark);
    if (in_flow() && cursor_.before(event.start_mark.index) == '?') {
      stop("in a flow collection, write `? ` with a space before an explicit key, or quote a text that begins "
           "with `?`",
           mark);
    }
  }

  void add(Node node, const std::string& anchor) {
    if (++nodes_ > max_nodes) breach(fmt::format("more than {} nodes after expanding aliases", max_nodes), node.mark);
    if (!anchor.empty()) remember(anchor, node, 1);
    attach(std::move(node));
  }

  void remember(const std::string& anchor, const Node& node, std::size_t size) {
    if (anchors_.size() >= max_anchors && !anchors_.contains(anchor)) {
      breach(fmt::format("more than {} anchors", max_anchors), node.mark);
    }
    // Every kept copy counts, so nested anchors cannot multiply memory.
    stored_ += size;
    if (stored_ > max_nodes) breach(fmt::format("more than {} nodes kept for anchors", max_nodes), node.mark);
    anchors_[anchor] = {node, size};
  }

  void attach(Node node) {
    if (stack_.empty()) {
      root = std::move(node);
    } else {
      stack_.back().node.items.push_back(std::move(node));
    }
  }

  Cursor cursor_;
  std::vector<Open> stack_;
  std::map<std::string, std::pair<Node, std::size_t>> anchors_;
  std::size_t nodes_ = 0, events_ = 0, aliases_ = 0, stored_ = 0;
};

// Duplicate keys are looked for per mapping before the record is read.
std::optional<ReadError> duplicate_key(const Node& node) {
  if (node.kind == Node::Kind::Object) {
    std::map<std::string, bool> seen;
    for (const auto& [key, value] : node.members) {
      if (key.kind != Node::Kind::Array && key.kind != Node::Kind::Object && key.kind != Node::Kind::Null) {
        if (!seen.emplace(key.text, true).second) {
          return ReadError{fmt::format("duplicate entry with key \"{}\"", format::excerpt(key.text)), key.mark};
        }
      }
      if (auto e = duplicate_key(value)) return e;
    }
  }
  for (const Node& item : node.items)
    if (auto e = duplicate_key(item)) return e;
  return std::nullopt;
}

// A libyaml event parser over the text.
class Parser {
 public:
  explicit Parser(std::string_view text) {
    if (!yaml_parser_initialize(&parser_)) throw std::bad_alloc();
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() { yaml_parser_delete(&parser_); }

  // The next event into `event` (which the caller then owns), or the
  // parser's error.
  std::optional<ReadError> next(yaml_event_t& event) {
    if (yaml_parser_parse(&parser_, &event)) return std::nullopt;
    if (parser_.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
    std::string message = parser_.problem ? parser_.problem : "invalid YAML";
    if (parser_.context) message = std::string(parser_.context) + ", " + message;
    // Errors of the reader (bad encoding) carry no mark; the text is UTF-8
    // already, so they do not arise in practice.
    const Mark mark = parser_.error == YAML_READER_ERROR ? Mark{0, 0} : mark_of(parser_.problem_mark);
    return ReadError{std::move(message), mark};
  }

 private:
  yaml_parser_t parser_;
};

// An event that frees what it holds.
struct Event {
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() { yaml_event_delete(&event); }
  yaml_event_t event{};
};

// The document tree of the stream's one document (none for an empty stream).
std::optional<Node> build(std::string_view text) {
  Parser parser(text);
  Builder builder(text);
  int documents = 0;
  while (true) {
    Event holder;
    yaml_event_t& event = holder.event;
    if (auto error = parser.next(event)) throw Stop{std::move(*error)};
    switch (event.type) {
      case YAML_STREAM_END_EVENT: return std::move(builder.root);
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) {
          stop("multiple YAML documents detected; a job file holds one document: split the others into files of "
               "their own",
               Mark{0, 0});
        }
        break;
      case YAML_SCALAR_EVENT: builder.on_scalar(event); break;
      case YAML_ALIAS_EVENT: builder.on_alias(event); break;
      case YAML_SEQUENCE_START_EVENT: {
        const auto& start = event.data.sequence_start;
        builder.open(event, Node::Kind::Array, start.anchor, start.tag, start.style == YAML_FLOW_SEQUENCE_STYLE);
        break;
      }
      case YAML_MAPPING_START_EVENT: {
        const auto& start = event.data.mapping_start;
        builder.open(event, Node::Kind::Object, start.anchor, start.tag, start.style == YAML_FLOW_MAPPING_STYLE);
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: builder.close(); break;
      default: break;
    }
  }
}

}  // namespace

std::expected<Node, ReadError> read_yaml(std::string_view text) {
  if (text.size() > max_input_bytes) {
    return std::unexpected(ReadError{fmt::format("budget breached: input larger than {} bytes", max_input_bytes), Mark{0, 0}});
  }
  if (auto bad = unprintable(text)) return std::unexpected(std::move(*bad));
  std::optional<Node> built;
  try {
    built = build(text);
  } catch (const Stop& stopped) {
    return std::unexpected(stopped.error);
  }
  Node root;
  root.kind = Node::Kind::Object;
  if (built) {
    const Node& r = *built;
    const std::string lower = text::ascii_lower(r.text);
    const bool null_root = r.kind == Node::Kind::Null || (r.plain && (lower == "null" || lower == "~"));
    if (!null_root) root = std::move(*built);
  }
  if (auto e = duplicate_key(root)) return std::unexpected(*e);
  return root;
}

}  // namespace quarnelite::run::document
