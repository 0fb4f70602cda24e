/*
 * Builds the failures that record reading reports, and reads the scalar kinds from a run::Value.
 * Every failure made here starts with an empty path. Failure::text adds a dotted "in" line when
 * the path is not empty. The detail helpers read fixed-length number arrays and phrase errors for
 * unknown or missing fields, wrong struct shapes and non-sequences.
 */
#include "job/record.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "format/quote.hpp"
#include "run/document.hpp"

namespace quarnelite::job::record {

std::string Failure::text() const {
  std::string out = message + "\n";
  // Without a path, the text is the message and one line break.
  if (!path.empty()) out += fmt::format("in `{}`\n", format::excerpt(fmt::format("{}", fmt::join(path, "."))));
  return out;
}

Failure invalid_type(const run::Value& found, std::string_view wanted) {
  return Failure{fmt::format("invalid type: {}, expected {}", run::document::describe(found), wanted), {}};
}

Failure invalid_value(const run::Value& found, std::string_view wanted) {
  return Failure{fmt::format("invalid value: {}, expected {}", run::document::describe(found), wanted), {}};
}

Failure invalid_length(std::size_t length, std::string_view wanted) {
  return Failure{fmt::format("invalid length {}, expected {}", length, wanted), {}};
}

Read<double> Kind<double>::read(const run::Value& value) {
  if (const auto* number = value.get_if<double>()) return *number;
  // Integers are widened, so an integer TOML value fills a float field.
  if (const auto* integer = value.get_if<std::int64_t>()) return static_cast<double>(*integer);
  return std::unexpected(invalid_type(value, "f64"));
}

Read<std::string> Kind<std::string>::read(const run::Value& value) {
  if (const auto* text = value.get_if<std::string>()) return *text;
  // A datetime is read as its text.
  if (const auto* datetime = value.get_if<run::Datetime>()) return datetime->text;
  return std::unexpected(invalid_type(value, "a string"));
}

Read<std::uint64_t> Kind<std::uint64_t>::read(const run::Value& value) {
  const auto* integer = value.get_if<std::int64_t>();
  if (!integer) return std::unexpected(invalid_type(value, "usize"));
  // A negative integer fails as an invalid value, not an invalid type: the kind is right but the
  // range is not. Values above the int64 range never reach here.
  if (*integer < 0) return std::unexpected(invalid_value(value, "usize"));
  return static_cast<std::uint64_t>(*integer);
}

Read<std::uint8_t> Kind<std::uint8_t>::read(const run::Value& value) {
  const auto* integer = value.get_if<std::int64_t>();
  if (!integer) return std::unexpected(invalid_type(value, "u8"));
  // Only 0 through 255 are accepted.
  if (*integer < 0 || *integer > 255) return std::unexpected(invalid_value(value, "u8"));
  return static_cast<std::uint8_t>(*integer);
}

namespace detail {

Read<std::vector<double>> numbers(const run::Value& value, std::size_t n) {
  const std::string wanted = fmt::format("an array of length {}", n);
  const run::Array* array = value.get_if<run::Array>();
  if (!array) return std::unexpected(invalid_type(value, wanted));
  std::vector<double> out;
  // Elements are read up to n before the length is judged, so a bad element among the first n is
  // reported ahead of a wrong length. With n = 2, [1, "a"] fails on "a", [1] fails as invalid
  // length, and [1, 2, 3] fails as too long.
  for (std::size_t k = 0; k < array->size() && k < n; ++k) {
    auto got = Kind<double>::read((*array)[k]);
    if (!got) return std::unexpected(std::move(got.error()));
    out.push_back(*got);
  }
  if (array->size() < n) return std::unexpected(invalid_length(array->size(), wanted));
  if (array->size() > n) return std::unexpected(too_long(array->size()));
  return out;
}

Failure unknown_field(std::string_view key, const std::string_view* keys, std::size_t count) {
  std::string expected;
  // With no fields, the message says so instead of listing choices.
  if (count == 0) {
    expected = "there are no fields";
    return Failure{fmt::format("unknown field `{}`, {}", format::excerpt(key), expected), {}};
  }
  if (count == 1) {
    expected = fmt::format("`{}`", keys[0]);
  } else {
    expected = "one of ";
    // Keys are listed in the given order, comma-separated and each in backticks, e.g. "one of
    // `from`, `to`".
    for (std::size_t k = 0; k < count; ++k) expected += fmt::format("{}`{}`", k ? ", " : "", keys[k]);
  }
  return Failure{fmt::format("unknown field `{}`, expected {}", format::excerpt(key), expected), {}};
}

Failure missing_field(std::string_view key) { return Failure{fmt::format("missing field `{}`", key), {}}; }

Failure record_type(const run::Value& value, std::string_view name) {
  return invalid_type(value, fmt::format("struct {}", name));
}

Failure record_length(std::size_t length, std::string_view name, std::size_t fields) {
  return invalid_length(length, fmt::format("struct {} with {} elements", name, fields));
}

Failure too_long(std::size_t length) { return invalid_length(length, "fewer elements in array"); }

Failure not_a_sequence(const run::Value& value) { return invalid_type(value, "a sequence"); }

}  // namespace detail
}  // namespace quarnelite::job::record
