/*
 * Turns a parsed tree of Nodes into a JobFile and words the errors that come up along the way.
 * read_job_file checks that the root is a map and sends each known key to its field. It converts
 * the task subtree through to_table and to_value, keeping the key path for messages, and requires
 * a name. Each failure is a ReadError carrying the Mark of the node at fault; describe and
 * invalid_type build the "invalid type: ..., expected ..." texts. A null counts as an absent value
 * only outside TOML, and never inside the task table.
 */
#include "run/document.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>

#include "format/number.hpp"
#include "format/quote.hpp"
#include "text/c_double.hpp"

namespace quarnelite::run::document {

Node::Node() = default;
Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

namespace {

using Kind = Node::Kind;

// Shorthand for the error result of the readers that fill a JobFile in place.
std::expected<void, ReadError> fail(std::string message, Mark mark) {
  return std::unexpected(ReadError{std::move(message), mark});
}

// A YAML plain scalar stands for its text where a text is expected; a null
// never does.
std::optional<std::string> text_of(const Node& node) {
  if (node.kind == Kind::String) return node.text;
  // An unquoted scalar of any kind but null yields its source text, so a plain key such as 42 or
  // true can still name a field.
  if (node.plain && node.kind != Kind::Null) return node.text;
  return std::nullopt;
}

std::string expected_fields(Dialect dialect, std::initializer_list<std::string_view> fields) {
  // YAML's messages name the fields bare, the others in backticks.
  const bool yaml = dialect == Dialect::Yaml;
  const auto field = [yaml](std::string_view f) { return yaml ? std::string(f) : fmt::format("`{}`", f); };
  // Outside YAML a single field stands alone, as in `direct`; YAML always adds the prefix, so
  // read_solver's YAML message reads "one of direct".
  if (!yaml && fields.size() == 1) return field(*fields.begin());
  std::string out = "one of ";
  bool first = true;
  for (auto f : fields) {
    if (!first) out += ", ";
    first = false;
    out += field(f);
  }
  return out;
}

// The keys from the task table down to a value, outermost first; list
// positions are not part of it.
using Path = std::vector<std::string>;

// Every integer of a task must fit in 64 bits, in every format: one that
// doesn't is refused with its key path, never read as a float or a text.
ReadError too_large(const Node& node, const Path& path) {
  // Big holds integers beyond 64 bits; the literal's sign picks the message, so
  // -99999999999999999999 reads "i64 value was too small".
  std::string message = node.text.starts_with('-') ? "i64 value was too small" : "u64 value was too large";
  // The path joins with dots, as in "in `a.b`"; a Big directly inside an array at the top of the
  // task gets no suffix.
  if (!path.empty()) message += fmt::format(" in `{}`", format::excerpt(fmt::format("{}", fmt::join(path, "."))));
  return ReadError{std::move(message), node.mark};
}

std::expected<Value, ReadError> to_value(const Node& node, Path& path);

std::expected<Table, ReadError> to_table(const Node& node, Path& path) {
  Table table;
  for (const auto& [key, value] : node.members) {
    const auto text = text_of(key);
    if (!text) return std::unexpected(ReadError{invalid_type(key, "a string"), key.mark});
    // Keys are compared by their text, so a plain 1 and a quoted "1" in the same map are
    // duplicates.
    if (table.contains(*text))
      return std::unexpected(ReadError{fmt::format("duplicate key: `{}`", format::excerpt(*text)), key.mark});
    // Push before recursing and pop after, so a Big deep inside names its full key path while its
    // siblings still see only their own.
    path.push_back(*text);
    auto converted = to_value(value, path);
    path.pop_back();
    if (!converted) return std::unexpected(converted.error());
    table.emplace(*text, std::move(*converted));
  }
  return table;
}

std::expected<Value, ReadError> to_value(const Node& node, Path& path) {
  switch (node.kind) {
    case Kind::Null:
      // Inside the task table a null is refused in every dialect, with the expectation worded as
      // TOML's.
      return std::unexpected(ReadError{invalid_type(node, "any valid TOML value"), node.mark});
    case Kind::Bool: return Value(node.flag);
    case Kind::Int: return Value(node.integer);
    case Kind::Big: return std::unexpected(too_large(node, path));
    case Kind::Float: return Value(node.number);
    case Kind::String: return Value(node.text);
    case Kind::Datetime: return Value(Datetime{node.text});
    case Kind::Array: {
      Array array;
      array.reserve(node.items.size());
      // Items add no path segment, so a Big at a[2].b is reported as `a.b`.
      for (const Node& item : node.items) {
        auto converted = to_value(item, path);
        if (!converted) return std::unexpected(converted.error());
        array.push_back(std::move(*converted));
      }
      return Value(std::move(array));
    }
    case Kind::Object: {
      auto table = to_table(node, path);
      if (!table) return std::unexpected(table.error());
      return Value(std::move(*table));
    }
  }
  // Reached only for a kind outside the enumerators handled above; it gives a default Value.
  return Value();
}

// The nearest double of an integer literal beyond 64 bits as the readers
// keep it (an optional sign and decimal digits, or YAML's unsigned 0x and
// 0o forms); none beyond the range of a double. strtod rounds decimal and
// hexadecimal text correctly; octal goes to hexadecimal first, bit for bit.
std::optional<double> nearest_double(std::string_view literal) {
  std::string text(literal);
  // Octal becomes hexadecimal through its bits, three per digit, padded in front to a multiple of
  // four: "0o17" gives 001111, then 00001111, then "0x0f", which is 15.
  if (literal.starts_with("0o")) {
    std::string bits;
    for (const char digit : literal.substr(2))
      for (int bit = 2; bit >= 0; --bit) bits.push_back(static_cast<char>('0' + (((digit - '0') >> bit) & 1)));
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    text = "0x";
    for (std::size_t i = 0; i < bits.size(); i += 4)
      text.push_back("0123456789abcdef"[(bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                                        (bits[i + 3] - '0')]);
  }
  const text::CDouble read = text::c_double(text);
  // Refused when the value overflows a double or when c_double leaves any character unread.
  if (read.overflow || read.used != text.size()) return std::nullopt;
  return read.value;
}

std::expected<void, ReadError> read_solver(const Node& node, Dialect dialect, JobFile& job) {
  // Outside TOML a null solver is the same as leaving it out; in TOML a null is a type error.
  if (node.kind == Kind::Null && dialect != Dialect::Toml) return {};
  if (node.kind != Kind::Object) return fail(invalid_type(node, "struct SolverFile"), node.mark);
  bool seen = false;
  for (const auto& [key, value] : node.members) {
    const auto name = text_of(key);
    if (!name) return fail(invalid_type(key, "a string"), key.mark);
    if (*name != "direct") {
      return fail(fmt::format("unknown field `{}`, expected {}", format::excerpt(*name),
                              expected_fields(dialect, {"direct"})),
                  key.mark);
    }
    // The name is checked before the repeat, so an unknown key is reported as unknown even when it
    // comes twice.
    if (seen) return fail("duplicate field `direct`", key.mark);
    seen = true;
    // A null `direct` outside TOML leaves job.direct as it was.
    if (value.kind == Kind::Null && dialect != Dialect::Toml) continue;
    const auto text = text_of(value);
    if (!text) return fail(invalid_type(value, "a string"), value.mark);
    job.direct = *text;
  }
  return {};
}

}  // namespace

namespace {

// Strings, and datetimes through the describe overloads, appear excerpted and quoted.
std::string describe_string(std::string_view text) { return "string " + format::quoted(format::excerpt(text)); }

std::string describe_float(double x) {
  std::string digits = format::shortest(x);
  // The shortest form gains ".0" when it has neither a point nor an exponent, so 3.0 reads `3.0`,
  // not `3`; non-finite values keep the shortest text as given.
  if (std::isfinite(x) && digits.find_first_of(".e") == std::string::npos) digits += ".0";
  return "floating point `" + digits + "`";
}

std::string describe_bool(bool flag) { return fmt::format("boolean `{}`", flag ? "true" : "false"); }

}  // namespace

std::string describe(const Node& node) {
  switch (node.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return describe_bool(node.flag);
    case Kind::Int: return fmt::format("integer `{}`", node.integer);
    // Big shows its literal digits, excerpted, since no 64-bit value holds it.
    case Kind::Big: return fmt::format("integer `{}`", format::excerpt(node.text));
    case Kind::Float: return describe_float(node.number);
    case Kind::String: return describe_string(node.text);
    case Kind::Datetime: return describe_string(node.text);
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

// Gives the same wording as describe(Node) for each matching kind, so a message reads alike before
// and after conversion.
std::string describe(const Value& value) {
  struct Describe {
    std::string operator()(const std::string& text) const { return describe_string(text); }
    std::string operator()(std::int64_t integer) const { return fmt::format("integer `{}`", integer); }
    std::string operator()(double number) const { return describe_float(number); }
    std::string operator()(bool flag) const { return describe_bool(flag); }
    std::string operator()(const Datetime& datetime) const { return describe_string(datetime.text); }
    std::string operator()(const Array&) const { return "sequence"; }
    std::string operator()(const Table&) const { return "map"; }
  };
  return std::visit(Describe{}, value.value);
}

std::string ReadError::located() const {
  if (mark.line == 0) return message;
  return fmt::format("{} at line {} column {}", message, mark.line, mark.column);
}

std::string invalid_type(const Node& node, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(node), expected);
}

std::expected<JobFile, ReadError> read_job_file(const Node& root, Dialect dialect) {
  if (root.kind != Kind::Object) {
    return std::unexpected(ReadError{invalid_type(root, "struct JobFile"), root.mark});
  }
  JobFile job;
  // One flag per entry of `fields`, indexed the same way, to catch repeats.
  bool seen[4] = {false, false, false, false};
  static constexpr std::string_view fields[] = {"name", "timeout_minutes", "solver", "task"};
  for (const auto& [key, value] : root.members) {
    const auto name = text_of(key);
    if (!name) return std::unexpected(ReadError{invalid_type(key, "a string"), key.mark});
    std::size_t field = 0;
    while (field < 4 && fields[field] != *name) ++field;
    if (field == 4) {
      return std::unexpected(ReadError{
          fmt::format("unknown field `{}`, expected {}", format::excerpt(*name),
                      expected_fields(dialect, {"name", "timeout_minutes", "solver", "task"})),
          key.mark});
    }
    if (seen[field]) return std::unexpected(ReadError{fmt::format("duplicate field `{}`", *name), key.mark});
    seen[field] = true;
    switch (field) {
      case 0: {
        const auto text = text_of(value);
        if (!text) return std::unexpected(ReadError{invalid_type(value, "a string"), value.mark});
        job.name = *text;
        break;
      }
      case 1:
        if (value.kind == Kind::Int) {
          // An integer timeout is widened to double; above 2^53 it rounds to the nearest
          // representable value.
          job.timeout_minutes = static_cast<double>(value.integer);
        } else if (value.kind == Kind::Big) {
          // A number like any other, as a float of its size reads: a huge
          // one is no time limit, a negative one shows its value when the
          // timeout's check refuses it. Beyond a double, as a float literal
          // of that size, it is out of range.
          const auto minutes = nearest_double(value.text);
          if (!minutes) return std::unexpected(ReadError{"number out of range", value.mark});
          job.timeout_minutes = *minutes;
        } else if (value.kind == Kind::Float) {
          job.timeout_minutes = value.number;
        } else if (!(value.kind == Kind::Null && dialect != Dialect::Toml)) {
          return std::unexpected(ReadError{invalid_type(value, "f64"), value.mark});
        }
        break;
      case 2:
        if (auto ok = read_solver(value, dialect, job); !ok) return std::unexpected(ok.error());
        break;
      default: {
        // The task must be a map; its path starts empty, so messages name keys relative to the
        // task table.
        if (value.kind != Kind::Object) return std::unexpected(ReadError{invalid_type(value, "a map"), value.mark});
        Path path;
        auto table = to_table(value, path);
        if (!table) return std::unexpected(table.error());
        job.task = std::move(*table);
      }
    }
  }
  // Only name is required; the error points at the root map, since no key exists to mark.
  if (!seen[0]) return std::unexpected(ReadError{"missing field `name`", root.mark});
  return job;
}

std::optional<double> parse_double(std::string_view literal) {
  // Only overflow is refused here; unlike nearest_double, this does not check how much of the
  // literal c_double consumed.
  const text::CDouble read = text::c_double(literal);
  if (read.overflow) return std::nullopt;
  return read.value;
}

}  // namespace quarnelite::run::document
