/*
 * Runs one wavelength's operator over a shared stencil. The iterator recovers each entry's row by
 * stepping through the stencil's row starts. `apply` forms the matrix-vector product row by row in
 * parallel.
 */
#include "fdfd/operator.hpp"

#include <algorithm>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdfd {
namespace {

// Rows per chunk of a product.
constexpr std::size_t kRowsPerChunk = 8192;

}  // namespace

Operator::Iterator& Operator::Iterator::operator++() {
  ++entry_;
  const auto starts = op_->stencil_->starts();
  while (row_ < op_->stencil_->n() && starts[row_ + 1] <= entry_) ++row_;
  return *this;
}

Operator::Operator(std::shared_ptr<const Stencil> stencil, pool::ComplexBuffer values)
    : stencil_(std::move(stencil)), values_(std::move(values)) {
  expect(stencil_ && values_.size() == stencil_->columns().size(), "an operator's values don't match its stencil");
}

backend::Triplet Operator::back() const {
  expect(!values_.empty(), "the last entry of an empty operator");
  const std::size_t last = values_.size() - 1;
  // Reports row n - 1 for the last stored entry rather than searching the row starts.
  return {stencil_->n() - 1, stencil_->columns()[last], values_[last]};
}

std::vector<Complex> Operator::apply(std::span<const Complex> x) const {
  const std::size_t n = stencil_->n();
  expect(x.size() == n, "the operator applied to a vector of another length");
  std::vector<Complex> y(n);
  const auto starts = stencil_->starts();
  const auto columns = stencil_->columns();
  pool::for_chunks(n, kRowsPerChunk, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r) {
      // A default Complex is zero, so every row, empty ones included, sums from 0.
      Complex sum;
      for (std::size_t k = starts[r]; k < starts[r + 1]; ++k) sum += values_[k] * x[columns[k]];
      y[r] = sum;
    }
  });
  return y;
}

}  // namespace quarnelite::fdfd
