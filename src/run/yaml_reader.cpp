// The YAML job reader: yaml-cpp's event parser builds the document tree
// under fixed budgets, so that untrusted files cannot exhaust memory (aliases
// are expanded into copies, counted against the node budget) or the stack
// (nesting is refused past a fixed depth before the parser recurses further).
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <map>
#include <sstream>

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

struct Breach {
  std::string what;
  Mark mark;
};
struct Refusal {
  ReadError error;
};

Mark mark_of(const YAML::Mark& m) {
  return Mark{static_cast<std::size_t>(m.line < 0 ? 0 : m.line) + 1,
              static_cast<std::size_t>(m.column < 0 ? 0 : m.column) + 1};
}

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

class Builder : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    Node node;
    node.kind = Node::Kind::Null;
    node.plain = true;
    node.mark = mark_of(mark);
    add(std::move(node), anchor);
  }

  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    count_event(mark);
    if (++aliases_ > max_aliases) throw Breach{fmt::format("more than {} aliases", max_aliases), mark_of(mark)};
    const auto it = anchors_.find(anchor);
    if (it == anchors_.end()) throw Breach{"an alias to an unfinished or unknown anchor", mark_of(mark)};
    const std::size_t size = it->second.second;
    if (nodes_ + size > max_nodes) {
      throw Breach{fmt::format("more than {} nodes after expanding aliases", max_nodes), mark_of(mark)};
    }
    nodes_ += size;
    Node copy = it->second.first;
    copy.mark = mark_of(mark);
    attach(std::move(copy));
  }

  void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                const std::string& value) override {
    Node node;
    node.text = value;
    node.mark = mark_of(mark);
    if (tag == "?") {
      node.plain = true;
      if (!resolve(node)) throw Refusal{ReadError{"number out of range", node.mark}};
    } else {
      node.kind = Node::Kind::String;
    }
    add(std::move(node), anchor);
  }

  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(mark, Node::Kind::Array, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open(mark, Node::Kind::Object, anchor);
  }
  void OnMapEnd() override { close(); }

  std::optional<Node> root;

 private:
  struct Open {
    Node node;
    YAML::anchor_t anchor;
    std::size_t first_node;  // node count when it opened
  };

  void count_event(const YAML::Mark& mark) {
    if (++events_ > max_events) throw Breach{fmt::format("more than {} events", max_events), mark_of(mark)};
  }

  void add(Node node, YAML::anchor_t anchor) {
    count_event(YAML::Mark());
    if (++nodes_ > max_nodes) {
      throw Breach{fmt::format("more than {} nodes after expanding aliases", max_nodes), node.mark};
    }
    if (anchor) remember(anchor, node, 1);
    attach(std::move(node));
  }

  void open(const YAML::Mark& mark, Node::Kind kind, YAML::anchor_t anchor) {
    count_event(mark);
    if (stack_.size() >= max_depth) {
      throw Breach{fmt::format("nesting deeper than {} levels", max_depth), mark_of(mark)};
    }
    if (++nodes_ > max_nodes) {
      throw Breach{fmt::format("more than {} nodes after expanding aliases", max_nodes), mark_of(mark)};
    }
    Node node;
    node.kind = kind;
    node.mark = mark_of(mark);
    stack_.push_back(Open{std::move(node), anchor, nodes_ - 1});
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
    if (top.anchor) remember(top.anchor, top.node, nodes_ - top.first_node);
    attach(std::move(top.node));
  }

  void remember(YAML::anchor_t anchor, const Node& node, std::size_t size) {
    if (anchors_.size() >= max_anchors && !anchors_.contains(anchor)) {
      throw Breach{fmt::format("more than {} anchors", max_anchors), node.mark};
    }
    // Every kept copy counts, so nested anchors cannot multiply memory.
    stored_ += size;
    if (stored_ > max_nodes) throw Breach{fmt::format("more than {} nodes kept for anchors", max_nodes), node.mark};
    anchors_[anchor] = {node, size};
  }

  void attach(Node node) {
    if (stack_.empty()) {
      root = std::move(node);
    } else {
      stack_.back().node.items.push_back(std::move(node));
    }
  }

  std::vector<Open> stack_;
  std::map<YAML::anchor_t, std::pair<Node, std::size_t>> anchors_;
  std::size_t nodes_ = 0, events_ = 0, aliases_ = 0, stored_ = 0;
};

// Counts events of a further document without keeping anything.
class Skipper : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    throw Breach{};  // enough seen: a second document exists
  }
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    throw Breach{};
  }
  void OnMapEnd() override {}
};

// Duplicate keys are looked for per mapping before the record is read.
std::optional<ReadError> duplicate_key(const Node& node) {
  if (node.kind == Node::Kind::Object) {
    std::map<std::string, bool> seen;
    for (const auto& [key, value] : node.members) {
      if (key.kind != Node::Kind::Array && key.kind != Node::Kind::Object && key.kind != Node::Kind::Null) {
        if (!seen.emplace(key.text, true).second) {
          return ReadError{fmt::format("duplicate entry with key \"{}\"", key.text), key.mark};
        }
      }
      if (auto e = duplicate_key(value)) return e;
    }
  }
  for (const Node& item : node.items)
    if (auto e = duplicate_key(item)) return e;
  return std::nullopt;
}

}  // namespace

std::expected<Node, ReadError> read_yaml(std::string_view text) {
  if (text.size() > max_input_bytes) {
    return std::unexpected(ReadError{fmt::format("budget breached: input larger than {} bytes", max_input_bytes), Mark{0, 0}});
  }
  std::istringstream in{std::string(text)};
  Builder builder;
  try {
    YAML::Parser parser(in);
    const bool found = parser.HandleNextDocument(builder);
    if (found) {
      Skipper skipper;
      bool second = false;
      try {
        second = parser.HandleNextDocument(skipper);
      } catch (const Breach&) {
        second = true;
      }
      if (second) {
        return std::unexpected(ReadError{
            "multiple YAML documents detected; a job file holds one document: split the others into files of their own",
            Mark{0, 0}});
      }
    }
  } catch (const Breach& breach) {
    return std::unexpected(ReadError{"budget breached: " + breach.what, breach.mark});
  } catch (const Refusal& refusal) {
    return std::unexpected(refusal.error);
  } catch (const YAML::Exception& e) {
    return std::unexpected(ReadError{e.msg, mark_of(e.mark)});
  }
  Node root;
  root.kind = Node::Kind::Object;
  if (builder.root) {
    const Node& r = *builder.root;
    const std::string lower = text::ascii_lower(r.text);
    const bool null_root = r.kind == Node::Kind::Null || (r.plain && (lower == "null" || lower == "~"));
    if (!null_root) root = std::move(*builder.root);
  }
  if (auto e = duplicate_key(root)) return std::unexpected(*e);
  return root;
}

}  // namespace quarnelite::run::document
