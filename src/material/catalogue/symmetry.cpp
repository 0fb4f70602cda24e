/*
 * Records, for the point groups the catalogue knows, which positions of the 3 x 6 d and 6 x 3 r
 * matrices are zero, independent or tied to another element, and expands measured elements into a
 * full cell matrix. pattern returns an all-zero matrix for "m-3m" and "∞∞m", a hand-written table
 * for "3m", "6mm" and "-43m", and nothing otherwise. cells first checks every element against that
 * pattern and panics on a broken one, then builds the matrix position by position.
 */
#include "material/catalogue/symmetry.hpp"

#include "panic.hpp"

namespace quarnelite::material::catalogue::symmetry {
namespace {

// Short aliases that keep the pattern tables below readable.
constexpr Pattern O = Pattern::zero();
constexpr Pattern I = Pattern::independent();
constexpr Pattern same(std::uint8_t row, std::uint8_t col, std::int8_t sign) { return Pattern::same(row, col, sign); }

// r true gives 6 rows of 3 (rows l, columns k); false gives 3 rows of 6.
PatternMatrix zeros(bool r) {
  return r ? PatternMatrix(6, std::vector<Pattern>(3, O)) : PatternMatrix(3, std::vector<Pattern>(6, O));
}

// d patterns, rows i = 1..3, columns l = 1..6.
PatternMatrix d_pattern(std::string_view group) {
  // A Same entry names the 1-based position it equals and the sign: same(2, 2, -1) at (1,6) makes
  // d16 = -d22, and at (2,1) makes d21 = -d22.
  if (group == "3m")  // independent: d15, d22, d31, d33
    return {{O, O, O, O, I, same(2, 2, -1)},
            {same(2, 2, -1), I, O, same(1, 5, 1), O, O},
            {I, same(3, 1, 1), I, O, O, O}};
  if (group == "6mm")  // independent: d15, d31, d33
    return {{O, O, O, O, I, O}, {O, O, O, same(1, 5, 1), O, O}, {I, same(3, 1, 1), I, O, O, O}};
  // "-43m", independent: d14
  return {{O, O, O, I, O, O}, {O, O, O, O, same(1, 4, 1), O}, {O, O, O, O, O, same(1, 4, 1)}};
}

// r patterns, rows l = 1..6, columns k = 1..3.
PatternMatrix r_pattern(std::string_view group) {
  // Here same(2, 2, -1) at (1,2) and (6,1) ties r12 and r61 to -r22, and (2,3) equals r13.
  if (group == "3m")  // independent: r22, r13, r33, r51
    return {{O, same(2, 2, -1), I}, {O, I, same(1, 3, 1)}, {O, O, I},
            {O, same(5, 1, 1), O},  {I, O, O},             {same(2, 2, -1), O, O}};
  if (group == "6mm")  // independent: r13, r33, r51
    return {{O, O, I}, {O, O, same(1, 3, 1)}, {O, O, I}, {O, same(5, 1, 1), O}, {I, O, O}, {O, O, O}};
  // "-43m", independent: r41
  return {{O, O, O}, {O, O, O}, {O, O, O}, {I, O, O}, {O, same(4, 1, 1), O}, {O, O, same(4, 1, 1)}};
}

}  // namespace

std::string Pattern::debug() const {
  switch (tag) {
    case Tag::Zero: return "Zero";
    case Tag::Independent: return "Independent";
    case Tag::Same: break;
  }
  return "Same { row: " + std::to_string(row) + ", col: " + std::to_string(col) +
         ", sign: " + std::to_string(sign) + " }";
}

std::optional<PatternMatrix> pattern(bool r, std::string_view point_group) {
  // The comparison is exact, so only these precise UTF-8 spellings match.
  if (point_group == "m-3m" || point_group == "∞∞m") return zeros(r);
  if (point_group != "3m" && point_group != "6mm" && point_group != "-43m") return std::nullopt;
  return r ? r_pattern(point_group) : d_pattern(point_group);
}

CellMatrix cells(bool r, std::string_view point_group, std::span<const Element> elements) {
  const auto p = pattern(r, point_group);
  if (!p) panic("a point group the catalogue knows");
  for (const auto& e : elements) {
    // Positions are 1-based, so for a d matrix row 4 fails because p->size() is 3.
    if (e.row < 1 || e.row > p->size() || e.col < 1 || e.col > p->front().size())
      panic("element " + std::to_string(e.row) + std::to_string(e.col) + " lies outside the " +
            std::string(point_group) + " matrix");
    // For example, 6mm has Zero at (2,2), so an element there panics instead of being dropped.
    if ((*p)[e.row - 1][e.col - 1].tag != Pattern::Tag::Independent)
      panic(std::string(point_group) + ": element " + std::to_string(e.row) + std::to_string(e.col) +
            " isn't independent");
  }
  CellMatrix matrix;
  matrix.reserve(p->size());
  for (std::size_t i = 0; i < p->size(); ++i) {
    std::vector<Cell> row;
    row.reserve((*p)[i].size());
    for (std::size_t j = 0; j < (*p)[i].size(); ++j) {
      const Pattern& q = (*p)[i][j];
      if (q.tag == Pattern::Tag::Zero) {
        row.push_back(Cell::zero());
      } else if (q.tag == Pattern::Tag::Same) {
        // The reference is copied as is and is not resolved to a value; a reader looks up the
        // Independent cell it names.
        row.push_back(Cell::same(q.row, q.col, q.sign));
      } else {
        Cell cell = Cell::unknown();
        for (const auto& e : elements) {
          // i and j count from 0, elements from 1.
          if (e.row == i + 1 && e.col == j + 1) {
            cell = Cell::of(e.value, e.uncertainty);
            break;  // later elements at the same position are ignored
          }
        }
        row.push_back(cell);
      }
    }
    matrix.push_back(std::move(row));
  }
  return matrix;
}

}  // namespace quarnelite::material::catalogue::symmetry
