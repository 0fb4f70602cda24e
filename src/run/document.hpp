#pragma once
// Internal: the document tree that the three job-file readers build, and the
// reading of the job file's top-level record from it. Each reader turns its
// library's output into a Node with 1-based positions; the record reading
// and the messages it gives are shared, with the few wording differences of
// each format's reader.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/value.hpp"

namespace quarnelite::run::document {

struct Mark {
  std::size_t line = 1, column = 1;  // 1-based; columns count characters
};

struct Member;

struct Node {
  enum class Kind { Null, Bool, Int, Big, Float, String, Datetime, Array, Object };
  Kind kind = Kind::Null;
  bool flag = false;
  std::int64_t integer = 0;
  double number = 0;
  // The string value; the scalar's text for YAML scalars; for Big, an
  // integer outside the int64 range, its literal as written.
  std::string text;
  bool plain = false;  // an untagged, unquoted YAML scalar
  std::vector<Node> items;
  std::vector<Member> members;  // in document order
  Mark mark;

  // Defined where Node is complete: a vector of pairs of Node may not be
  // destroyed inside Node's own definition (clang refuses it).
  Node();
  Node(const Node&);
  Node(Node&&) noexcept;
  Node& operator=(const Node&);
  Node& operator=(Node&&) noexcept;
  ~Node();
};

// One member of an object. A struct of its own rather than a std::pair,
// whose traits need Node complete inside Node's own definition (clang
// refuses that).
struct Member {
  Node key;
  Node value;
};

enum class Dialect { Toml, Json, Yaml };

struct ReadError {
  std::string message;
  Mark mark;  // line 0: the place is unknown
  // The message with " at line {} column {}" when the place is known.
  std::string located() const;
};

struct JobFile {
  std::string name;
  std::optional<double> timeout_minutes;
  std::optional<std::string> direct;
  Table task;
};

// Reads the record from a document root; the first problem in document
// order is the error.
std::expected<JobFile, ReadError> read_job_file(const Node& root, Dialect dialect);

// How a value of the wrong kind is described in the readers' messages:
// "string \"a\"" (quoted with escapes, format::quoted), "integer `5`",
// "floating point `2.0`" (format::shortest, ".0" added when it has neither
// a point nor an exponent: "2.0", "1e300"; NaN, inf, -inf), "boolean `true`", "sequence",
// "map", "null". A TOML datetime is described as the string of its text.
std::string describe(const Node& node);
std::string describe(const Value& value);
// "invalid type: {describe(node)}, expected {expected}".
std::string invalid_type(const Node& node, std::string_view expected);

// The nearest double of a JSON or YAML decimal literal; none when its
// magnitude is beyond the double range (underflow gives 0 or a subnormal).
std::optional<double> parse_double(std::string_view literal);

// Readers: the document tree of a text, or the reader's message with its
// place. The YAML reader gives an empty object for an empty or null document.
std::expected<Node, ReadError> read_json(std::string_view text);
std::expected<Node, ReadError> read_yaml(std::string_view text);

}  // namespace quarnelite::run::document
