#pragma once
// The planar shape value: a tagged union whose kind number is the order of
// its alternatives. Contains, bounds, exact boundary loops and flattened
// outline. All operations are read-only and safe from many threads.
#include <variant>
#include <vector>

#include "geometry/boundary.hpp"
#include "geometry/point.hpp"
#include "geometry/polygon.hpp"
#include "geometry/primitives.hpp"
#include "geometry/superellipse.hpp"
#include "geometry/region.hpp"

namespace quarnelite::geometry {

class Shape {
 public:
  struct Rectangle {
    Point size;  // width and height
    Point centre;
    bool operator==(const Rectangle&) const = default;
  };
  struct Circle {
    double radius = 0.0;
    Point centre;
    bool operator==(const Circle&) const = default;
  };
  using Polygon = geometry::Polygon;
  struct Ring {
    double inner = 0.0;
    double outer = 0.0;
    Point centre;
    bool operator==(const Ring&) const = default;
  };
  using Ellipse = primitives::Ellipse;
  using Sector = primitives::Sector;
  using RegularPolygon = primitives::RegularPolygon;
  using Superellipse = primitives::Superellipse;
  using RoundedRect = primitives::RoundedRect;
  using Variant =
      std::variant<Rectangle, Circle, Polygon, Ring, Ellipse, Sector, RegularPolygon, Superellipse, RoundedRect>;

  template <typename K>
    requires std::is_constructible_v<Variant, K&&>
  Shape(K&& kind) : kind_(std::forward<K>(kind)) {}  // NOLINT: implicit by design

  const Variant& kind() const noexcept { return kind_; }
  std::size_t index() const noexcept { return kind_.index(); }

  // Whether the point lies in the shape. Rectangles, circles and rings hold
  // their boundary (squared distances, no root); a polygon decides by the
  // even-odd rule alone; the primitives by their own `contains` (boundary
  // included). NaN is outside. Never allocates.
  bool contains(double x, double y) const noexcept;

  // The least axis-aligned box that holds the shape.
  Bounds bounds() const noexcept;

  // The exact boundary: outer loops counter-clockwise, holes clockwise. Empty
  // for the primitives, whose boundaries come from their own `loops`.
  std::vector<boundary::Loop> loops() const;

  // The outline flattened within `tolerance` and snapped to multiples of
  // `cell` when cell > 0 (region::polygons_of); a polygon is snapped only;
  // the primitives give their own `polygons`.
  region::Outline polygons(double tolerance, double cell) const;

  bool operator==(const Shape&) const = default;

 private:
  Variant kind_;
};

}  // namespace quarnelite::geometry
