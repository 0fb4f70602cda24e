#pragma once
// The square complex sparse matrix of the frequency-domain solvers: its rows
// in compressed form together with the rows of its transpose, and the search
// for a diagonal similarity scaling that makes it exactly complex symmetric.
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "backend/matrix.hpp"

namespace quarnelite::fdfd::krylov {

using Complex = std::complex<double>;

// Rows as lists of (column, value), as `from_rows` takes them.
using Rows = std::vector<std::vector<std::pair<std::size_t, Complex>>>;

// A triangular factor held as compressed rows with an optional diagonal.
// Declared for the iterative solvers' slots; nothing builds or uses it.
struct Triangle {
  std::vector<std::size_t> row_starts;
  std::vector<std::size_t> columns;
  std::vector<Complex> values;
  std::optional<std::vector<Complex>> diagonal;
};

struct Symmetrized;

class Sparse {
 public:
  // One row's stored entries, borrowed from the matrix.
  struct Row {
    std::span<const std::size_t> columns;
    std::span<const Complex> values;
  };

  // The n x n matrix of the triplets: entries of one (row, column) add up in
  // triplet order (each new value plus the running sum); values of zero are
  // stored like any other. Rows list their columns strictly increasing and
  // transposed rows their rows likewise. Panics on an index >= n.
  // O(entries log(row length)) time, two copies of the entries.
  static Sparse make(std::size_t n, std::span<const backend::Triplet> triplets);

  // The matrix whose row i holds rows[i] as given: no sorting, no merging.
  // Transposed rows list their rows in increasing order. n = rows.size();
  // panics on a column >= n. The lists are consumed.
  static Sparse from_rows(Rows rows);

  std::size_t n() const { return n_; }
  std::size_t entries() const { return cols_.size(); }

  // Row i's entries in stored order; panics unless i < n.
  Row row(std::size_t i) const;
  // The arrays: row i's entries are positions row_starts[i] .. row_starts[i+1]-1
  // of cols and values; the transpose's column j likewise of rows and
  // col_values (not conjugated).
  const std::vector<std::size_t>& row_starts() const { return row_starts_; }
  const std::vector<std::size_t>& cols() const { return cols_; }
  const std::vector<Complex>& values() const { return values_; }
  const std::vector<std::size_t>& col_starts() const { return col_starts_; }
  const std::vector<std::size_t>& rows() const { return rows_; }
  const std::vector<Complex>& col_values() const { return col_values_; }

  // Looks for complex d with d_i a_ij = d_j a_ji on every stored pair: each
  // group of connected unknowns is spread depth-first from its first unknown
  // (d = 1), d is divided by its largest modulus, s = sqrt(d) (principal),
  // and every pair must then agree to |t - t'| <= 1e-12 max(|t|, |t'|) with
  // t = d_i a_ij, t' = d_j a_ji. B = (S A S^-1 + (S A S^-1)^T) / 2 on A's
  // stored positions, with B_ij and B_ji equal bit for bit. A x = b is then
  // B y = S b with x = S^-1 y. Nothing when an entry lacks its transposed
  // partner, when a pair met while spreading has a zero side, or when a pair
  // misses the tolerance. Partners are found by binary search in rows of
  // increasing columns (as `make` stores them). O(entries log(row length));
  // see krylov/symmetrizing.hpp, which does the work.
  std::optional<Symmetrized> symmetrized() const;

 private:
  // The transpose's arrays from the rows: rows in order, each row's entries
  // in stored order, each to the next free place of its column.
  void transpose_rows();

  std::vector<std::size_t> row_starts_{0};
  std::vector<std::size_t> cols_;
  std::vector<Complex> values_;
  std::vector<std::size_t> col_starts_{0};
  std::vector<std::size_t> rows_;
  std::vector<Complex> col_values_;
  std::size_t n_ = 0;
};

// A matrix scaled into exact complex symmetry (see `Sparse::symmetrized`).
struct Symmetrized {
  std::vector<Complex> scale;  // s, one factor per unknown
  Sparse matrix;               // B, on the same stored positions
};

}  // namespace quarnelite::fdfd::krylov
