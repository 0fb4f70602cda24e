/*
 * Implements the square complex matrix kept as one row-major vector of n*n values: zeros and
 * from_rows build it, the call operator indexes it with a bounds check, and reciprocity_error and
 * debug read it whole. from_rows checks shape, then finiteness, before copying any value in.
 */
#include "circuit/smatrix.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "panic.hpp"

namespace quarnelite::circuit {

SMatrix SMatrix::zeros(std::size_t n) {
  // n * n must fit in size_t: with a 64-bit size_t, n = 2^32 exceeds (2^64 - 1) / 2^32 = 2^32 - 1
  // and panics.
  if (n != 0 && n > std::numeric_limits<std::size_t>::max() / n) panic("S-matrix size overflows");
  SMatrix s;
  s.n_ = n;
  s.values_.assign(n * n, Value{});
  return s;
}

Status SMatrix::all_finite(std::span<const Value> values) {
  for (const Value& v : values)
    if (!numeric::finite(v))
      return error::invalid("S-matrix", "every value must be finite, got " + format::complex(v));
  return {};
}

Result<SMatrix> SMatrix::from_rows(std::vector<std::vector<Value>> rows) {
  const std::size_t r = rows.size();
  // Every length is checked before any value, so a short row wins over a NaN.
  for (const auto& row : rows)
    if (row.size() != r)
      return error::invalid("S-matrix", fmt::format("must be square: {} rows, but a row of {} values", r, row.size()));
  for (const auto& row : rows)
    if (auto ok = all_finite(row); !ok) return std::unexpected(std::move(ok.error()));
  SMatrix s;
  s.n_ = r;
  s.values_.reserve(r * r);
  // Rows are appended in order, so row i starts at offset i * r.
  for (auto& row : rows) s.values_.insert(s.values_.end(), row.begin(), row.end());
  return s;
}

const SMatrix::Value& SMatrix::operator()(std::size_t i, std::size_t j) const {
  if (i >= n_ || j >= n_) panic("port out of range");
  return values_[i * n_ + j];
}

SMatrix::Value& SMatrix::operator()(std::size_t i, std::size_t j) {
  if (i >= n_ || j >= n_) panic("port out of range");
  return values_[i * n_ + j];
}

double SMatrix::reciprocity_error() const noexcept {
  double worst = 0.0;
  for (std::size_t i = 0; i < n_; ++i)
    for (std::size_t j = 0; j < i; ++j) {
      const Value d = values_[i * n_ + j] - values_[j * n_ + i];
      const double m = std::hypot(d.real(), d.imag());
      if (m > worst) worst = m;  // a NaN compares false and is skipped
    }
  return worst;
}

std::string SMatrix::debug() const {
  std::string out = fmt::format("SMatrix {{ n: {}, values: [", n_);
  for (std::size_t k = 0; k < values_.size(); ++k) {
    if (k) out += ", ";
    out += format::complex(values_[k]);
  }
  out += "] }";
  return out;
}

}  // namespace quarnelite::circuit
