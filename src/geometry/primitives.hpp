#pragma once
// Parametric primitive shapes answering the region::Region interface: the
// ellipse, the annular sector, the regular polygon and the rounded
// rectangle (the superellipse is in superellipse.hpp). Lengths in um, angles
// in radians. `axis` = (cos phi, sin phi) turns a primitive: the plane point
// (x, y) has local coordinates lx = ux (x - cx) + uy (y - cy) and
// ly = ux (y - cy) - uy (x - cx). Nothing checks the parameters; outside the
// documented ranges the formulas give what they give. Immutable values.
#include "geometry/boundary.hpp"
#include "geometry/polygon.hpp"
#include "geometry/region.hpp"

namespace quarnelite::geometry::primitives {

// The ellipse (lx/a)^2 + (ly/b)^2 <= 1; a, b > 0.
struct Ellipse final : region::Region {
  Point centre;
  Point axis{1.0, 0.0};
  double a = 0.0;  // semi-axis along `axis`
  double b = 0.0;  // semi-axis across it

  Ellipse() = default;
  Ellipse(Point centre, Point axis, double a, double b) : centre(centre), axis(axis), a(a), b(b) {}
  bool operator==(const Ellipse& o) const { return centre == o.centre && axis == o.axis && a == o.a && b == o.b; }

  // One counter-clockwise arc from 0 to 2 pi.
  std::vector<boundary::Loop> loops() const;
  region::Location locate(double x, double y) const override;
  bool contains(double x, double y) const override;
  region::Distance distance(double x, double y) const override;
  Bounds bounds() const override;
  region::Outline polygons(double tolerance, double cell) const override;
  double area() const override;  // pi a b
  // Arithmetic-geometric mean series, at most 64 steps.
  std::optional<double> perimeter() const override;
  double fill(const Bounds& cell) const override;
};

// The annular sector inner <= |p - centre| <= outer between the rays at
// `start` and start + sweep; 0 <= inner < outer, 0 < sweep <= 2 pi.
struct Sector final : region::Region {
  Point centre;
  double inner = 0.0;
  double outer = 0.0;
  double start = 0.0;
  double sweep = 0.0;

  Sector() = default;
  Sector(Point centre, double inner, double outer, double start, double sweep)
      : centre(centre), inner(inner), outer(outer), start(start), sweep(sweep) {}
  bool operator==(const Sector& o) const {
    return centre == o.centre && inner == o.inner && outer == o.outer && start == o.start && sweep == o.sweep;
  }

  // Counter-clockwise: the start ray outwards, the outer arc, the end ray
  // inwards and (when inner > 0) the inner arc back.
  std::vector<boundary::Loop> loops() const;
  // Exact on rays at whole quarter turns; the rays and circles belong to it.
  region::Location locate(double x, double y) const override;
  bool contains(double x, double y) const override;
  region::Distance distance(double x, double y) const override;
  Bounds bounds() const override;
  region::Outline polygons(double tolerance, double cell) const override;
  double area() const override;
  std::optional<double> perimeter() const override;
  double fill(const Bounds& cell) const override;
};

// A regular n-gon of circumradius R, its vertices made once.
struct RegularPolygon final : region::Region {
  Polygon polygon;
  double circumradius = 0.0;
  unsigned sides = 0;

  // The most sides `make` takes, the most points one arc flattens into.
  static constexpr unsigned most_sides = 1'048'576;

  // Vertex k at centre + R (cos(rotation + 2 pi k / n), sin(...)). Refuses
  // fewer than 3 sides ("invalid polygon: needs at least 3 vertices, got
  // {n}"), more than most_sides ("invalid polygon: needs at most 1048576
  // vertices, got {n}") and radii whose vertices make no polygon
  // (Polygon::make).
  static Result<RegularPolygon> make(Point centre, double circumradius, unsigned sides, double rotation = 0.0);
  bool operator==(const RegularPolygon& o) const {
    return polygon == o.polygon && circumradius == o.circumradius && sides == o.sides;
  }

  region::Location locate(double x, double y) const override;
  bool contains(double x, double y) const override;  // its boundary belongs to it
  region::Distance distance(double x, double y) const override;
  Bounds bounds() const override;
  region::Outline polygons(double tolerance, double cell) const override;
  double area() const override;                      // n R^2 sin(2 pi / n) / 2
  std::optional<double> perimeter() const override;  // 2 n R sin(pi / n)
  double fill(const Bounds& cell) const override;

 private:
  RegularPolygon(Polygon polygon, double circumradius, unsigned sides)
      : polygon(std::move(polygon)), circumradius(circumradius), sides(sides) {}
};

// A w x h rectangle with corners rounded to radius rho, 0 <= rho <= min(w, h)/2.
struct RoundedRect final : region::Region {
  Point centre;
  Point axis{1.0, 0.0};
  double width = 0.0;
  double height = 0.0;
  double radius = 0.0;

  RoundedRect() = default;
  RoundedRect(Point centre, Point axis, double width, double height, double radius)
      : centre(centre), axis(axis), width(width), height(height), radius(radius) {}
  bool operator==(const RoundedRect& o) const {
    return centre == o.centre && axis == o.axis && width == o.width && height == o.height && radius == o.radius;
  }

  // Up to eight pieces counter-clockwise from the bottom side; sides of zero
  // straight length are left out, and so are the arcs when rho <= 0.
  std::vector<boundary::Loop> loops() const;
  region::Location locate(double x, double y) const override;
  bool contains(double x, double y) const override;
  region::Distance distance(double x, double y) const override;
  Bounds bounds() const override;
  region::Outline polygons(double tolerance, double cell) const override;
  double area() const override;  // w h - (4 - pi) rho^2
  std::optional<double> perimeter() const override;
  double fill(const Bounds& cell) const override;
};

}  // namespace quarnelite::geometry::primitives
