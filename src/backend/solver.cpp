#include "backend/solver.hpp"

#include <fmt/format.h>

namespace quarnelite::backend {

Status check_rhs(std::size_t length, std::size_t n) {
  if (length != n) return error::invalid("backend", fmt::format("a right-hand side of {} for a matrix of {} unknowns", length, n));
  return {};
}

}  // namespace quarnelite::backend
