// A JSON reader for job files: one value, then only JSON white space. Own
// code rather than a library's, because the job reader must see object
// members in document order with their positions, refuse repeated keys and
// keep non-negative integers above the int64 range apart.
#include <algorithm>
#include <charconv>
#include <limits>

#include "run/document.hpp"
#include "text/utf8.hpp"

namespace quarnelite::run::document {
namespace {

// Nesting beyond this depth is refused, so the recursion stays shallow.
constexpr int max_depth = 128;

// A failure's message and the byte offset where it happened; the offset becomes a line and column
// only when the error is reported.
struct JsonError {
  std::string message;
  std::size_t offset;
};

// A recursive-descent parser over a string_view, with pos_ as the current byte offset. Each parse
// method returns false after recording its failure through fail, and every caller stops at once,
// so error_ holds the first problem in the text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Parses exactly one value, after which only white space may follow: "1 2" fails with "trailing
  // characters" at the 2.
  std::expected<Node, ReadError> document() {
    Node root;
    if (!value(root, 0)) return std::unexpected(error());
    skip_space();
    if (pos_ < text_.size()) {
      fail("trailing characters");
      return std::unexpected(error());
    }
    return root;
  }

 private:
  // Records the message at the current offset. Callers that want the error reported elsewhere move
  // pos_ first, as number and the invalid escape case do.
  bool fail(std::string message) {
    error_ = JsonError{std::move(message), pos_};
    return false;
  }

