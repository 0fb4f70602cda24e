/*
 * Implements the geometry of the four primitives. Ellipse, Sector and RoundedRect describe their
 * edge as boundary loops of segments and arcs, and their polygon outline and cell fill come from
 * those loops through region helpers. The sector and rounded rectangle also measure distance along
 * the loops, while the ellipse projects onto itself directly. Each locate is a closed-form test.
 * RegularPolygon builds a Polygon once in make and passes every query to it. Areas and perimeters
 * are closed formulas, except the ellipse perimeter, which uses an arithmetic-geometric mean
 * series.
 */
#include "geometry/primitives.hpp"

#include <algorithm>
#include <cmath>

#include "geometry/frame.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::geometry::primitives {
namespace {

using boundary::Piece;
using region::Location;

using numeric::pi;
using numeric::half_pi;
using numeric::two_pi;

using frame::local;
using frame::to_plane;
using region::by_total_order;

// cos and sin of an angle, exact at whole quarter turns.
Point ray(double angle) noexcept {
  // k must be an integer below 1e15 in size so the cast to long long is exact; the double modulo
  // folds negative k, so angle -half_pi gives k = -1, index 3 and exactly (0, -1) rather than
  // rounded cosines.
  const double k = angle / half_pi;
  if (k == std::nearbyint(k) && std::fabs(k) < 1e15) {
    switch (((static_cast<long long>(k) % 4) + 4) % 4) {
      case 0: return {1.0, 0.0};
      case 1: return {0.0, 1.0};
      case 2: return {-1.0, 0.0};
      default: return {0.0, -1.0};
    }
  }
  return {std::cos(angle), std::sin(angle)};
}

// The sector's circle point, by the arc point formula so that segment ends
// and arc ends agree exactly.
Point circle_point(Point centre, double radius, double angle) noexcept {
  return Piece::Arc{centre, {radius, radius}, {1.0, 0.0}, 0.0, 0.0}.at(angle);
}

}  // namespace

// --- Ellipse ---------------------------------------------------------------

std::vector<boundary::Loop> Ellipse::loops() const { return {{Piece::arc(centre, {a, b}, axis, 0.0, two_pi)}}; }

Location Ellipse::locate(double x, double y) const {
  const Point l = local(centre, axis, x, y);
  // Compares the squared normalized radius with 1; the local point (a, 0) gives exactly 1.
  return by_total_order((l.x / a) * (l.x / a) + (l.y / b) * (l.y / b), 1.0);
}

bool Ellipse::contains(double x, double y) const { return locate(x, y) != Location::Outside; }

region::Distance Ellipse::distance(double x, double y) const {
  const Point l = local(centre, axis, x, y);
  const Point p = boundary::ellipse_nearest(a, b, l.x, l.y);
  const Point Q = to_plane(centre, axis, p);
  // On the boundary: the local gradient turned to the plane, or the axis.
  const double gx = p.x / (a * a), gy = p.y / (b * b);
  const double g = std::hypot(gx, gy);
  const Point normal = g == 0.0 ? axis : frame::turn(axis, {gx / g, gy / g});
  return region::signed_distance({Q, std::hypot(x - Q.x, y - Q.y), normal}, x, y, !contains(x, y));
}

Bounds Ellipse::bounds() const {
  // Half extents of the turned ellipse: x varies as a ux cos t - b uy sin t, whose maximum is
  // hypot(a ux, b uy); axis (1, 0) gives a and b.
  const double hx = std::hypot(a * axis.x, b * axis.y), hy = std::hypot(a * axis.y, b * axis.x);
  return {centre.x - hx, centre.y - hy, centre.x + hx, centre.y + hy};
}

region::Outline Ellipse::polygons(double tolerance, double cell) const {
  return region::flattened(loops(), tolerance, cell);
}

double Ellipse::area() const { return pi * a * b; }

