#pragma once
// The stop predicate of long steps (a solver's build, a port-mode search, a
// permittivity's sampling). A step polls it between its stages and inside
// them (per chunk of rows, between a factorisation's analysis and its
// numeric factors, between solves) and gives nothing once it answers true:
// a stop is never an error, and the step's result is dropped whole. Steps
// that run on the pool poll it from several threads at once. A run's stop
// handle stays stopped once it has said so, which lets a step skip its
// remaining chunks on one answer each (for_chunks_until).
#include <functional>
#include <optional>
#include <utility>

#include "error/error.hpp"
#include "panic.hpp"

namespace quarnelite::pool {

// The predicate of the plain forms of the steps: never stops.
inline const std::function<bool()>& never_stop() {
  static const std::function<bool()> never = [] { return false; };
  return never;
}

// The value of a step run with never_stop, which can't have stopped.
template <typename T>
Result<T> unstopped(Result<std::optional<T>> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  expect(result->has_value(), "a step stopped with a predicate that never stops");
  return std::move(**result);
}

}  // namespace quarnelite::pool
