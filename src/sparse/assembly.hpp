#pragma once
// Sparse matrices built from (row, column, value) triplets: the one triplet
// type and the one assembly into compressed columns that every sparse system
// of the library goes through. Entries given at one position add up in
// triplet order: the first value, plus each later one in turn.
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "sparse/csc.hpp"

namespace quarnelite::sparse {

// One (row, column, value) entry of a matrix being assembled.
struct Triplet {
  std::size_t row = 0;
  std::size_t column = 0;
  std::complex<double> value;
};

// An owned n x n compressed-column matrix: column j's entries are positions
// starts[j] .. starts[j+1]-1 of `row_indices` and `values`, rows ascending
// and distinct.
struct Compressed {
  std::size_t n = 0;
  std::vector<std::size_t> starts{0};        // n + 1
  std::vector<std::size_t> row_indices;      // one per entry
  std::vector<std::complex<double>> values;  // one per entry
  // Borrows *this.
  Csc view() const { return Csc{n, n, starts, row_indices, values}; }
};

// The position in `triplets` of the first one whose row or column is not
// below n, or none.
std::optional<std::size_t> first_outside(std::size_t n, std::span<const Triplet> triplets);

// The n x n matrix of the triplets: rows ascending within each column,
// repeated positions summed in triplet order (explicit zeros are kept). When
// `positions` is given it receives, for each triplet, the index of the entry
// it was summed into, so that later values of the same pattern can be
// scattered without assembling again. Every index must be below n (see
// first_outside): panics otherwise. A stable counting sort by column, then
// each column stably by row on the pool: O(n + entries) time and memory for
// columns of bounded length.
Compressed assemble(std::size_t n, std::span<const Triplet> triplets, std::vector<std::size_t>* positions = nullptr);

}  // namespace quarnelite::sparse
