#pragma once
// One source amount that the blocked kernel subtracts in one step.
#include <cstddef>
#include <cstdint>

#include "fdtd/kernel/field.hpp"

namespace quarnelite::fdtd::kernel::blocked {

// H[component][cell] -= amount in the H pass; E[component][cell] -=
// (dt/eps)[component][cell] * amount in the E pass: the ordinary step's values.
struct Injection {
  std::uint8_t component;
  std::size_t cell;
  std::size_t row;  // cell / nx
  Field field;
  double amount;
  bool operator==(const Injection&) const = default;
};

}  // namespace quarnelite::fdtd::kernel::blocked
