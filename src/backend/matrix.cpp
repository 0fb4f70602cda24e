/*
 * Builds checked, borrowed matrix views and owned assembled columns. from_triplets assembles
 * triplets into owned arrays, matrix() validates them through make, and with_points attaches
 * positions to an existing view. Each check returns the first failure as an error.
 */
#include "backend/matrix.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

namespace quarnelite::backend {

Result<Matrix> Matrix::make(std::size_t n, std::span<const std::size_t> starts, std::span<const std::size_t> rows,
                            std::span<const Complex> values, Form form) {
  const std::size_t entries = values.size();
  // n at the size_t maximum would make n + 1 wrap, so it is refused first; short-circuiting keeps
  // starts[0] and starts[n] from being read before starts is known to hold n + 1 elements.
  if (n == std::numeric_limits<std::size_t>::max() || starts.size() != n + 1 || starts[0] != 0 ||
      rows.size() != entries || starts[n] != entries) {
    return error::invalid("backend", fmt::format("a matrix of {} columns needs {} column starts from 0 to its {} entries",
                                                 n, n + 1, entries));
  }
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t a = starts[j], b = starts[j + 1];
    if (b < a || b > entries) return error::invalid("backend", fmt::format("column {}'s entries run from {} to {}", j, a, b));
    // Rows must rise strictly: a column with rows 0, 2, 5 passes, while 0, 2, 2 or 3, 1 fail.
    for (std::size_t p = a; p < b; ++p) {
      if (rows[p] >= n || (p > a && rows[p] <= rows[p - 1])) {
        return error::invalid("backend", fmt::format("column {}'s rows must be below {}, ascending and distinct", j, n));
      }
    }
  }
  Matrix m;
  m.n_ = n;
  m.starts_ = starts;
  m.rows_ = rows;
  m.values_ = values;
  m.form_ = form;
  return m;
}

Result<Matrix> Matrix::with_points(std::span<const Point> points) const {
  if (points.size() != n_) {
    return error::invalid("backend", fmt::format("{} positions for {} unknowns", points.size(), n_));
  }
  // Copies the view only; the points, like the arrays, stay borrowed.
  Matrix m = *this;
  m.points_ = points;
  return m;
}

Result<Columns> Columns::from_triplets(std::size_t n, std::span<const Triplet> triplets) {
  using Index = std::int64_t;
  if (n > static_cast<std::size_t>(std::numeric_limits<Index>::max() / 2)) {
    return error::invalid("backend", fmt::format("can't assemble the matrix: TooLarge {{ n: {} }}", n));
  }
  // The index of the first triplet outside n x n is reported with its row and column.
  if (const auto k = sparse::first_outside(n, triplets)) {
    const Triplet& t = triplets[*k];
    return error::invalid("backend", fmt::format("can't assemble the matrix: OutOfBounds {{ triplet: {}, row: {}, "
                                                 "column: {}, n: {} }}",
                                                 *k, t.row, t.column, n));
  }
  sparse::Compressed a = sparse::assemble(n, triplets);
  Columns c;
  c.n_ = n;
  c.starts_ = std::move(a.starts);
  c.rows_ = std::move(a.row_indices);
  c.values_ = std::move(a.values);
  return c;
}

Result<Matrix> Columns::matrix(Form form) const { return Matrix::make(n_, starts_, rows_, values_, form); }

}  // namespace quarnelite::backend
