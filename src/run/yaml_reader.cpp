// The YAML job reader: libfyaml (YAML 1.2, made to pass the YAML test suite)
// parses into events, and the document tree is built from them under fixed
// budgets, so that untrusted files cannot exhaust memory (aliases are
// expanded into copies, counted against the node budget) or the stack
// (nesting is refused past a fixed depth). Plain scalars are resolved by the
// core schema; the core schema's tags are honoured and any other tag is
// refused, so that no value silently changes its kind.
#include <libfyaml.h>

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

// A reading stops at the first of these.
struct Stop {
  ReadError error;
};
[[noreturn]] void stop(std::string message, Mark mark) { throw Stop{ReadError{std::move(message), mark}}; }
[[noreturn]] void breach(std::string what, Mark mark) { stop("budget breached: " + what, mark); }

Mark mark_of(const fy_mark* mark) {
  if (!mark) return Mark{0, 0};
  return Mark{static_cast<std::size_t>(mark->line < 0 ? 0 : mark->line) + 1,
              static_cast<std::size_t>(mark->column < 0 ? 0 : mark->column) + 1};
}

std::string token_text(fy_token* token) {
  std::size_t length = 0;
  const char* text = token ? fy_token_get_text(token, &length) : nullptr;
  return text ? std::string(text, length) : std::string();
}

// YAML 1.2's printable characters (c-printable); the text is valid UTF-8.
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
    fits = kind == Node::Kind::Float || kind == Node::Kind::Int;
    if (kind == Node::Kind::Int) {
      resolved.kind = Node::Kind::Float;
      resolved.number = static_cast<double>(resolved.integer);
    }
  }
  if (name == "bool") fits = kind == Node::Kind::Bool;
  if (name == "null") fits = kind == Node::Kind::Null;
  if (!tag.starts_with(core) || !(name == "int" || name == "float" || name == "bool" || name == "null")) {
    stop(fmt::format("the tag {} isn't one of the core schema's (!!str, !!int, !!float, !!bool, !!null, !!seq, "
                     "!!map)",
                     tag),
         tag_mark);
  }
  if (!read || !fits) stop(fmt::format("{} isn't a valid !!{}", format::quoted(node.text), name), tag_mark);
  node = std::move(resolved);
  node.plain = false;
}

class Builder {
 public:
  void on_scalar(fy_event& event) {
    Node node;
    node.mark = mark_of(fy_event_start_mark(&event));
    count_event(node.mark);
    node.text = token_text(event.scalar.value);
    const Mark tag_mark = event.scalar.tag ? mark_of(fy_token_start_mark(event.scalar.tag)) : node.mark;
    scalar(node, token_text(event.scalar.tag), tag_mark, fy_token_scalar_style(event.scalar.value) == FYSS_PLAIN);
    add(std::move(node), token_text(event.scalar.anchor));
  }

  void on_alias(fy_event& event) {
    const Mark mark = mark_of(fy_event_start_mark(&event));
    count_event(mark);
    if (++aliases_ > max_aliases) breach(fmt::format("more than {} aliases", max_aliases), mark);
    const auto it = anchors_.find(token_text(event.alias.anchor));
    if (it == anchors_.end()) stop("an alias to an unfinished or unknown anchor", mark);
    const std::size_t size = it->second.second;
    if (nodes_ + size > max_nodes) breach(fmt::format("more than {} nodes after expanding aliases", max_nodes), mark);
    nodes_ += size;
    Node copy = it->second.first;
    copy.mark = mark;
    attach(std::move(copy));
  }

  void open(fy_event& event, Node::Kind kind, fy_token* anchor, fy_token* tag) {
    const Mark mark = mark_of(fy_event_start_mark(&event));
    count_event(mark);
    const std::string tag_text = token_text(tag);
    const std::string wanted = std::string(core) + (kind == Node::Kind::Array ? "seq" : "map");
    if (!tag_text.empty() && tag_text != "!" && tag_text != wanted) {
      stop(fmt::format("the tag {} doesn't fit a {}", tag_text, kind == Node::Kind::Array ? "sequence" : "mapping"),
           mark_of(fy_token_start_mark(tag)));
    }
    if (stack_.size() >= max_depth) breach(fmt::format("nesting deeper than {} levels", max_depth), mark);
    if (++nodes_ > max_nodes) breach(fmt::format("more than {} nodes after expanding aliases", max_nodes), mark);
    Node node;
    node.kind = kind;
    node.mark = mark;
    stack_.push_back(Open{std::move(node), token_text(anchor), nodes_ - 1});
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
  };

