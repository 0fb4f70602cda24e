#pragma once
// The value tree of a job's task, whatever the job file's format: the TOML
// kinds (string, 64-bit integer, double, boolean, datetime, array, table).
// Tables keep their keys in ascending byte order of the key text.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quarnelite::run {

// A TOML date, time or date-time, kept as its TOML text ("1979-05-27T07:32:00Z").
struct Datetime {
  std::string text;
  bool operator==(const Datetime&) const = default;
};

struct Value;
using Array = std::vector<Value>;
using Table = std::map<std::string, Value>;

struct Value {
  using Variant = std::variant<std::string, std::int64_t, double, bool, Datetime, Array, Table>;
  Variant value;

  Value() : value(Table{}) {}
  template <typename V>
    requires std::is_constructible_v<Variant, V&&>
  Value(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: implicit by design

  template <typename T>
  const T* get_if() const { return std::get_if<T>(&value); }
  template <typename T>
  bool is() const { return std::holds_alternative<T>(value); }
  bool operator==(const Value&) const;
};

// Compact JSON text of a value (tests and tools): tables as objects in key
// order, datetimes as strings, non-finite floats as null.
std::string to_json(const Value& value);

}  // namespace quarnelite::run
