#pragma once
// The typed reading of a task record from the value tree of a job's task,
// shared by every task kind. A record type is declared once, as a list of
// fields; the reader then follows the same rules and messages for all of
// them:
//
//   struct CircleSpec { std::string layer; Pair center_um{}; double radius_um = 0; };
//   template <> struct job::record::Fields<CircleSpec> {
//     static constexpr std::string_view name = "CircleSpec";
//     static constexpr auto list = std::tuple{field("layer", &CircleSpec::layer),
//                                             field("center_um", &CircleSpec::center_um),
//                                             field("radius_um", &CircleSpec::radius_um)};
//   };
//   record::Read<CircleSpec> circle = record::read<CircleSpec>(value);
//
// The fields' order is the declaration order: the order of the names in the
// unknown-key message, of the required-key test and of positional reading.
// What a field accepts follows from its member's type (Kind<T> below):
//   double                "f64"                  an integer or a float
//   std::string           "a string"             a string; a datetime as its text
//   std::uint64_t         "usize"                an integer >= 0
//   std::uint8_t          "u8"                   an integer from 0 to 255
//   std::array<double, N> "an array of length N" a list of N numbers
//   std::vector<T>        "a sequence"           a list of T (T a kind)
//   a declared record R   "struct R"             a table by key, a list by position
//   std::optional<T>      as T                   absent reads as none
// A member of any other type is a compile error. Another kind is added by
// specialising Kind<T> with `static Read<T> read(const run::Value&)`.
//
// Presence: std::optional members may be absent (none), std::vector members
// may be absent (empty), every other member is required.
//
// Reading a table visits its keys in the table's order (ascending bytes):
// an unknown key or a failing value ends the reading at once; then the first
// absent required field in declaration order fails. Reading a list takes the
// elements as the fields in declaration order; vector fields at its end may
// be left out. A failure's key path names the tables passed through,
// outermost first; list positions never appear in it.
//
// Pure functions of the tree: nothing is changed, any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "run/value.hpp"

namespace quarnelite::job::record {

// Why a reading ended: the message and the keys down to the failing value.
struct Failure {
  std::string message;
  std::vector<std::string> path;  // outermost first

  // The message and a line break, then, when the path is not empty,
  // "in `a.b`" and a line break.
  std::string text() const;
  bool operator==(const Failure&) const = default;
};

template <typename T>
using Read = std::expected<T, Failure>;

// "invalid type: {found}, expected {wanted}".
Failure invalid_type(const run::Value& found, std::string_view wanted);
// "invalid value: {found}, expected {wanted}".
Failure invalid_value(const run::Value& found, std::string_view wanted);
// "invalid length {length}, expected {wanted}".
Failure invalid_length(std::size_t length, std::string_view wanted);

// A declared field: the key and the member it fills.
template <typename R, typename M>
struct Field {
  std::string_view key;
  M R::*member;
};
template <typename R, typename M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return Field<R, M>{key, member};
}

// Specialised once per record type: `name` and `list` (a tuple of fields).
template <typename R>
struct Fields;

template <typename R>
concept Declared = requires {
  Fields<R>::name;
  Fields<R>::list;
};

template <typename T>
struct Kind;

template <typename R>
Read<R> read(const run::Value& value);

// The member kinds.
template <>
struct Kind<double> {
  static Read<double> read(const run::Value& value);
};
template <>
struct Kind<std::string> {
  static Read<std::string> read(const run::Value& value);
};
template <>
struct Kind<std::uint64_t> {
  static Read<std::uint64_t> read(const run::Value& value);
};
template <>
struct Kind<std::uint8_t> {
  static Read<std::uint8_t> read(const run::Value& value);
};

namespace detail {
// Reads the first min(size, n) elements as numbers, then checks the length.
Read<std::vector<double>> numbers(const run::Value& value, std::size_t n);
// "unknown field `{}`, expected ..." with the keys in declaration order.
Failure unknown_field(std::string_view key, const std::string_view* keys, std::size_t count);
Failure missing_field(std::string_view key);
Failure record_type(const run::Value& value, std::string_view name);
Failure record_length(std::size_t length, std::string_view name, std::size_t fields);
Failure too_long(std::size_t length);
Failure not_a_sequence(const run::Value& value);

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Reads `value` into the member; a failure gets `key` in front of its path
// when the value sits under a key.
template <typename M>
std::optional<Failure> fill(M& member, const run::Value& value, const std::string_view* key) {
  Read<M> got = Kind<M>::read(value);
  if (!got) {
    Failure failure = std::move(got.error());
    if (key) failure.path.insert(failure.path.begin(), std::string(*key));
    return failure;
  }
  member = std::move(*got);
  return std::nullopt;
}
}  // namespace detail

