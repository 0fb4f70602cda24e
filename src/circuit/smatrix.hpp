#pragma once
// One square complex scattering matrix. Element (i, j) is the wave leaving
// port i for a unit wave entering port j (row = output, column = input).
#include <complex>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "error/error.hpp"

namespace quarnelite::circuit {

class SMatrix {
 public:
  using Value = std::complex<double>;

  SMatrix() = default;  // 0 x 0

  // The n x n matrix of zeros.
  static SMatrix zeros(std::size_t n);
  // Takes the rows over. Every row must be as long as there are rows ("must
  // be square: {} rows, but a row of {} values", checked over all rows
  // first), then every value finite ("every value must be finite, got {}");
  // both are invalid-value errors with what "S-matrix". No rows: 0 x 0.
  static Result<SMatrix> from_rows(std::vector<std::vector<Value>> rows);
  // The check of `from_rows` on values: the first one not finite is refused.
  static Status all_finite(std::span<const Value> values);
  // Element (i, j) = f(i, j), evaluated row by row.
  template <typename F>
  static SMatrix from_fn(std::size_t n, F&& f) {
    SMatrix s = zeros(n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) s.values_[i * n + j] = f(i, j);
    return s;
  }

  std::size_t n() const noexcept { return n_; }
  // Row-major, n * n values.
  std::span<const Value> values() const noexcept { return values_; }
  std::span<Value> values() noexcept { return values_; }

  // Element (i, j); an index not below n panics with "port out of range".
  const Value& operator()(std::size_t i, std::size_t j) const;
  Value& operator()(std::size_t i, std::size_t j);

  // max over j < i of |S(i, j) - S(j, i)| (hypot of the difference's parts);
  // NaN defects are skipped. 0 for n <= 1.
  double reciprocity_error() const noexcept;

  // "SMatrix { n: 2, values: [1+0i, ...] }".
  std::string debug() const;

  bool operator==(const SMatrix&) const = default;

 private:
  std::size_t n_ = 0;
  std::vector<Value> values_;
};

}  // namespace quarnelite::circuit