  void count_event(Mark mark) {
    if (++events_ > max_events) breach(fmt::format("more than {} events", max_events), mark);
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

// A libfyaml parser over the text, its errors collected.
struct Parser {
  explicit Parser(std::string_view text) {
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.level = FYET_ERROR;
    diag = fy_diag_create(&diag_cfg);
    if (!diag) throw std::bad_alloc();
    fy_diag_set_collect_errors(diag, true);
    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE |
                                                FYPCF_DISABLE_MMAP_OPT);
    cfg.diag = diag;
    parser = fy_parser_create(&cfg);
    if (!parser || fy_parser_set_string(parser, text.data(), text.size()) != 0) {
      if (parser) fy_parser_destroy(parser);
      fy_diag_destroy(diag);
      throw std::bad_alloc();
    }
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() {
    fy_parser_destroy(parser);
    fy_diag_destroy(diag);
  }
  // The parser's first collected error, or a generic one.
  ReadError error(Mark fallback) const {
    void* iterator = nullptr;
    if (fy_diag_error* e = fy_diag_errors_iterate(diag, &iterator)) {
      return ReadError{e->msg ? e->msg : "invalid YAML",
                       Mark{static_cast<std::size_t>(e->line < 1 ? 1 : e->line),
                            static_cast<std::size_t>(e->column < 1 ? 1 : e->column)}};
    }
    return ReadError{"invalid YAML", fallback};
  }

  fy_diag* diag = nullptr;
  fy_parser* parser = nullptr;
};

struct EventDeleter {
  fy_parser* parser;
  void operator()(fy_event* event) const { fy_parser_event_free(parser, event); }
};
using Event = std::unique_ptr<fy_event, EventDeleter>;

// libfyaml 0.7 leaks the text of a scalar that was asked for when the stream
// fails later on. So the events are first read without any text: a stream
// that fails is reported from this pass, and texts are asked for only from a
// stream that reads (or that the budgets end first, in the second pass).
std::optional<ReadError> syntax_error(std::string_view text) {
  Parser p(text);
  Mark last{1, 1};
  for (std::size_t events = 0; events <= max_events; ++events) {
    Event event(fy_parser_parse(p.parser), EventDeleter{p.parser});
    if (!event) {
      if (fy_parser_get_stream_error(p.parser)) return p.error(last);
      return std::nullopt;
    }
    if (const fy_mark* mark = fy_event_start_mark(event.get())) last = mark_of(mark);
    if (event->type == FYET_DOCUMENT_END) return std::nullopt;  // a second document is the builder's to refuse
  }
  return std::nullopt;
}

// The document tree of the stream's one document (none for an empty stream).
std::optional<Node> build(std::string_view text) {
  if (auto error = syntax_error(text)) throw Stop{std::move(*error)};
  Parser p(text);

  Builder builder;
  int documents = 0;
  Mark last{1, 1};
  while (true) {
    Event event(fy_parser_parse(p.parser), EventDeleter{p.parser});
    if (!event) {
      if (fy_parser_get_stream_error(p.parser)) throw Stop{p.error(last)};
      break;
    }
    if (const fy_mark* mark = fy_event_start_mark(event.get())) last = mark_of(mark);
    switch (event->type) {
      case FYET_DOCUMENT_START: {
        if (++documents > 1) {
          stop("multiple YAML documents detected; a job file holds one document: split the others into files of "
               "their own",
               Mark{0, 0});
        }
        fy_document_state* state = event->document_start.document_state;
        if (event->document_start.implicit && state &&
            (fy_document_state_version_explicit(state) || fy_document_state_tags_explicit(state))) {
          stop("a directive must be followed by \"---\", the start of the document", last);
        }
        break;
      }
      case FYET_SCALAR: builder.on_scalar(*event); break;
      case FYET_ALIAS: builder.on_alias(*event); break;
      case FYET_SEQUENCE_START:
        builder.open(*event, Node::Kind::Array, event->sequence_start.anchor, event->sequence_start.tag);
        break;
      case FYET_MAPPING_START:
        builder.open(*event, Node::Kind::Object, event->mapping_start.anchor, event->mapping_start.tag);
        break;
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END: builder.close(); break;
      default: break;
    }
  }
  return std::move(builder.root);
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
