#pragma once
// Dimensions of expression values, and the errors of the expression
// language. Lengths are micrometres and angles radians: a dimension is the
// pair of exponents (length, angle); (0, 0) is a plain number.
#include <cstdint>
#include <string>

namespace quarnelite::expr {

struct Dim {
  std::int8_t length = 0;
  std::int8_t angle = 0;
  bool operator==(const Dim&) const = default;

  // "a number", "an angle", "a length", "an area", "an inverse length",
  // "angle^{}", "length^{}", or "length^{} angle^{}".
  std::string name() const;
};

// An error in one expression, at a 1-based column counted in characters.
struct ExprError {
  std::string message;
  std::uint32_t column = 1;

  static ExprError at(std::uint32_t column, std::string message) { return ExprError{std::move(message), column}; }
  // "column {}: {}".
  std::string text() const;
  bool operator==(const ExprError&) const = default;
};

// An error of a set of named parameters: the parameter concerned (empty when
// several are) and the message.
struct ParameterError {
  std::string name;
  std::string message;
  bool operator==(const ParameterError&) const = default;
};

}  // namespace quarnelite::expr
