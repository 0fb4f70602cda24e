/*
 * Implements the right-hand-side length check and the default multi-column solve, which splits a
 * column-major block into equal columns and passes each one to the virtual solve.
 */
#include "backend/solver.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "panic.hpp"

namespace quarnelite::backend {

Status check_rhs(std::size_t length, std::size_t n) {
  if (length != n) return error::invalid("backend", fmt::format("a right-hand side of {} for a matrix of {} unknowns", length, n));
  return {};
}

Result<pool::ComplexBuffer> Factorization::solve_many(std::span<const Complex> rhs, std::size_t count) const {
  // Zero columns return an empty buffer before the division by count below could run.
  if (count == 0) return pool::ComplexBuffer{};
  expect(rhs.size() % count == 0, "a block of right-hand sides of unequal lengths");
  const std::size_t n = rhs.size() / count;
  pool::ComplexBuffer x(rhs.size());
  for (std::size_t c = 0; c < count; ++c) {
    auto column = solve(rhs.subspan(c * n, n));
    if (!column) return std::unexpected(column.error());
    // This guards the copy, since a column of another length would land outside its slot in x.
    expect(column->size() == n, "a solve gave a vector of another length");
    std::copy(column->begin(), column->end(), x.begin() + static_cast<std::ptrdiff_t>(c * n));
  }
  return x;
}

}  // namespace quarnelite::backend
