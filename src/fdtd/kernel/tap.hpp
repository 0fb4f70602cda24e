#pragma once
// A box of one field component whose values the blocked kernel copies out
// after every step of a multi-step call, for the probes and the running
// transforms to record afterwards.
#include <cstddef>
#include <cstdint>
#include <limits>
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

// A call's capture buffer stays within this many bytes: longer calls are cut.
inline constexpr std::size_t capture_budget = std::size_t{64} << 20;

// The most steps one call may capture `cells` values a step for, at least 1.
inline std::size_t capture_steps(std::size_t cells) {
  if (cells == 0) return std::numeric_limits<std::size_t>::max();
  const std::size_t most = capture_budget / sizeof(double) / cells;
  return most > 0 ? most : 1;
}

}  // namespace quarnelite::fdtd::kernel::blocked
