#pragma once
// Symbolic supernodal Cholesky analysis of a symmetric pattern: elimination
// tree (Liu 1986), postorder, column counts (Gilbert, Ng & Peyton 1994, as in
// CSparse's cs_counts), fundamental supernodes and relaxed amalgamation with
// a (column count, admitted zero fraction) table, as CHOLMOD's super.c does.
// Pure functions; no library beyond the standard one.
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace quarnelite::sparse::symbolic {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// A symmetric n x n pattern in compressed-column form (both triangles; the
// diagonal may be present or not; rows ascending and distinct per column).
struct Pattern {
  std::size_t n = 0;
  std::vector<std::size_t> starts{0};
  std::vector<std::size_t> rows;
};

// One row of the relaxation table: supernodes of at most `columns` columns
// (none: no limit) merge when their fraction of explicit zeros is below
// `zeros` (at most 1.0 merges always).
struct Relax {
  std::size_t columns;
  double zeros;
};

// The supernodal structure in elimination positions.
struct Supernodes {
  std::vector<std::size_t> order;               // position -> vertex of the input pattern
  std::vector<std::size_t> first;               // S + 1 column starts of the supernodes
  std::vector<std::vector<std::size_t>> rows;   // per supernode: rows below its last column, ascending
};

// parent[j] = min{ i > j : L(i,j) != 0 }, or none at a root, for the pattern
// of `a` (the rows above the diagonal are read). O(nnz log n).
std::vector<std::size_t> elimination_tree(const Pattern& a);

// A postorder of the forest: children in ascending order, each subtree
// contiguous. O(n).
std::vector<std::size_t> postorder(std::span<const std::size_t> parent);

// Column counts of L (diagonal included) for L L^T = a; `parent` and `post`
// from the two functions above. O(nnz alpha(n)).
std::vector<std::size_t> column_counts(const Pattern& a, std::span<const std::size_t> parent,
                                       std::span<const std::size_t> post);

// The pattern P a P^T with position k standing for vertex order[k].
Pattern permute(const Pattern& a, std::span<const std::size_t> order);

// The whole analysis: permutes by `order`, postorders the elimination tree,
// finds fundamental supernodes, merges them by the table (a child merges into
// its parent when it is the parent's last child), and builds each
// supernode's row structure.
Supernodes analyse(const Pattern& a, std::span<const std::size_t> order, std::span<const Relax> table);

}  // namespace quarnelite::sparse::symbolic
