/*
 * Turns drawn shapes into flat lists of [x, y] points in um for the scene listing. Rectangles,
 * circles and rings get fixed outlines built here, with circles and rings sampled through
 * polygon64. Any other kind is flattened by the shape's own polygons call at contour_tolerance.
 * scene_shapes walks a structure's layers and pairs each outline with its layer's name.
 */
#include "job/outline.hpp"

#include <cmath>

#include "stack/structure.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::job {
namespace {

// Contours of the other kinds are flattened this finely, um.
constexpr double contour_tolerance = 0.001;

// Appends a loop and repeats its first point, so the loop reads as closed; an empty ring adds
// nothing, not even the repeat.
void append_closed(std::vector<Pair>& out, const geometry::region::Ring& ring) {
  for (const geometry::Point& p : ring) out.push_back({p.x, p.y});
  if (!ring.empty()) out.push_back({ring.front().x, ring.front().y});
}

}  // namespace

std::vector<Pair> polygon64(Pair centre, double radius, int direction) {
  const double turn = direction * numeric::two_pi;
  std::vector<Pair> points;
  points.reserve(64);
  for (int i = 0; i < 64; ++i) {
    // The product i * turn is formed before the division by 64. For direction -1, point 1 sits at
    // theta = -2pi/64, just below the x axis, so the loop runs clockwise.
    const double theta = i * turn / 64;
    points.push_back({centre[0] + radius * std::cos(theta), centre[1] + radius * std::sin(theta)});
  }
  return points;
}

std::vector<Pair> outline(const geometry::Shape& shape) {
  using S = geometry::Shape;
  if (const auto* r = std::get_if<S::Rectangle>(&shape.kind())) {
    const double x = r->centre.x, y = r->centre.y, hw = r->size.x / 2, hh = r->size.y / 2;
    return {{x - hw, y - hh}, {x + hw, y - hh}, {x + hw, y + hh}, {x - hw, y + hh}};
  }
  if (const auto* c = std::get_if<S::Circle>(&shape.kind())) return polygon64({c->centre.x, c->centre.y}, c->radius, +1);
  if (const auto* ring = std::get_if<S::Ring>(&shape.kind())) {
    const Pair centre{ring->centre.x, ring->centre.y};
    // Outer loop: 64 points plus its first point again, counter-clockwise. The inner loop follows
    // clockwise with its own repeat, 130 points in all.
    std::vector<Pair> points = polygon64(centre, ring->outer, +1);
    points.push_back(points.front());
    const std::vector<Pair> inner = polygon64(centre, ring->inner, -1);
    points.insert(points.end(), inner.begin(), inner.end());
    points.push_back(inner.front());
    return points;
  }
  std::vector<Pair> points;
  for (const auto& contour : shape.polygons(contour_tolerance, 0).contours) {
    // A contour without holes is emitted open, its first point not repeated; one with holes closes
    // its outer loop and every hole.
    if (contour.holes.empty()) {
      for (const geometry::Point& p : contour.outer) points.push_back({p.x, p.y});
      continue;
    }
    append_closed(points, contour.outer);
    for (const auto& hole : contour.holes) append_closed(points, hole);
  }
  return points;
}

std::vector<SceneShape> scene_shapes(const stack::Structure& structure) {
  std::vector<SceneShape> shapes;
  const auto& layers = structure.stack().layers();
  for (std::size_t k = 0; k < layers.size(); ++k) {
    // shapes()[k] is taken as layer k's shapes, so it needs at least as many entries as the stack
    // has layers.
    for (const geometry::Shape& shape : structure.shapes()[k]) shapes.push_back(SceneShape{layers[k].name, outline(shape)});
  }
  return shapes;
}

}  // namespace quarnelite::job
