#pragma once
// A static bounding-box tree over the shapes of one layer, for point
// queries: recursive median splits on the wider spread of the box centres,
// leaves of at most 4 shapes, walked depth first with a fixed stack.
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/point.hpp"

namespace quarnelite::geometry {
class Shape;
}

namespace quarnelite::geometry::index {

// count > 0: a leaf holding ids[first .. first + count). count == 0: an
// internal node with children `first` (left) and `first + 1` (right), or the
// root of an index over nothing. The box is the union of the grown boxes of
// the shapes below.
struct Node {
  Point min;
  Point max;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool operator==(const Node&) const = default;
};

class Index {
 public:
  // The boxes of the shapes, in list order, then `make`.
  static Index of(std::span<const Shape> shapes);
  // Box i belongs to shape number i. Each box grows by
  // 1e-9 max(1, |x0|, |y0|, |x1|, |y1|) so that points on its edges and a
  // little beyond reach its leaf. O(n log n): linear-time median selection
  // per level. Panics ("fewer than 2^32 shapes") for 2^32 boxes or more.
  static Index make(std::span<const Bounds> boxes);

  // Offers to `visitor` (callable: uint32 shape number -> bool) the shapes of
  // every leaf whose box meets the query box [lo, hi] (touching counts; a NaN
  // in the query visits every leaf), left subtrees first, ids in stored
  // order; answers true at the first yes. No allocation: a stack of 64 node
  // numbers on the caller's frame (the tree is at most 31 levels deep).
  // Safe from any number of threads.
  template <typename Visitor>
  bool visit(Point lo, Point hi, Visitor&& visitor) const {
    if (ids_.empty()) return false;
    std::uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node& node = nodes_[stack[--top]];
      if (node.min.x > hi.x || node.min.y > hi.y || node.max.x < lo.x || node.max.y < lo.y) continue;
      if (node.count > 0) {
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i)
          if (visitor(ids_[i])) return true;
      } else {
        stack[top++] = node.first + 1;
        stack[top++] = node.first;
      }
    }
    return false;
  }

  std::span<const Node> nodes() const noexcept { return nodes_; }
  std::span<const std::uint32_t> ids() const noexcept { return ids_; }

 private:
  struct Item {
    std::uint32_t id;
    Point min;
    Point max;
  };
  void build(std::uint32_t k, std::span<Item> items);

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> ids_;
};

}  // namespace quarnelite::geometry::index
