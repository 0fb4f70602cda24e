#pragma once
// The unknowns of the full-vector mode problem: one per (component, node)
// pair that the walls leave, numbered Hx first, then Hy, each with ix in the
// outer and iy in the inner loop (node = ix*ny + iy). An electric wall
// removes the normal component of H on it, a magnetic wall the tangential
// one; a corner node goes when either of its edges removes the component.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "mode/vector/cross_section.hpp"

namespace quarnelite::mode::vector {

enum class Component : std::uint8_t { Hx = 0, Hy = 1 };

using Unknown = std::pair<Component, std::size_t>;  // (component, node)

// Whether component c at node (ix, iy) is an unknown (not removed by a wall).
bool kept(const CrossSection& cs, Component c, std::size_t ix, std::size_t iy);

// The unknown list in its fixed order.
std::vector<Unknown> unknowns(const CrossSection& cs);

class Numbering {
 public:
  explicit Numbering(const CrossSection& cs);

  // The position of (c, node) in the list, or none when a wall removed it.
  std::optional<std::size_t> index(Component c, std::size_t node) const {
    const std::size_t i = table_[static_cast<std::size_t>(c)][node];
    return i == kNone ? std::nullopt : std::optional<std::size_t>(i);
  }
  const std::vector<Unknown>& list() const { return list_; }
  std::size_t nx() const { return nx_; }
  std::size_t ny() const { return ny_; }
  const std::array<Edge, 4>& edges() const { return edges_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<Unknown> list_;
  std::array<std::vector<std::size_t>, 2> table_;  // nx*ny entries per component
  std::size_t nx_, ny_;
  std::array<Edge, 4> edges_;
};

}  // namespace quarnelite::mode::vector
