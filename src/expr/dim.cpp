/*
 * Renders a dimension's pair of exponents as words for messages, and prefixes an expression error
 * with its column.
 */
#include "expr/dim.hpp"

#include <fmt/format.h>

namespace quarnelite::expr {

std::string Dim::name() const {
  const int l = length, a = angle;
  if (l == 0) {
    if (a == 0) return "a number";
    if (a == 1) return "an angle";
    return fmt::format("angle^{}", a);
  }
  if (a == 0) {
    if (l == 1) return "a length";
    if (l == 2) return "an area";
    if (l == -1) return "an inverse length";
    return fmt::format("length^{}", l);
  }
  // Both exponents are nonzero here. For example, length 1 and angle -1 give "length^1 angle^-1".
  return fmt::format("length^{} angle^{}", l, a);
}

std::string ExprError::text() const { return fmt::format("column {}: {}", column, message); }

}  // namespace quarnelite::expr
