#pragma once
// Which elements of the d (second-order nonlinear, 3 x 6) and r (linear
// electro-optic, 6 x 3) tensors a point group leaves independent, zero or tied
// to another element, and the expansion of measured elements into the full
// matrix. Voigt notation: jk = 11, 22, 33, 23, 13, 12 -> l = 1 .. 6; rows and
// columns count from 1 everywhere.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnelite::material::catalogue {

// One element of an expanded tensor matrix.
struct Cell {
  enum class Tag : std::uint8_t { Zero, Value, Unknown, Same };
  Tag tag = Tag::Zero;
  double value = 0.0;                 // Value: pm/V
  std::optional<double> uncertainty;  // Value: the +- of the value
  std::uint8_t row = 0, col = 0;      // Same: the independent element it equals
  std::int8_t sign = 0;               // Same: +1 or -1

  static Cell zero() { return {}; }
  static Cell unknown() {
    Cell c;
    c.tag = Tag::Unknown;
    return c;
  }
  static Cell of(double value, std::optional<double> uncertainty) { return {Tag::Value, value, uncertainty}; }
  static Cell same(std::uint8_t row, std::uint8_t col, std::int8_t sign) {
    return {Tag::Same, 0.0, std::nullopt, row, col, sign};
  }
  bool operator==(const Cell&) const = default;
};

using CellMatrix = std::vector<std::vector<Cell>>;

namespace symmetry {

// One element of a point group's pattern.
struct Pattern {
  enum class Tag : std::uint8_t { Zero, Independent, Same };
  Tag tag = Tag::Zero;
  std::uint8_t row = 0, col = 0;  // Same: the Independent element it equals
  std::int8_t sign = 0;           // Same: +1 or -1

  static constexpr Pattern zero() { return {}; }
  static constexpr Pattern independent() { return {Tag::Independent, 0, 0, 0}; }
  static constexpr Pattern same(std::uint8_t row, std::uint8_t col, std::int8_t sign) {
    return {Tag::Same, row, col, sign};
  }
  // "Zero", "Independent", "Same { row: 2, col: 2, sign: -1 }".
  std::string debug() const;
  bool operator==(const Pattern&) const = default;
};

using PatternMatrix = std::vector<std::vector<Pattern>>;

// A measured element handed to the expansion (1-based position).
struct Element {
  std::uint8_t row;
  std::uint8_t col;
  double value;                       // pm/V
  std::optional<double> uncertainty;  // the +- of the value
};

// The 6 x 3 r pattern (r true) or the 3 x 6 d pattern of a point group:
// "3m", "6mm", "-43m", and all-zero "m-3m" and "∞∞m" (compared byte for
// byte). Nothing for any other text.
std::optional<PatternMatrix> pattern(bool r, std::string_view point_group);

// The full matrix: Zero and Same copied from the pattern; an Independent
// position takes the first element given there (Value) or is Unknown.
// Broken invariants of the catalogue's own data panic: an unknown point group
// ("a point group the catalogue knows"), an element outside the matrix, or at
// a position that is not Independent ("6mm: element 22 isn't independent").
CellMatrix cells(bool r, std::string_view point_group, std::span<const Element> elements);

}  // namespace symmetry
}  // namespace quarnelite::material::catalogue
