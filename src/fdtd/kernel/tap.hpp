#pragma once
// A box of one field component whose values the blocked kernel copies out
// after every step of a multi-step call, for the probes and the running
// transforms to record afterwards.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fdtd/kernel/field.hpp"

namespace quarnelite::fdtd::kernel::blocked {

struct Tap {
  std::uint8_t component;                  // 0, 1, 2
  std::pair<std::size_t, std::size_t> x, y, z;  // half-open cell ranges
  Field field;
  bool operator==(const Tap&) const = default;

  // Cells of the box (0 when a range is empty): the values one step captures.
  std::size_t cells() const {
    const auto n = [](const std::pair<std::size_t, std::size_t>& r) { return r.second > r.first ? r.second - r.first : 0; };
    return n(x) * n(y) * n(z);
  }
};

}  // namespace quarnelite::fdtd::kernel::blocked