  // Positions are asked for in increasing order, so the walk resumes from
  // the last one: linear in the text overall.
  Mark mark_at(std::size_t offset) {
    if (offset < cache_.offset) cache_ = Cache{};
    for (std::size_t i = cache_.offset; i < offset && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++cache_.mark.line;
        cache_.mark.column = 1;
      } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++cache_.mark.column;
      }
    }
    // Offsets past the end are clamped, so the cache never moves beyond the text.
    cache_.offset = std::max(cache_.offset, std::min(offset, text_.size()));
    return cache_.mark;
  }

  ReadError error() { return ReadError{error_.message, mark_at(error_.offset)}; }

  void skip_space() {
    // Only the four JSON white-space characters are skipped; any other space character leads to an
    // "expected value" error.
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool value(Node& node, int depth) {
    skip_space();
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    // The mark is taken after leading space, at the value's first character.
    node.mark = mark_at(pos_);
    const char c = text_[pos_];
    switch (c) {
      // depth rises on entering an object or array, and those methods refuse depth above
      // max_depth: 128 nested '[' are read, while 129 fail.
      case '{': return object(node, depth + 1);
      case '[': return array(node, depth + 1);
      case '"':
        node.kind = Node::Kind::String;
        return string(node.text);
      // The first character only selects the word; literal then matches the whole word, so a text
      // ending in "tru" gives an EOF error and "trux" gives "expected ident".
      case 't': return literal("true", node, Node::Kind::Bool, true);
      case 'f': return literal("false", node, Node::Kind::Bool, false);
      case 'n': return literal("null", node, Node::Kind::Null, false);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(node);
        return fail("expected value");
    }
  }

  bool literal(std::string_view word, Node& node, Node::Kind kind, bool flag) {
    for (const char c : word) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a value");
      if (text_[pos_] != c) return fail("expected ident");
      ++pos_;
    }
    node.kind = kind;
    node.flag = flag;
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number(Node& node) {
    const std::size_t start = pos_;
    // The grammar is an optional minus, then either a lone 0 or a run of digits, then an optional
    // fraction and an optional exponent, each of which needs at least one digit; "1." and "1e"
    // fail.
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    if (text_[pos_] == '0') {
      ++pos_;
      // A leading zero may not be followed by another digit, so "012" is refused rather than read
      // as 12.
      if (pos_ < text_.size() && digit(text_[pos_])) return fail("invalid number");
    } else if (digit(text_[pos_])) {
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    } else {
      return fail("invalid number");
    }
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (pos_ >= text_.size() || !digit(text_[pos_])) return fail("invalid number");
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (pos_ >= text_.size() || !digit(text_[pos_])) return fail("invalid number");
      while (pos_ < text_.size() && digit(text_[pos_])) ++pos_;
    }
    const std::string_view literal = text_.substr(start, pos_ - start);
    if (integral) {
      // A negative integer that does not fit int64 becomes Big: "-9223372036854775808" is Int,
      // while "-9223372036854775809" is Big.
      if (negative) {
        std::int64_t v;
        const auto r = std::from_chars(literal.data(), literal.data() + literal.size(), v);
        node.kind = r.ec == std::errc() ? Node::Kind::Int : Node::Kind::Big;
        node.integer = r.ec == std::errc() ? v : 0;
      } else {
        // A non-negative integer is parsed unsigned and then compared with int64's maximum.
        // 9223372036854775808 up to 2^64-1, and longer literals for which from_chars reports out
        // of range, all become Big.
        std::uint64_t v;
        const auto r = std::from_chars(literal.data(), literal.data() + literal.size(), v);
        const bool fits = r.ec == std::errc() && v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        node.kind = fits ? Node::Kind::Int : Node::Kind::Big;
        node.integer = fits ? static_cast<std::int64_t>(v) : 0;
      }
      // A Big node keeps its literal as written, with integer set to 0.
      if (node.kind == Node::Kind::Big) node.text = std::string(literal);
      return true;
    }
    // Any literal with a fraction or an exponent becomes Float, even "1.0" or "1e2". parse_double
    // gives none only beyond the double range, so "1e-400" reads as 0.
    const auto v = parse_double(literal);
    if (!v) {
      // pos_ moves back so that the error points at the number's first character rather than past
      // it.
      pos_ = start;
      return fail("number out of range");
    }
    node.kind = Node::Kind::Float;
    node.number = *v;
    return true;
  }

  // Reads exactly four hexadecimal digits, in either case, into out: "00e9" gives 0xE9.
  bool hex4(std::uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      const char c = text_[pos_];
      std::uint32_t d;
      if (c >= '0' && c <= '9') {
        d = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("invalid escape");
      }
      out = out * 16 + d;
      ++pos_;
    }
    return true;
  }

  bool string(std::string& out) {
    ++pos_;  // the opening quote
    while (true) {
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Raw bytes below 0x20, newline and tab included, must be escaped inside a string; other
      // bytes are copied as they are.
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= text_.size()) return fail("EOF while parsing a string");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp;
          if (!hex4(cp)) return false;
          // A low surrogate with no high surrogate before it is refused.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone trailing surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              return fail("unexpected end of hex escape");
            }
            pos_ += 2;
            std::uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          text::append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          // pos_ steps back to the escape letter so that the error points at it.
          --pos_;
          return fail("invalid escape");
      }
    }
  }

  bool array(Node& node, int depth) {
    if (depth > max_depth) return fail("recursion limit exceeded");
    node.kind = Node::Kind::Array;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      Node item;
      if (!value(item, depth)) return false;
      node.items.push_back(std::move(item));
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing a list");
      if (text_[pos_] == ',') {
        ++pos_;
        skip_space();
        // A comma directly before ']' is refused, as in "[1,]".
        if (pos_ < text_.size() && text_[pos_] == ']') return fail("trailing comma");
        continue;
      }
      if (text_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return fail("expected `,` or `]`");
    }
  }

  bool object(Node& node, int depth) {
    if (depth > max_depth) return fail("recursion limit exceeded");
    node.kind = Node::Kind::Object;
    ++pos_;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      // Only string keys are accepted, and a key's mark is at its opening quote.
      if (text_[pos_] != '"') return fail("key must be a string");
      Node key;
      key.kind = Node::Kind::String;
      key.mark = mark_at(pos_);
      if (!string(key.text)) return false;
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] != ':') return fail("expected `:`");
      ++pos_;
      Node item;
      if (!value(item, depth)) return false;
      // Members are appended in document order, each with its key's own mark, repeated keys
      // included.
      node.members.emplace_back(std::move(key), std::move(item));
      skip_space();
      if (pos_ >= text_.size()) return fail("EOF while parsing an object");
      if (text_[pos_] == ',') {
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') return fail("trailing comma");
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return fail("expected `,` or `}`");
    }
  }

  // The line and column of one offset, kept so that mark_at, given increasing offsets, walks only
  // the bytes it has not yet seen.
  struct Cache {
    std::size_t offset = 0;
    Mark mark;
  };
  std::string_view text_;
  std::size_t pos_ = 0;
  Cache cache_;
  JsonError error_;
};

}  // namespace

// Each call uses a fresh Reader, so no position or error carries over from one text to the next.
std::expected<Node, ReadError> read_json(std::string_view text) { return Reader(text).document(); }

}  // namespace quarnelite::run::document
