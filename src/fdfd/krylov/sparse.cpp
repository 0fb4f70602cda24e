#include "fdfd/krylov/sparse.hpp"

#include <algorithm>
#include <cmath>

#include "numeric/complex_sqrt.hpp"
#include "panic.hpp"

namespace quarnelite::fdfd::krylov {
namespace {

// Compressed rows of the triplets keyed (major, minor): a stable counting sort
// by the major index, then a stable sort of each row by the minor index, is
// the stable sort by (major, minor); equal keys add up in that order.
void compress(std::size_t n, std::span<const backend::Triplet> triplets, bool transposed,
              std::vector<std::size_t>& starts, std::vector<std::size_t>& minors, std::vector<Complex>& values) {
  const auto major = [&](const backend::Triplet& t) { return transposed ? t.column : t.row; };
  const auto minor = [&](const backend::Triplet& t) { return transposed ? t.row : t.column; };
  std::vector<std::size_t> first(n + 1, 0);
  for (const auto& t : triplets) ++first[major(t) + 1];
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<std::size_t> order(triplets.size());
  {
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
    std::stable_sort(begin, end, [&](std::size_t a, std::size_t b) { return minor(triplets[a]) < minor(triplets[b]); });
    const std::size_t row_begin = minors.size();
    for (auto k = begin; k != end; ++k) {
      const auto& t = triplets[*k];
      if (minors.size() > row_begin && minors.back() == minor(t)) {
        values.back() = t.value + values.back();
      } else {
        minors.push_back(minor(t));
        values.push_back(t.value);
      }
    }
    starts[i + 1] = minors.size();
  }
}

// The position of `column` among the stored columns of one row, found by
// binary search (the row's columns increase), or nothing.
std::optional<std::size_t> find(std::span<const std::size_t> columns, std::size_t column) {
  std::size_t lo = 0, hi = columns.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (columns[mid] < column) lo = mid + 1;
    else hi = mid;
  }
  if (lo < columns.size() && columns[lo] == column) return lo;
  return std::nullopt;
}

double modulus(Complex z) { return std::hypot(z.real(), z.imag()); }

}  // namespace

Sparse Sparse::make(std::size_t n, std::span<const backend::Triplet> triplets) {
  for (const auto& t : triplets)
    expect(t.row < n && t.column < n, "a sparse matrix entry lies outside the matrix");
  Sparse a;
  a.n_ = n;
  compress(n, triplets, false, a.row_starts_, a.cols_, a.values_);
  compress(n, triplets, true, a.col_starts_, a.rows_, a.col_values_);
  return a;
}

Sparse Sparse::from_rows(Rows rows) {
  const std::size_t n = rows.size();
  Sparse a;
  a.n_ = n;
  a.row_starts_.assign(n + 1, 0);
  std::vector<std::size_t> count(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    a.row_starts_[i + 1] = a.row_starts_[i] + rows[i].size();
    for (const auto& [column, value] : rows[i]) {
      expect(column < n, "a sparse matrix row has a column outside the matrix");
      ++count[column + 1];
    }
  }
  a.cols_.reserve(a.row_starts_[n]);
  a.values_.reserve(a.row_starts_[n]);
  for (const auto& row : rows)
    for (const auto& [column, value] : row) {
      a.cols_.push_back(column);
      a.values_.push_back(value);
    }
  for (std::size_t j = 0; j < n; ++j) count[j + 1] += count[j];
  a.col_starts_ = count;
  a.rows_.resize(a.row_starts_[n]);
  a.col_values_.resize(a.row_starts_[n]);
  std::vector<std::size_t> next(count.begin(), count.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto& [column, value] : rows[i]) {
      const std::size_t p = next[column]++;
      a.rows_[p] = i;
      a.col_values_[p] = value;
    }
  }
  rows.clear();
  return a;
}

Sparse::Row Sparse::row(std::size_t i) const {
  expect(i < n_, "a sparse matrix row beyond the matrix");
  const std::size_t begin = row_starts_[i], length = row_starts_[i + 1] - begin;
  return {std::span(cols_).subspan(begin, length), std::span(values_).subspan(begin, length)};
}

std::optional<Symmetrized> Sparse::symmetrized() const {
  const std::size_t n = n_;
  std::vector<Complex> d(n);
  std::vector<bool> scaled(n, false);
  std::vector<std::size_t> stack;
  for (std::size_t root = 0; root < n; ++root) {
    if (scaled[root]) continue;
    d[root] = 1.0;
    scaled[root] = true;
    stack.push_back(root);
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      const Row ri = row(i);
      for (std::size_t k = 0; k < ri.columns.size(); ++k) {
        const std::size_t v = ri.columns[k];
        if (v == i || scaled[v]) continue;
        const Row rv = row(v);
        const auto back = find(rv.columns, i);
        if (!back) return std::nullopt;
        const Complex a_iv = ri.values[k], a_vi = rv.values[*back];
        // A NaN modulus is not zero: such a pair goes on to the tolerance check.
        if (modulus(a_vi) == 0.0 || modulus(a_iv) == 0.0) return std::nullopt;
        d[v] = d[i] * a_iv / a_vi;
        scaled[v] = true;
        stack.push_back(v);
      }
    }
  }
  double largest = 0.0;
  for (const Complex& di : d) {
    const double m = modulus(di);
    if (m > largest) largest = m;
  }
  for (Complex& di : d) di = Complex(di.real() / largest, di.imag() / largest);
  std::vector<Complex> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = numeric::principal_sqrt(d[i]);

  Rows rows(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Row ri = row(i);
    rows[i].reserve(ri.columns.size());
    for (std::size_t k = 0; k < ri.columns.size(); ++k) {
      const std::size_t j = ri.columns[k];
      const Row rj = row(j);
      const auto back = find(rj.columns, i);
      if (!back) return std::nullopt;
      const Complex a_ij = ri.values[k], a_ji = rj.values[*back];
      const Complex t = d[i] * a_ij, t_back = d[j] * a_ji;
      const double mt = modulus(t), mt_back = modulus(t_back);
      double scale = 0.0;  // the larger modulus, NaN ignored
      if (mt > scale) scale = mt;
      if (mt_back > scale) scale = mt_back;
      if (modulus(t - t_back) > 1e-12 * scale) return std::nullopt;
      // The sum is commutative in floating point, so row j's mirror entry,
      // computed with i and j exchanged, is the same value bit for bit.
      rows[i].emplace_back(j, 0.5 * (s[i] * a_ij / s[j] + s[j] * a_ji / s[i]));
    }
  }
  return Symmetrized{std::move(s), from_rows(std::move(rows))};
}

}  // namespace quarnelite::fdfd::krylov
