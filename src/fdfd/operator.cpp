#include "fdfd/operator.hpp"

#include <algorithm>

#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdfd {
namespace {

// Rows per task of a product.
constexpr std::size_t kRowsPerTask = 8192;

}  // namespace

Operator::Iterator& Operator::Iterator::operator++() {
  ++entry_;
  const auto starts = op_->stencil_->starts();
  while (row_ < op_->stencil_->n() && starts[row_ + 1] <= entry_) ++row_;
  return *this;
}

Operator::Operator(std::shared_ptr<const Stencil> stencil, std::vector<Complex> values)
    : stencil_(std::move(stencil)), values_(std::move(values)) {
  expect(stencil_ && values_.size() == stencil_->columns().size(), "an operator's values don't match its stencil");
}

backend::Triplet Operator::back() const {
  expect(!values_.empty(), "the last entry of an empty operator");
  const std::size_t last = values_.size() - 1;
  return {stencil_->n() - 1, stencil_->columns()[last], values_[last]};
}

std::vector<Complex> Operator::apply(std::span<const Complex> x) const {
  const std::size_t n = stencil_->n();
  expect(x.size() == n, "the operator applied to a vector of another length");
  std::vector<Complex> y(n);
  const auto starts = stencil_->starts();
  const auto columns = stencil_->columns();
  const std::size_t tasks = (n + kRowsPerTask - 1) / kRowsPerTask;
  pool::for_each(tasks, [&](std::size_t task) {
    for (std::size_t r = task * kRowsPerTask; r < std::min(n, (task + 1) * kRowsPerTask); ++r) {
      Complex sum;
      for (std::size_t k = starts[r]; k < starts[r + 1]; ++k) sum += values_[k] * x[columns[k]];
      y[r] = sum;
    }
  });
  return y;
}

}  // namespace quarnelite::fdfd
