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
  std::uint64_t big = 0;  // a non-negative integer above the int64 range
  double number = 0;
  std::string text;    // string value; the scalar's text for YAML scalars
  bool plain = false;  // an untagged, unquoted YAML scalar
  std::vector<Node> items;
  std::vector<Member> members;  // in document order
  Mark mark;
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

// How a value of the wrong kind is described: "string \"a\"", "integer `5`", ...
std::string describe(const Node& node);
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
