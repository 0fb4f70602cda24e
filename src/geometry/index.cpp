/*
 * Builds the static box tree that Index::visit walks. Each box is grown slightly, then the boxes
 * are split recursively at the median of their centres, along the axis where the centres spread
 * more, until at most 4 remain. Nodes live in one flat vector with each internal node's two
 * children side by side. Leaf ids are appended to ids_ in build order, so each leaf names a
 * contiguous range of them. Node 0, reserved before building, is always the root.
 */
#include "geometry/index.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "geometry/shape.hpp"
#include "panic.hpp"

namespace quarnelite::geometry::index {

Index Index::of(std::span<const Shape> shapes) {
  std::vector<Bounds> boxes;
  boxes.reserve(shapes.size());
  for (const Shape& shape : shapes) boxes.push_back(shape.bounds());
  return make(boxes);
}

Index Index::make(std::span<const Bounds> boxes) {
  // Ids are stored as uint32, so 2^32 boxes or more could not all be numbered.
  if (boxes.size() >= (std::size_t{1} << 32)) panic("fewer than 2^32 shapes");
  std::vector<Item> items;
  items.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Bounds& b = boxes[i];
    // fmax: a NaN coordinate never wins.
    const double s = 1e-9 * std::fmax(std::fmax(std::fmax(1.0, std::fabs(b.x0)), std::fmax(std::fabs(b.y0), std::fabs(b.x1))),
                                      std::fabs(b.y1));
    // Example: box (0, 0, 10, 5) gets s = 1e-8 and grows by that on every side.
    items.push_back({static_cast<std::uint32_t>(i), {b.x0 - s, b.y0 - s}, {b.x1 + s, b.y1 + s}});
  }
  Index index;
  index.nodes_.reserve(boxes.size() / 2 + 1);
  index.ids_.reserve(boxes.size());
  index.nodes_.push_back({});
  index.build(0, items);
  return index;
}

void Index::build(std::uint32_t k, std::span<Item> items) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Starts from the empty box; fmin and fmax then skip NaN coordinates when forming the union.
  Node node{{inf, inf}, {-inf, -inf}, 0, 0};
  double cx0 = inf, cx1 = -inf, cy0 = inf, cy1 = -inf;
  for (const Item& item : items) {
    node.min = {std::fmin(node.min.x, item.min.x), std::fmin(node.min.y, item.min.y)};
    node.max = {std::fmax(node.max.x, item.max.x), std::fmax(node.max.y, item.max.y)};
    const double cx = (item.min.x + item.max.x) * 0.5, cy = (item.min.y + item.max.y) * 0.5;
    cx0 = std::fmin(cx0, cx), cx1 = std::fmax(cx1, cx);
    cy0 = std::fmin(cy0, cy), cy1 = std::fmax(cy1, cy);
  }
  if (items.size() > 4) {
    // When the two spreads are equal, the split is along x.
    const bool along_y = cy1 - cy0 > cx1 - cx0;
    const auto centre = [along_y](const Item& item) {
      return along_y ? (item.min.y + item.max.y) * 0.5 : (item.min.x + item.max.x) * 0.5;
    };
    const std::size_t m = items.size() / 2;
    // Centre in the IEEE total order, then id: a strict total order.
    std::nth_element(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(m), items.end(),
                     [&](const Item& a, const Item& b) {
                       // strong_order also ranks NaN centres, so the comparator stays a strict
                       // weak order; breaking ties by id makes the split reproducible.
                       const auto order = std::strong_order(centre(a), centre(b));
                       return order != 0 ? order < 0 : a.id < b.id;
                     });
    // Both children are pushed before recursing, so they get adjacent numbers c and c + 1 and the
    // parent needs only first. node is a local copy, written to nodes_[k] after the pushes that
    // may reallocate.
    const auto c = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({});
    nodes_.push_back({});
    node.first = c;
    nodes_[k] = node;
    build(c, items.first(m));
    build(c + 1, items.subspan(m));
    return;
  }
  // Leaf ids are appended in the order the items sit after the median selections above.
  node.first = static_cast<std::uint32_t>(ids_.size());
  node.count = static_cast<std::uint32_t>(items.size());
  for (const Item& item : items) ids_.push_back(item.id);
  nodes_[k] = node;
}

}  // namespace quarnelite::geometry::index