std::optional<double> Ellipse::perimeter() const {
  const double a0 = std::max(a, b), b0 = std::min(a, b);
  double an = a0, bn = b0;
  // Series terms are 2^(n-1) c_n^2, starting from c_0^2 / 2 = (a^2 - b^2) / 2, and w doubles each
  // step. A circle stops at once: c = 0, sum = 0, an = a, so the perimeter is 2 pi a.
  double sum = (a0 * a0 - b0 * b0) * 0.5, w = 0.5;
  for (int i = 0; i < 64; ++i) {
    const double c = (an - bn) * 0.5;
    // Stops when the two means agree exactly, or after 64 steps.
    if (c == 0.0) break;
    const double next = (an + bn) * 0.5;
    bn = std::sqrt(an * bn);
    an = next;
    w *= 2.0;
    sum += w * c * c;
  }
  return (a0 * a0 - sum) * two_pi / an;
}

double Ellipse::fill(const Bounds& cell) const { return region::fill_of(loops(), bounds(), cell, area()); }

// --- Sector ----------------------------------------------------------------

std::vector<boundary::Loop> Sector::loops() const {
  const double end = start + sweep;
  boundary::Loop loop;
  // With no hole, both rays meet at the centre, giving three pieces; otherwise there are four,
  // with the inner arc running from end back to start so the loop stays counter-clockwise.
  if (inner == 0.0) {
    loop.push_back(Piece::segment(centre, circle_point(centre, outer, start)));
    loop.push_back(Piece::arc(centre, {outer, outer}, {1.0, 0.0}, start, end));
    loop.push_back(Piece::segment(circle_point(centre, outer, end), centre));
  } else {
    loop.push_back(Piece::segment(circle_point(centre, inner, start), circle_point(centre, outer, start)));
    loop.push_back(Piece::arc(centre, {outer, outer}, {1.0, 0.0}, start, end));
    loop.push_back(Piece::segment(circle_point(centre, outer, end), circle_point(centre, inner, end)));
    loop.push_back(Piece::arc(centre, {inner, inner}, {1.0, 0.0}, end, start));
  }
  return {std::move(loop)};
}

Location Sector::locate(double x, double y) const {
  const double dx = x - centre.x, dy = y - centre.y;
  const double f = dx * dx + dy * dy;
  const double r2 = inner * inner, R2 = outer * outer;
  // The radius test comes first; points exactly on either circle pass it.
  if (r2 > f || f > R2) return Location::Outside;
  const Point s = ray(start), e = ray(start + sweep);
  const double u0 = dy * s.x - dx * s.y;  // > 0 left of the start ray
  const double u1 = dx * e.y - dy * e.x;  // > 0 right of the end ray
  // Up to half a turn, the sector is the intersection of the two half-planes; beyond that, their
  // union, so a point is outside only when it fails both.
  if (sweep <= pi) {
    if (!(u0 >= 0.0 && u1 >= 0.0)) return Location::Outside;
  } else if (u0 < 0.0 && u1 < 0.0) {
    return Location::Outside;
  }
  // Example: start 0, sweep pi/2, outer 2 and relative point (1, 0) give u0 = 0 with a
  // non-negative dot product, so the point is Boundary, on the start ray.
  if (u0 == 0.0 && dx * s.x + dy * s.y >= 0.0) return Location::Boundary;
  if (f == r2 || f == R2) return Location::Boundary;
  // A point on the end ray's line but behind the centre is not on that ray, so it stays Inside.
  if (u1 == 0.0) return dx * e.x + dy * e.y >= 0.0 ? Location::Boundary : Location::Inside;
  return Location::Inside;
}

bool Sector::contains(double x, double y) const { return locate(x, y) != Location::Outside; }

region::Distance Sector::distance(double x, double y) const {
  return region::boundary_distance(loops(), x, y, locate(x, y) == Location::Outside);
}

