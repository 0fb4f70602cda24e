#pragma once
// The names an expression may use: the seven coordinates x, y, z, t, s, i, j
// (slots 0 to 6), then defined names in the order of definition. A slot is an
// entry's position; values for evaluation are indexed by slot.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expr/dim.hpp"

namespace quarnelite::expr {

// Whether a name belongs to the language: a function, "if", "piecewise", a
// unit, "pi" or a coordinate (compared byte for byte).
bool reserved(std::string_view name);

class Scope {
 public:
  struct Entry {
    std::string name;
    std::optional<Dim> dim;  // none fits any dimension
  };
  static constexpr std::size_t coordinates = 7;

  // The seven coordinates.
  static Scope make();

  // Appends (name, dim) and gives its slot, or the message of the first
  // broken rule: the name's characters, a reserved name, a name defined twice.
  std::expected<std::size_t, std::string> define(std::string_view name, std::optional<Dim> dim);

  // The first entry with this name.
  std::optional<std::size_t> find(std::string_view name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace quarnelite::expr
