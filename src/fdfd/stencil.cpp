/*
 * Builds the shared sparsity pattern of the two-dimensional operator in two parallel passes over
 * the rows, joined by a serial prefix sum. The first pass counts each row's entries and distinct
 * columns. The prefix sum turns those counts into row starts. The second pass recomputes each row
 * and writes its columns, its compressed columns and each entry's compressed place. The result is
 * immutable behind a shared pointer and is reused when `fits` matches.
 */
#include "fdfd/stencil.hpp"

#include <algorithm>

#include "pool/pool.hpp"

namespace quarnelite::fdfd {
namespace {

// Rows per chunk of the parallel passes.
constexpr std::size_t kRowsPerChunk = 4096;

// One row's columns in assembly order and its distinct columns ascending.
struct RowColumns {
  // At most five entries per row: four neighbours plus the diagonal.
  std::array<std::size_t, 5> columns{};
  std::array<std::size_t, 5> distinct{};
  std::size_t count = 0, distinct_count = 0;
};

// Row r sits at cell (r mod nx, r div nx). With periodic x and nx = 1, the west, east and diagonal
// entries all name r, so count is 3 and distinct_count is 1.
RowColumns row_columns(const Stencil& s, std::size_t r) {
  RowColumns row;
  for_each_entry(s.nx(), s.ny(), s.periodic_x(), s.periodic_y(), r % s.nx(), r / s.nx(),
                 [&](Side, std::size_t column, Wrap) { row.columns[row.count++] = column; });
  row.distinct = row.columns;
  // Sorting before `unique` merges repeated columns, which only occur when a Bloch wrap lands on
  // an existing neighbour or the row itself.
  std::sort(row.distinct.begin(), row.distinct.begin() + static_cast<std::ptrdiff_t>(row.count));
  row.distinct_count = static_cast<std::size_t>(
      std::unique(row.distinct.begin(), row.distinct.begin() + static_cast<std::ptrdiff_t>(row.count)) -
      row.distinct.begin());
  return row;
}

// Calls `body` once per row in parallel chunks, so each body may write only slots that belong to
// its own row.
template <typename Body>
void for_each_row(std::size_t n, const Body& body) {
  pool::for_chunks(n, kRowsPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) body(r);
  });
}

}  // namespace

std::shared_ptr<const Stencil> Stencil::make(const Grid2d& grid, const Boundaries2d& boundaries) {
  auto s = std::make_shared<Stencil>();
  s->nx_ = grid.nx;
  s->ny_ = grid.ny;
  s->periodic_x_ = boundaries.x.is_bloch();
  s->periodic_y_ = boundaries.y.is_bloch();
  const std::size_t n = s->n();
  s->starts_.assign(n + 1, 0);
  s->compressed_starts_.assign(n + 1, 0);
  // Counts go into slot r+1, so the prefix sum below leaves slot 0 at zero and turns slot r into
  // row r's start.
  for_each_row(n, [&](std::size_t r) {
    const RowColumns row = row_columns(*s, r);
    s->starts_[r + 1] = row.count;
    s->compressed_starts_[r + 1] = row.distinct_count;
  });
  // Serial, since each start depends on every earlier row.
  for (std::size_t r = 0; r < n; ++r) {
    s->starts_[r + 1] += s->starts_[r];
    s->compressed_starts_[r + 1] += s->compressed_starts_[r];
  }
  s->columns_.resize(s->starts_[n]);
  s->places_.resize(s->starts_[n]);
  s->compressed_columns_.resize(s->compressed_starts_[n]);
  s->positions_.resize(n);
  for_each_row(n, [&](std::size_t r) {
    const RowColumns row = row_columns(*s, r);
    const std::size_t first = s->starts_[r], compressed = s->compressed_starts_[r];
    for (std::size_t k = 0; k < row.distinct_count; ++k) s->compressed_columns_[compressed + k] = row.distinct[k];
    for (std::size_t k = 0; k < row.count; ++k) {
      s->columns_[first + k] = row.columns[k];
      // Index of the entry's column among the row's distinct columns, offset to the compressed
      // row, so repeated columns share one place.
      s->places_[first + k] =
          compressed + static_cast<std::size_t>(std::lower_bound(row.distinct.begin(), row.distinct.begin() + static_cast<std::ptrdiff_t>(row.distinct_count), row.columns[k]) -
                                                row.distinct.begin());
    }
    s->positions_[r] = {static_cast<double>(r % grid.nx), static_cast<double>(r / grid.nx), 0.0};
  });
  // May be empty when the compressed pattern isn't structurally symmetric.
  s->pairing_ = krylov::Pairing::of(n, s->compressed_starts_, s->compressed_columns_);
  return s;
}

// Only the cell counts and the Bloch flags are compared, since the pattern depends on nothing
// else.
bool Stencil::fits(const Grid2d& grid, const Boundaries2d& boundaries) const {
  return grid.nx == nx_ && grid.ny == ny_ && boundaries.x.is_bloch() == periodic_x_ &&
         boundaries.y.is_bloch() == periodic_y_;
}

}  // namespace quarnelite::fdfd
