/*
 * Answers containment, bounds, exact boundary loops and outlines for a Shape by visiting its
 * variant. Rectangle, Circle, Polygon and Ring are handled inline. The other alternatives go to
 * their own members through a generic lambda. loops builds boundary pieces only for the inline
 * kinds. polygons snaps a Polygon's vertices directly, asks Region-derived alternatives for their
 * own outline, and otherwise flattens loops() through region::flattened.
 */
#include "geometry/shape.hpp"

#include "numeric/constants.hpp"

namespace quarnelite::geometry {

// Shape lists grow by moving their shapes, not copying vertex lists.
static_assert(std::is_nothrow_move_constructible_v<Shape>);

namespace {

using numeric::two_pi;

// Collects the lambdas into one overload set: an exactly typed lambda beats the generic one, which
// catches every remaining alternative.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// With size (4, 2) and centre (0, 0), the box is (-2, -1, 2, 1).
Bounds box(const Shape::Rectangle& r) noexcept {
  return {r.centre.x - 0.5 * r.size.x, r.centre.y - 0.5 * r.size.y, r.centre.x + 0.5 * r.size.x,
          r.centre.y + 0.5 * r.size.y};
}

Bounds around(Point c, double r) noexcept { return {c.x - r, c.y - r, c.x + r, c.y + r}; }

boundary::Loop circle_loop(Point centre, double r, double start, double end) {
  return {boundary::Piece::arc(centre, {r, r}, {1.0, 0.0}, start, end)};
}

}  // namespace

bool Shape::contains(double x, double y) const noexcept {
  return std::visit(Overload{
                        [&](const Rectangle& r) -> bool {
                          const Bounds b = box(r);
                          // Non-short-circuit: no branches to mispredict on a sample grid.
                          return (b.x0 <= x) & (x <= b.x1) & (b.y0 <= y) & (y <= b.y1);
                        },
                        [&](const Circle& c) {
                          const double dx = x - c.centre.x, dy = y - c.centre.y;
                          // Comparing squared lengths avoids a root. The boundary counts as
                          // inside, and a NaN coordinate fails the comparison.
                          return dx * dx + dy * dy <= c.radius * c.radius;
                        },
                        [&](const Polygon& p) { return p.contains(x, y); },
                        [&](const Ring& r) -> bool {
                          const double dx = x - r.centre.x, dy = y - r.centre.y;
                          const double d2 = dx * dx + dy * dy;
                          // Both radii are inclusive. When inner exceeds outer, no point passes.
                          return (d2 >= r.inner * r.inner) & (d2 <= r.outer * r.outer);
                        },
                        // Called on the concrete (final) type: no virtual dispatch.
                        [&](const auto& r) -> bool { return r.contains(x, y); },
                    },
                    kind_);
}

Bounds Shape::bounds() const noexcept {
  return std::visit(Overload{
                        [](const Rectangle& r) { return box(r); },
                        [](const Circle& c) { return around(c.centre, c.radius); },
                        [](const Polygon& p) { return p.bounds(); },
                        [](const Ring& r) { return around(r.centre, r.outer); },
                        [](const auto& r) { return r.bounds(); },
                    },
                    kind_);
}

std::vector<boundary::Loop> Shape::loops() const {
  using boundary::Piece;
  return std::visit(Overload{
                        [](const Rectangle& r) -> std::vector<boundary::Loop> {
                          const Bounds b = box(r);
                          // In y-up axes the order bottom-left, bottom-right, top-right, top-left
                          // runs counter-clockwise, and the fourth segment closes the loop.
                          const Point p0{b.x0, b.y0}, p1{b.x1, b.y0}, p2{b.x1, b.y1}, p3{b.x0, b.y1};
                          return {{Piece::segment(p0, p1), Piece::segment(p1, p2), Piece::segment(p2, p3),
                                   Piece::segment(p3, p0)}};
                        },
                        [](const Circle& c) -> std::vector<boundary::Loop> {
                          // One arc sweeping from 0 to 2 pi forms the whole circle.
                          return {circle_loop(c.centre, c.radius, 0.0, two_pi)};
                        },
                        [](const Polygon& p) -> std::vector<boundary::Loop> { return {region::edges(p)}; },
                        [](const Ring& r) -> std::vector<boundary::Loop> {
                          // The inner arc sweeps from 2 pi back to 0, so the hole runs against the
                          // outer loop.
                          return {circle_loop(r.centre, r.outer, 0.0, two_pi),
                                  circle_loop(r.centre, r.inner, two_pi, 0.0)};
                        },
                        [](const auto&) { return std::vector<boundary::Loop>{}; },
                    },
                    kind_);
}

region::Outline Shape::polygons(double tolerance, double cell) const {
  // A polygon is already straight, so it skips flattening and only snapping can move its points.
  if (const auto* p = std::get_if<Polygon>(&kind_)) return region::polygon_outline(*p, tolerance, cell);
  return std::visit(
      [&](const auto& k) -> region::Outline {
        // if constexpr compiles k.polygons only for Region-derived alternatives. The inline kinds
        // have no such member.
        if constexpr (std::is_base_of_v<region::Region, std::decay_t<decltype(k)>>) {
          return k.polygons(tolerance, cell);
        } else {
          // This path serves the inline kinds whose loops carry arcs or edges. A Polygon never
          // reaches it at run time because of the early return above.
          return region::flattened(loops(), tolerance, cell);
        }
      },
      kind_);
}

}  // namespace quarnelite::geometry
