#pragma once
// A borrowed compressed-column view of a complex matrix, possibly not square:
// the input form of the multifrontal solver. Column j's entries are positions
// starts[j] .. starts[j+1]-1 of `row_indices` and `values`, rows ascending and
// distinct; the view is only read.
#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <span>

namespace quarnelite::sparse {

struct Csc {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::span<const std::size_t> starts;       // columns + 1
  std::span<const std::size_t> row_indices;  // one per entry
  std::span<const std::complex<double>> values;
};

// One position (x, y, z) per unknown, borrowed.
using Points = std::optional<std::span<const std::array<double, 3>>>;

}  // namespace quarnelite::sparse