template <std::size_t N>
struct Kind<std::array<double, N>> {
  static Read<std::array<double, N>> read(const run::Value& value) {
    auto got = detail::numbers(value, N);
    if (!got) return std::unexpected(std::move(got.error()));
    std::array<double, N> out{};
    for (std::size_t k = 0; k < N; ++k) out[k] = (*got)[k];
    return out;
  }
};

template <typename T>
struct Kind<std::optional<T>> {
  static Read<std::optional<T>> read(const run::Value& value) {
    auto got = Kind<T>::read(value);
    if (!got) return std::unexpected(std::move(got.error()));
    return std::optional<T>(std::move(*got));
  }
};

template <typename T>
struct Kind<std::vector<T>> {
  static Read<std::vector<T>> read(const run::Value& value) {
    const run::Array* array = value.get_if<run::Array>();
    if (!array) return std::unexpected(detail::not_a_sequence(value));
    std::vector<T> out;
    out.reserve(array->size());
    for (const run::Value& element : *array) {
      auto got = Kind<T>::read(element);
      if (!got) return std::unexpected(std::move(got.error()));
      out.push_back(std::move(*got));
    }
    return out;
  }
};

template <Declared R>
struct Kind<R> {
  static Read<R> read(const run::Value& value) { return record::read<R>(value); }
};

// Reads a declared record from a table (by key) or a list (by position).
template <typename R>
Read<R> read(const run::Value& value) {
  static_assert(Declared<R>, "declare the record's fields with Fields<R>");
  constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Fields<R>::list)>>;
  static constexpr auto keys =
      std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; }, Fields<R>::list);
  // Calls visit(k, field) for every field in declaration order until it
  // gives a failure.
  const auto each = [](auto&& visit) {
    std::optional<Failure> failure;
    std::size_t k = 0;
    std::apply([&](const auto&... f) { ((failure = failure ? std::move(failure) : visit(k++, f)), ...); },
               Fields<R>::list);
    return failure;
  };
  R out{};

  if (const run::Table* table = value.get_if<run::Table>()) {
    std::array<bool, count> seen{};
    for (const auto& [key, member_value] : *table) {
      std::size_t index = 0;
      while (index < count && keys[index] != key) ++index;
      if (index == count) return std::unexpected(detail::unknown_field(key, keys.data(), count));
      seen[index] = true;
      auto failure = each([&](std::size_t k, const auto& f) -> std::optional<Failure> {
        if (k != index) return std::nullopt;
        return detail::fill(out.*(f.member), member_value, &f.key);
      });
      if (failure) return std::unexpected(std::move(*failure));
    }
    auto missing = each([&](std::size_t k, const auto& f) -> std::optional<Failure> {
      using M = std::remove_cvref_t<decltype(out.*(f.member))>;
      if (seen[k] || detail::IsOptional<M>::value || detail::IsVector<M>::value) return std::nullopt;
      return detail::missing_field(f.key);
    });
    if (missing) return std::unexpected(std::move(*missing));
    return out;
  }

  if (const run::Array* array = value.get_if<run::Array>()) {
    auto failure = each([&](std::size_t k, const auto& f) -> std::optional<Failure> {
      using M = std::remove_cvref_t<decltype(out.*(f.member))>;
      if (k < array->size()) return detail::fill(out.*(f.member), (*array)[k], nullptr);
      if (detail::IsVector<M>::value) return std::nullopt;
      return detail::record_length(array->size(), Fields<R>::name, count);
    });
    if (failure) return std::unexpected(std::move(*failure));
    if (array->size() > count) return std::unexpected(detail::too_long(array->size()));
    return out;
  }

  return std::unexpected(detail::record_type(value, Fields<R>::name));
}

}  // namespace quarnelite::job::record
