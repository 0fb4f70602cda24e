/*
 * Builds the solvers' sparse matrix twice over: as compressed rows, and as compressed columns,
 * which are the transpose's rows. Both row and column scans then read contiguous arrays. `make`
 * runs one counting-sort routine twice on the triplets, keyed once by row and once by column,
 * merging duplicates each time. `from_rows` copies rows as given and derives the column copy with
 * `transpose_rows`. `symmetrized` keeps the row pattern, replaces the values with the scaled ones
 * and rebuilds the column copy, so both views hold the same entries.
 */
#include "fdfd/krylov/sparse.hpp"

#include <algorithm>

#include "fdfd/krylov/symmetrizing.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd::krylov {
namespace {

// Compressed rows of the triplets keyed (major, minor): a stable counting sort
// by the major index, then a stable sort of each row by the minor index, is
// the stable sort by (major, minor); equal keys add up in that order.
void compress(std::size_t n, std::span<const backend::Triplet> triplets, bool transposed,
              std::vector<std::size_t>& starts, std::vector<std::size_t>& minors, std::vector<Complex>& values) {
  // Swapping major and minor keys lets this one routine build both the rows and the transpose's
  // rows.
  const auto major = [&](const backend::Triplet& t) { return transposed ? t.column : t.row; };
  const auto minor = [&](const backend::Triplet& t) { return transposed ? t.row : t.column; };
  std::vector<std::size_t> first(n + 1, 0);
  // first[r + 1] counts row r's triplets, and the prefix sum below turns the counts into start
  // offsets; for example rows 0, 2, 0 with n = 3 give [0, 2, 0, 1], then [0, 2, 2, 3].
  for (const auto& t : triplets) ++first[major(t) + 1];
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<std::size_t> order(triplets.size());
  {
    // next[r] is row r's next free slot in `order`, and filling it in triplet order keeps each row
    // in input order, which is what makes the counting sort stable.
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t k = 0; k < triplets.size(); ++k) order[next[major(triplets[k])]++] = k;
  }
  starts.assign(n + 1, 0);
  minors.clear();
  values.clear();
  minors.reserve(triplets.size());
  values.reserve(triplets.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto begin = order.begin() + static_cast<std::ptrdiff_t>(first[i]);
    const auto end = order.begin() + static_cast<std::ptrdiff_t>(first[i + 1]);
    // Stability keeps equal minor indices in triplet order, so duplicates are summed in the order
    // they were given.
    std::stable_sort(begin, end, [&](std::size_t a, std::size_t b) { return minor(triplets[a]) < minor(triplets[b]); });
    const std::size_t row_begin = minors.size();
    for (auto k = begin; k != end; ++k) {
      const auto& t = triplets[*k];
      // The row_begin test stops a row's first entry from merging into the previous row's last
      // entry when both have the same minor index.
      if (minors.size() > row_begin && minors.back() == minor(t)) {
        // Each new value is added in front of the running sum; values 1, 2, 3 at one position give
        // 3 + (2 + 1).
        values.back() = t.value + values.back();
      } else {
        minors.push_back(minor(t));
        values.push_back(t.value);
      }
    }
    starts[i + 1] = minors.size();
  }
}

}  // namespace

Sparse Sparse::make(std::size_t n, std::span<const backend::Triplet> triplets) {
  // The bounds check must come first, because compress indexes first[major + 1] without checking
  // it.
  for (const auto& t : triplets)
    expect(t.row < n && t.column < n, "a sparse matrix entry lies outside the matrix");
  Sparse a;
  a.n_ = n;
  compress(n, triplets, false, a.row_starts_, a.cols_, a.values_);
  // The column copy is sorted by the same keys with ties in triplet order, so duplicates sum in
  // the same order and its values match the row copy entry for entry.
  compress(n, triplets, true, a.col_starts_, a.rows_, a.col_values_);
  return a;
}

Sparse Sparse::from_rows(Rows rows) {
  const std::size_t n = rows.size();
  Sparse a;
  a.n_ = n;
  a.row_starts_.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    // row_starts_ is the running sum of the row lengths, so row_starts_[n] is the total entry
    // count used for the reserves below.
    a.row_starts_[i + 1] = a.row_starts_[i] + rows[i].size();
    for (const auto& [column, value] : rows[i])
      expect(column < n, "a sparse matrix row has a column outside the matrix");
  }
  a.cols_.reserve(a.row_starts_[n]);
  a.values_.reserve(a.row_starts_[n]);
  for (const auto& row : rows)
    for (const auto& [column, value] : row) {
      a.cols_.push_back(column);
      a.values_.push_back(value);
    }
  // `rows` was taken by value, so clearing it destroys the inner lists before the transpose's
  // arrays are allocated.
  rows.clear();
  // Must run after cols_ and values_ are filled, because it reads them.
  a.transpose_rows();
  return a;
}

void Sparse::transpose_rows() {
  const std::size_t n = n_, entries = cols_.size();
  std::vector<std::size_t> count(n + 1, 0);
  for (std::size_t column : cols_) ++count[column + 1];
  for (std::size_t j = 0; j < n; ++j) count[j + 1] += count[j];
  col_starts_ = count;
  rows_.resize(entries);
  col_values_.resize(entries);
  std::vector<std::size_t> next(count.begin(), count.end() - 1);
  // Walking the rows in increasing i leaves each column's entries in increasing row order, even
  // when a row's own columns are unsorted.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = row_starts_[i]; k < row_starts_[i + 1]; ++k) {
      const std::size_t p = next[cols_[k]]++;
      rows_[p] = i;
      col_values_[p] = values_[k];
    }
}

Sparse::Row Sparse::row(std::size_t i) const {
  expect(i < n_, "a sparse matrix row beyond the matrix");
  const std::size_t begin = row_starts_[i], length = row_starts_[i + 1] - begin;
  return {std::span(cols_).subspan(begin, length), std::span(values_).subspan(begin, length)};
}

std::optional<Symmetrized> Sparse::symmetrized() const {
  // The pairing depends only on the pattern; it fails when some entry has no transposed partner.
  const auto pairing = Pairing::of(n_, row_starts_, cols_);
  if (!pairing) return std::nullopt;
  auto symmetric = symmetrize(*pairing, row_starts_, cols_, values_);
  if (!symmetric) return std::nullopt;
  Sparse b;
  b.n_ = n_;
  // B keeps A's pattern, so only the values change and the column copy has to be rebuilt from
  // them.
  b.row_starts_ = row_starts_;
  b.cols_ = cols_;
  b.values_.assign(symmetric->values.begin(), symmetric->values.end());
  b.transpose_rows();
  return Symmetrized{std::move(symmetric->scale), std::move(b)};
}

}  // namespace quarnelite::fdfd::krylov