Bounds Sector::bounds() const {
  const double end = start + sweep;
  Bounds box;
  const auto add = [&box](Point p) {
    box.x0 = std::fmin(box.x0, p.x);
    box.y0 = std::fmin(box.y0, p.y);
    box.x1 = std::fmax(box.x1, p.x);
    box.y1 = std::fmax(box.y1, p.y);
  };
  // Takes both radii at both end angles; inner 0 adds the centre itself.
  for (const double r : {outer, inner})
    for (const double t : {start, end}) {
      const double c = std::cos(t), s = std::sin(t);
      add({centre.x + r * c, centre.y + r * s});
    }
  // The outer circle's extreme points that the arc passes; their exact
  // coordinates, not those of the shifted angle.
  const Point extremes[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (int k = 0; k < 4; ++k) {
    const double psi = k * half_pi;
    // first is the smallest psi + k 2pi at or after start, and the arc reaches that extreme point
    // when first is not past end. For start -0.1 and sweep 0.2, psi 0 gives first = 0 <= 0.1, so
    // (centre.x + outer, centre.y) is added.
    const double first = std::ceil((start - psi) / two_pi) * two_pi + psi;
    if (end >= first) add({centre.x + outer * extremes[k].x, centre.y + outer * extremes[k].y});
  }
  return box;
}

region::Outline Sector::polygons(double tolerance, double cell) const {
  return region::flattened(loops(), tolerance, cell);
}

// Half the sweep times the difference of the squared radii; sweep 2 pi with inner 0 gives pi
// outer^2.
double Sector::area() const { return sweep * 0.5 * (outer * outer - inner * inner); }

// Two arcs of lengths inner sweep and outer sweep, plus two radial edges of length outer - inner.
std::optional<double> Sector::perimeter() const { return (inner + outer) * sweep + 2.0 * (outer - inner); }

double Sector::fill(const Bounds& cell) const { return region::fill_of(loops(), bounds(), cell, area()); }

// --- Regular polygon ---------------------------------------------------------

Result<RegularPolygon> RegularPolygon::make(Point centre, double circumradius, unsigned sides, double rotation) {
  if (sides < 3) return error::invalid("polygon", "needs at least 3 vertices, got " + std::to_string(sides));
  // As many points as the flattening of one arc may take: more only costs
  // memory (16 bytes a side) and looks no rounder.
  if (sides > RegularPolygon::most_sides)
    return error::invalid("polygon", "needs at most " + std::to_string(RegularPolygon::most_sides) +
                                         " vertices, got " + std::to_string(sides));
  std::vector<Point> vertices;
  vertices.reserve(sides);
  for (unsigned k = 0; k < sides; ++k) {
    // two_pi * k / sides is computed left to right in double, then offset by rotation.
    const double t = rotation + two_pi * k / sides;
    vertices.push_back({centre.x + circumradius * std::cos(t), centre.y + circumradius * std::sin(t)});
  }
  // Polygon::make can still refuse the vertices (radius 0 gives equal consecutive vertices), and
  // its error is passed on unchanged; it also orders the vertices counter-clockwise.
  auto polygon = Polygon::make(std::move(vertices));
  if (!polygon) return std::unexpected(std::move(polygon.error()));
  return RegularPolygon(std::move(*polygon), circumradius, sides);
}

Location RegularPolygon::locate(double x, double y) const { return region::locate(polygon, x, y); }
bool RegularPolygon::contains(double x, double y) const { return locate(x, y) != Location::Outside; }
region::Distance RegularPolygon::distance(double x, double y) const { return region::distance(polygon, x, y); }
Bounds RegularPolygon::bounds() const { return polygon.bounds(); }
region::Outline RegularPolygon::polygons(double tolerance, double cell) const {
  return region::polygon_outline(polygon, tolerance, cell);
}
double RegularPolygon::area() const {
  // n triangles with two sides R and apex angle 2 pi / n: a square with R = 1 gives 0.5 * 4 * 1 *
  // 1 = 2.
  return 0.5 * sides * circumradius * circumradius * std::sin(two_pi / sides);
}
// n chords, each 2 R sin(pi / n) long.
std::optional<double> RegularPolygon::perimeter() const { return 2.0 * sides * circumradius * std::sin(pi / sides); }
double RegularPolygon::fill(const Bounds& cell) const { return region::fill(polygon, cell); }

// --- Rounded rectangle -------------------------------------------------------

std::vector<boundary::Loop> RoundedRect::loops() const {
  // ax and ay are the straight half-lengths between corner centres. A side with zero straight
  // length gets no segment, so the loop never holds a zero-length piece.
  const double hw = width / 2, hh = height / 2, rho = radius;
  const double ax = hw - rho, ay = hh - rho;
  const auto at = [&](double lx, double ly) { return to_plane(centre, axis, {lx, ly}); };
  const auto corner = [&](double lx, double ly, double from, double to) {
    // Each corner arc is centred on an inner corner and carries the shape's axis, so its angles
    // are measured from that axis; the first corner runs from -pi/2 to 0 at the lower right.
    return Piece::arc(at(lx, ly), {rho, rho}, axis, from, to);
  };
  boundary::Loop loop;
  const bool arcs = rho > 0.0;
  if (ax != 0.0) loop.push_back(Piece::segment(at(-ax, -hh), at(ax, -hh)));
  if (arcs) loop.push_back(corner(ax, -ay, -half_pi, 0.0));
  if (ay != 0.0) loop.push_back(Piece::segment(at(hw, -ay), at(hw, ay)));
  if (arcs) loop.push_back(corner(ax, ay, 0.0, half_pi));
  if (ax != 0.0) loop.push_back(Piece::segment(at(ax, hh), at(-ax, hh)));
  if (arcs) loop.push_back(corner(-ax, ay, half_pi, pi));
  if (ay != 0.0) loop.push_back(Piece::segment(at(-hw, ay), at(-hw, -ay)));
  if (arcs) loop.push_back(corner(-ax, -ay, pi, 4.71238898038469));
  return {std::move(loop)};
}

Location RoundedRect::locate(double x, double y) const {
  const Point l = local(centre, axis, x, y);
  // Taking absolute values folds the test into the first local quadrant.
  const double X = std::fabs(l.x), Y = std::fabs(l.y);
  const double hw = width / 2, hh = height / 2;
  if (hw < X || hh < Y) return Location::Outside;
  const double qx = X - (hw - radius), qy = Y - (hh - radius);
  // Past both straight parts, the point lies in a corner square and is compared with the corner
  // circle: w 4, h 2, rho 1 and local (1.9, 0.9) give qx = qy = 0.9, and 1.62 against 1 puts it
  // outside the arc.
  if (qx > 0.0 && qy > 0.0) return by_total_order(qx * qx + qy * qy, radius * radius);  // a corner zone
  // Outside the corner zones, only the straight sides bound the shape, so reaching hw or hh means
  // Boundary.
  return (X == hw || Y == hh) ? Location::Boundary : Location::Inside;
}

bool RoundedRect::contains(double x, double y) const { return locate(x, y) != Location::Outside; }

region::Distance RoundedRect::distance(double x, double y) const {
  return region::boundary_distance(loops(), x, y, locate(x, y) == Location::Outside);
}

Bounds RoundedRect::bounds() const {
  const double ax = width / 2 - radius, ay = height / 2 - radius;
  const double ux = std::fabs(axis.x), uy = std::fabs(axis.y);
  // The box of the turned inner rectangle with half sides ax and ay, widened by the radius on
  // every side.
  const double hx = ux * ax + uy * ay + radius, hy = ux * ay + uy * ax + radius;
  return {centre.x - hx, centre.y - hy, centre.x + hx, centre.y + hy};
}

region::Outline RoundedRect::polygons(double tolerance, double cell) const {
  return region::flattened(loops(), tolerance, cell);
}

double RoundedRect::area() const { return width * height - 0.8584073464102069 * radius * radius; }

std::optional<double> RoundedRect::perimeter() const {
  // The four straight parts, 2 (w + h) - 8 rho, plus four quarter circles, 2 pi rho.
  return 2.0 * (width + height) - 8.0 * radius + two_pi * radius;
}

double RoundedRect::fill(const Bounds& cell) const { return region::fill_of(loops(), bounds(), cell, area()); }

}  // namespace quarnelite::geometry::primitives
