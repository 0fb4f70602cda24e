/*
 * Turns boundary loops and vertex polygons into snapped, cleaned outlines, and answers point
 * location, signed distance and cell fill for vertex polygons. polygons_of flattens each loop with
 * boundary::polygon and hands the rings to outline_of. outline_of runs assemble, which cleans
 * every ring, and adds the snapping shift to the flattening error. flattened wraps polygons_of and
 * panics when it fails. The polygon queries build one edge loop with edges and reuse
 * boundary_distance and fill_of.
 */
#include "geometry/region.hpp"

#include <cmath>
#include <limits>

#include "geometry/polygon.hpp"
#include "panic.hpp"

namespace quarnelite::geometry::region {
namespace {

// Cleans one ring in place; answers whether it survives.
bool clean(Ring& ring, double cell) {
  Ring out;
  out.reserve(ring.size());
  for (Point p : ring) {
    // std::round halves away from zero: with cell 0.5, x = 1.3 gives round(2.6) = 3, so 1.5, and x
    // = -0.25 gives round(-0.5) = -1, so -0.5.
    if (cell > 0.0) p = {std::round(p.x / cell) * cell, std::round(p.y / cell) * cell};
    // The repeat test runs after snapping, so neighbours that land on the same grid point collapse
    // into one.
    if (out.empty() || !(out.back() == p)) out.push_back(p);
  }
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  ring = std::move(out);
  // A NaN area compares unequal to 0.0, so such a ring survives.
  return ring.size() >= 3 && signed_area(ring) != 0.0;
}

}  // namespace

std::vector<Contour> assemble(std::vector<Group> groups, double cell) {
  std::vector<Contour> contours;
  for (auto& [outer, holes] : groups) {
    // A dropped outer ring skips the whole group, and its holes are never cleaned.
    if (!clean(outer, cell)) continue;
    Contour contour{std::move(outer), {}};
    for (Ring& hole : holes)
      if (clean(hole, cell)) contour.holes.push_back(std::move(hole));
    contours.push_back(std::move(contour));
  }
  return contours;
}

Outline outline_of(std::vector<Group> groups, double tolerance, double cell, double error) {
  Outline outline;
  outline.contours = assemble(std::move(groups), cell);
  outline.tolerance = tolerance;
  outline.cell = cell;
  // With cell 0.1 and error 0.02, the bound is 0.02 + 0.1 * 0.7071 = 0.0907.
  outline.error = cell > 0.0 ? error + cell * half_diagonal : error;
  return outline;
}

Result<Outline> polygons_of(const std::vector<boundary::Loop>& loops, double tolerance, double cell) {
  // The flattening budget leaves room for the snapping shift: tolerance 1 and cell 0.5 give t = 1
  // - 0.3536 = 0.6464.
  const double t = tolerance - cell * half_diagonal;
  Group group;
  double error = 0.0;
  for (std::size_t k = 0; k < loops.size(); ++k) {
    auto flat = boundary::polygon(loops[k], t);
    // The first loop that fails ends the call, and loops already flattened are discarded.
    if (!flat) return std::unexpected(std::move(flat.error()));
    error = std::fmax(error, flat->error);
    // Loop 0 is the outer ring. With no loops the group keeps an empty outer ring, which assemble
    // drops, so the outline has no contours.
    if (k == 0) group.first = std::move(flat->points);
    else group.second.push_back(std::move(flat->points));
  }
  std::vector<Group> groups;
  groups.push_back(std::move(group));
  return outline_of(std::move(groups), tolerance, cell, error);
}

Outline flattened(const std::vector<boundary::Loop>& loops, double tolerance, double cell) {
  auto outline = polygons_of(loops, tolerance, cell);
  if (!outline) panic("arcs of at most a full turn flatten: " + outline.error().message());
  return std::move(*outline);
}

double fill_of(const std::vector<boundary::Loop>& loops, const Bounds& B, const Bounds& C, double area) {
  // The tests are strict, so boxes that only touch along an edge still go through the clipped sum
  // below.
  if (B.x0 > C.x1 || C.x0 > B.x1 || B.y0 > C.y1 || C.y0 > B.y1) return 0.0;
  if (B.x0 >= C.x0 && C.x1 >= B.x1 && B.y0 >= C.y0 && C.y1 >= B.y1) return area;
  double sum = 0.0;
  for (const boundary::Loop& loop : loops) sum += boundary::clipped_area(loop, C);
  return sum;
}

Outline polygon_outline(const Polygon& polygon, double tolerance, double cell) {
  const auto v = polygon.vertices();
  std::vector<Group> groups;
  groups.push_back({Ring(v.begin(), v.end()), {}});
  return outline_of(std::move(groups), tolerance, cell, 0.0);
}

Distance boundary_distance(const std::vector<boundary::Loop>& loops, double x, double y, bool outside) {
  // If no loop holds a piece, the distance stays infinite.
  boundary::Nearest best{{x, y}, std::numeric_limits<double>::infinity(), {1.0, 0.0}};
  for (const boundary::Loop& loop : loops)
    for (const boundary::Piece& piece : loop) {
      const boundary::Nearest n = piece.nearest(x, y);
      // A strict comparison keeps the earliest piece on ties.
      if (n.distance < best.distance) best = n;
    }
  return signed_distance(best, x, y, outside);
}

Distance signed_distance(const boundary::Nearest& nearest, double x, double y, bool outside) {
  const double d = nearest.distance;
  // !(d > 0) also catches NaN, where the division below would spread NaN.
  if (!(d > 0.0)) return {nearest.normal, 0.0};
  const Point direction{(x - nearest.point.x) / d, (y - nearest.point.y) / d};
  if (outside) return {direction, d};
  // For a point that is not outside, the negated direction runs from the query to the boundary
  // point, out of the region.
  return {{-direction.x, -direction.y}, -d};
}

boundary::Loop edges(const Polygon& polygon) {
  const auto v = polygon.vertices();
  boundary::Loop loop;
  loop.reserve(v.size());
  // The modulo closes the loop: with 4 vertices the last edge runs from vertex 3 to vertex 0.
  for (std::size_t i = 0; i < v.size(); ++i) loop.push_back(boundary::Piece::segment(v[i], v[(i + 1) % v.size()]));
  return loop;
}

Location locate(const Polygon& polygon, double x, double y) {
  const auto v = polygon.vertices();
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Point a = v[i], b = v[(i + 1) % v.size()];
    const bool in_box = std::fmin(a.x, b.x) <= x && x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= y &&
                        y <= std::fmax(a.y, b.y);
    // The zero test is exact, so a point that rounding puts just off an edge falls through to the
    // even-odd test.
    if (in_box && (y - a.y) * (b.x - a.x) - (x - a.x) * (b.y - a.y) == 0.0) return Location::Boundary;
  }
  return polygon.contains(x, y) ? Location::Inside : Location::Outside;
}

Distance distance(const Polygon& polygon, double x, double y) {
  // "Outside" here means outside by the even-odd rule of Polygon::contains.
  return boundary_distance({edges(polygon)}, x, y, !polygon.contains(x, y));
}

double fill(const Polygon& polygon, const Bounds& cell) {
  // The signed area is what fill_of returns when the cell holds the polygon's whole vertex box.
  return fill_of({edges(polygon)}, polygon.bounds(), cell, polygon.signed_area());
}

}  // namespace quarnelite::geometry::region
