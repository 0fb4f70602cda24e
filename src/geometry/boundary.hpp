#pragma once
// Exact boundary pieces (straight segments and elliptic arcs), their nearest
// points, the area-preserving flattening of arcs and loops, and a fixed-rule
// quadrature on [0, 1].
#include <functional>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "geometry/point.hpp"

namespace quarnelite::geometry::boundary {

// The answer of Piece::nearest: the nearest point of the piece, its distance
// (>= 0) and the unit normal there, pointing right of the direction of
// travel (out of the region for counter-clockwise outer loops).
struct Nearest {
  Point point;
  double distance = 0.0;
  Point normal;
};

struct Piece {
  struct Segment {
    Point from;
    Point to;
    bool operator==(const Segment&) const = default;
  };
  // P(t) = centre + rx cos t (ux, uy) + ry sin t (-uy, ux); runs from
  // P(start) to P(end), counter-clockwise when end > start.
  struct Arc {
    Point centre;
    Point radii;  // (rx, ry)
    Point axis;   // (ux, uy), unit direction of the rx semi-axis
    double start = 0.0;
    double end = 0.0;
    bool operator==(const Arc&) const = default;

    Point at(double t) const noexcept;
    double sign() const noexcept { return end > start ? 1.0 : -1.0; }
    double sweep() const noexcept;
  };

  std::variant<Segment, Arc> kind;

  static Piece segment(Point from, Point to) { return Piece{Segment{from, to}}; }
  static Piece arc(Point centre, Point radii, Point axis, double start, double end) {
    return Piece{Arc{centre, radii, axis, start, end}};
  }

  Point first() const noexcept;  // `from`, or P(start)
  Point last() const noexcept;   // `to`, or P(end)
  Nearest nearest(double x, double y) const noexcept;

  bool operator==(const Piece&) const = default;
};

// A closed loop: each piece ends where the next begins, the last where the
// first begins. Outer loops run counter-clockwise, holes clockwise.
using Loop = std::vector<Piece>;

// The point of the ellipse x^2/a^2 + y^2/b^2 = 1 nearest to (x, y), by
// bisection on the Lagrange parameter (at most 1100 halvings).
Point ellipse_nearest(double a, double b, double x, double y) noexcept;

// Points with the error bound (um) of the polygon that replaces them.
struct Flat {
  std::vector<Point> points;
  double error = 0.0;
};

// The greatest number of segments an arc is cut into.
inline constexpr std::size_t max_segments = 1'048'576;

// Points along an arc within `tolerance` (um) of it, chosen so that the
// enclosed area is unchanged. Closed (the arc alone is a loop): n points at
// the radius factor sqrt(h / sin h). Open: P(start) exactly and n - 1 inner
// points pushed out to balance the sector's area; P(end) is not emitted. n
// is the least count whose relative error meets tolerance / max(rx, ry),
// between 3 (closed) or one segment per half turn (open, at least 2) and
// 2^20. An open arc sweeping 2^20 half turns or more (or an infinite sweep)
// cannot keep one segment per half turn: "invalid arc: ...".
Result<Flat> flatten(const Piece::Arc& arc, bool closed, double tolerance);

// A loop as a closed point list (no repeated closing point): a lone full arc
// is flattened closed; otherwise segments give their `from` and arcs their
// open flattening. The error is the greatest arc error (0 for segments).
Result<Flat> polygon(const Loop& loop, double tolerance);

// Composite 20-point Gauss-Legendre rule on [0, 1] with 64 equal panels,
// added in panel order.
double integrate(const std::function<double(double)>& f);

// The part of the region bounded by `loop` where the coordinate `axis`
// (0 for x, 1 for y) is >= value (keep_greater) or <= value, as a new closed
// loop. Pieces are cut at their crossings with the line; the kept fragments
// are joined in loop order by segments along the line, which may overlap but
// cancel in the area integral. A loop wholly kept comes back unchanged.
Loop clip(const Loop& loop, int axis, bool keep_greater, double value);

// area_integral of the loop clipped to x >= x0, x <= x1, y >= y0, y <= y1 in
// this order (clip), with the intermediate loops kept in reused buffers.
double clipped_area(const Loop& loop, const Bounds& cell);

// The integral of x dy along the loop (its enclosed area, signed by
// orientation), exact for arcs.
double area_integral(const Loop& loop) noexcept;

}  // namespace quarnelite::geometry::boundary
