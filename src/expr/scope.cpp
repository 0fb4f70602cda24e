/*
 * Keeps the named slots an expression can read. make seeds the coordinate and index names with
 * their dimensions, define appends a checked user name, and find returns a slot by linear search.
 * Entries are only appended, so an index from define or find stays valid; Load nodes store it.
 */
#include "expr/scope.hpp"

#include <fmt/format.h>

#include "format/quote.hpp"

namespace quarnelite::expr {

bool reserved(std::string_view name) {
  // Holds every function, unit and constant name the parser knows, plus the seven names make()
  // predefines, so define can never shadow one.
  static constexpr std::string_view names[] = {
      "sin",  "cos",   "tan",   "asin",  "acos", "atan", "atan2", "exp",  "ln",        "log10", "sqrt",
      "abs",  "min",   "max",   "clamp", "floor", "ceil", "round", "erf", "tanh",      "sinc",  "smoothstep",
      "if",   "piecewise", "nm", "um",   "µm",   "mm",   "deg",   "rad",  "pi",        "x",     "y",
      "z",    "t",     "s",     "i",     "j"};
  for (const auto n : names)
    if (n == name) return true;
  return false;
}

Scope Scope::make() {
  Scope scope;
  const Dim length{1, 0}, number{0, 0};
  // These become slots 0 to 6 in this order.
  for (const auto& [name, dim] : {std::pair{"x", length}, {"y", length}, {"z", length}, {"t", number},
                                  {"s", length}, {"i", number}, {"j", number}}) {
    scope.entries_.push_back(Entry{name, dim});
  }
  return scope;
}

std::expected<std::size_t, std::string> Scope::define(std::string_view name, std::optional<Dim> dim) {
  // Only ASCII letters, digits and _ pass, with a non-digit first; an empty name fails.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  bool ok = !name.empty() && letter(name.front());
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) ok = false;
  if (!ok) return std::unexpected(fmt::format("\"{}\" isn't a name: a letter or _ followed by letters, digits and _",
                                                  format::excerpt(name)));
  if (reserved(name)) {
    return std::unexpected(
        fmt::format("\"{}\" is the expression language's own (a function, unit, constant or coordinate)",
                    format::excerpt(name)));
  }
  // Duplicates are found by the linear find below, after the reserved check.
  if (find(name)) return std::unexpected(fmt::format("\"{}\" is defined twice", format::excerpt(name)));
  entries_.push_back(Entry{std::string(name), dim});
  return entries_.size() - 1;
}

std::optional<std::size_t> Scope::find(std::string_view name) const {
  for (std::size_t k = 0; k < entries_.size(); ++k)
    if (entries_[k].name == name) return k;
  return std::nullopt;
}

}  // namespace quarnelite::expr
