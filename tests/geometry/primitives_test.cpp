/*
 * Exercises each primitive shape: Ellipse, Sector, RegularPolygon and RoundedRect, with
 * Superellipse only in dispatch. It covers `locate` (Inside, Boundary, Outside), `contains`,
 * signed distance with an outward direction, perimeter, turned bounds, and loops whose area
 * integral matches `area()`. Polygons are also checked through the `region` functions and through
 * `Shape`'s variant index. The last two tests compare distances and cell fills against densely
 * sampled outlines using the helpers from dense_outline.hpp.
 */
#include "geometry/primitives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/shape.hpp"
#include "dense_outline.hpp"

namespace quarnelite::geometry::primitives {
namespace {

using region::Location;
using std::numbers::pi;

TEST(Ellipse, LocateDistancePerimeter) {
  // The semi-axis 2 lies along the direction (1, 0) and 1 across it, as the box {-2, -1, 2, 1}
  // below shows.
  const Ellipse e({0, 0}, {1, 0}, 2, 1);
  EXPECT_EQ(e.locate(2, 0), Location::Boundary);
  EXPECT_EQ(e.locate(1, 0), Location::Inside);
  EXPECT_EQ(e.locate(3, 0), Location::Outside);
  EXPECT_TRUE(e.contains(2, 0));
  // (3, 0) lies 1 beyond the vertex (2, 0), so the distance is +1 and points outward.
  auto d = e.distance(3, 0);
  EXPECT_EQ(d.distance, 1.0);
  EXPECT_EQ(d.direction, (Point{1, 0}));
  // Inside, the distance is negative, yet the direction still points outward to the nearest
  // boundary point (0, 1).
  d = e.distance(0, 0.5);
  EXPECT_EQ(d.distance, -0.5);
  EXPECT_EQ(d.direction, (Point{0, 1}));
  d = e.distance(0, 1);  // on the boundary: the outward normal
  EXPECT_EQ(d.distance, 0.0);
  EXPECT_EQ(d.direction, (Point{0, 1}));
  EXPECT_NEAR(*e.perimeter(), 9.688448220547675, 1e-14);
  EXPECT_EQ(*Ellipse({0, 0}, {1, 0}, 1, 1).perimeter(), 2 * pi);
  // The same ellipse turned by 90 degrees has the same perimeter.
  EXPECT_NEAR(*Ellipse({0, 0}, {0, 1}, 1, 2).perimeter(), 9.688448220547675, 1e-14);
  // A very flat ellipse tends to four times its semi-major axis.
  EXPECT_NEAR(*Ellipse({0, 0}, {1, 0}, 1, 1e-9).perimeter(), 4.0, 1e-8);
}

TEST(Ellipse, TurnedBoundsAndLoops) {
  const double h = std::sqrt(0.5);
  // The axis is turned 45 degrees. Its half-width is sqrt(a² cos² + b² sin²) = sqrt(4 * 0.5 + 1 *
  // 0.5) = sqrt(2.5), in x and in y alike.
  const Ellipse e({1, 2}, {h, h}, 2, 1);
  const Bounds b = e.bounds();
  EXPECT_NEAR(b.x1 - 1, std::sqrt(2.5), 1e-15);
  EXPECT_NEAR(b.y0 - 2, -std::sqrt(2.5), 1e-15);
  EXPECT_NEAR(boundary::area_integral(e.loops()[0]), e.area(), 1e-14);
  // 1.9 along the major axis (a 2) is inside, while 1.9 along the minor axis (b 1) is outside.
  EXPECT_TRUE(e.contains(1 + 1.9 * h, 2 + 1.9 * h));
  EXPECT_FALSE(e.contains(1 + 1.9 * h, 2 - 1.9 * h));
}

TEST(Sector, QuarterDiscLocations) {
  // Going by the cases, the arguments are centre, inner radius, outer radius, start angle and
  // sweep. This is a quarter disc over [0, pi/2]. The apex and both straight edges are Boundary,
  // and (0.6, 0.8) lies on the unit arc.
  const Sector s({0, 0}, 0, 1, 0, pi / 2);
  const struct {
    Point p;
    Location where;
  } cases[] = {
      {{0, 0}, Location::Boundary},       {{0.5, 0}, Location::Boundary},  {{0, 0.5}, Location::Boundary},
      {{0.5, 0.5}, Location::Inside},     {{-0.1, 0.5}, Location::Outside}, {{1, 0}, Location::Boundary},
      {{0.6, 0.8}, Location::Boundary},   {{0.6, 0.81}, Location::Outside}, {{0.5, -0.1}, Location::Outside},
  };
  for (const auto& c : cases) EXPECT_EQ(s.locate(c.p.x, c.p.y), c.where) << c.p.x << "," << c.p.y;
  // The sweep covers 0 to 270 degrees. (-0.5, -0.1) sits at about 191 degrees and is inside; (0.5,
  // -0.1) sits at about 349 degrees and is outside.
  const Sector wide({0, 0}, 0, 1, 0, 3 * pi / 2);
  EXPECT_TRUE(wide.contains(-0.5, -0.1));
  EXPECT_FALSE(wide.contains(0.5, -0.1));
  // The angles run from pi/4 to 3pi/4 with radii 0.5 to 1. At angle pi/2, radius 0.5 is on the
  // inner arc, 0.4 falls in the hole and 0.7 is inside.
  const Sector annular({0, 0}, 0.5, 1, pi / 4, pi / 2);
  EXPECT_EQ(annular.locate(0, 0.5), Location::Boundary);
  EXPECT_EQ(annular.locate(0, 0.4), Location::Outside);
  EXPECT_EQ(annular.locate(0, 0.7), Location::Inside);
}

TEST(Sector, BoundsAreaPerimeterLoops) {
  // The top point at pi/2 belongs to the box only when the arc passes it.
  EXPECT_EQ(Sector({0, 0}, 0, 1, 0, pi / 2).bounds().y1, 1.0);
  EXPECT_NEAR(Sector({0, 0}, 0, 1, 0, pi / 4).bounds().y1, std::sqrt(0.5), 1e-15);
  // The start 2pi + 1.5 reduces to 1.5, and the sweep of 0.2 passes pi/2 (about 1.571), so the top
  // point counts.
  EXPECT_EQ(Sector({0, 0}, 0, 1, 2 * pi + 1.5, 0.2).bounds().y1, 1.0);  // after whole turns
  // The lower half ring about (1, 1) reaches x -1 and y -1 at the outer radius 2, and its top is
  // the centre line y 1.
  const Bounds half = Sector({1, 1}, 0.5, 2, pi, pi).bounds();
  EXPECT_EQ(half.x0, -1.0);
  EXPECT_EQ(half.y0, -1.0);
  EXPECT_NEAR(half.y1, 1.0, 1e-15);
  for (const Sector& s : {Sector({0, 0}, 0, 1, 0.3, 2.0), Sector({1, -1}, 0.4, 1.5, -1.0, 5.0)}) {
    const auto loops = s.loops();
    EXPECT_NEAR(boundary::area_integral(loops[0]), s.area(), 1e-14);
    // Closed: each piece ends exactly where the next begins.
    for (std::size_t i = 0; i < loops[0].size(); ++i)
      EXPECT_EQ(loops[0][i].last(), loops[0][(i + 1) % loops[0].size()].first());
  }
  // The arcs give (1 + 0.5) * 2 and the two radial edges give 0.5 each.
  EXPECT_EQ(*Sector({0, 0}, 0.5, 1, 0, 2).perimeter(), 1.5 * 2 + 1.0);
}

TEST(RegularPolygon, HexagonAndRefusals) {
  // The arguments are centre, circumradius, sides and an optional turn. A unit hexagon has sides
  // of length 1 and area 3√3/2, and its first vertex is at angle 0, so (1, 0) is a vertex.
  const auto hex = RegularPolygon::make({0, 0}, 1, 6);
  ASSERT_TRUE(hex);
  EXPECT_NEAR(hex->area(), 3 * std::sqrt(3.0) / 2, 1e-15);
  EXPECT_NEAR(*hex->perimeter(), 6.0, 1e-15);
  EXPECT_NEAR(hex->polygon.signed_area(), hex->area(), 1e-15);
  EXPECT_EQ(hex->locate(1, 0), Location::Boundary);  // a vertex
  EXPECT_TRUE(hex->contains(1, 0));
  EXPECT_EQ(RegularPolygon::make({0, 0}, 1, 2).error().message(), "invalid polygon: needs at least 3 vertices, got 2");
  // With radius 0 every vertex coincides, so the polygon's repeat check fails first.
  EXPECT_EQ(RegularPolygon::make({0, 0}, 0, 5).error().message(), "invalid polygon: has two consecutive equal vertices");
  // The side count is bounded before anything is allocated (4294967295
  // sides would reserve 64 GiB).
  for (const unsigned sides : {1'048'577u, 4'294'967'295u})
    EXPECT_EQ(RegularPolygon::make({0, 0}, 1, sides).error().message(),
              "invalid polygon: needs at most 1048576 vertices, got " + std::to_string(sides));
  const auto finest = RegularPolygon::make({0, 0}, 1, 1'048'576);
  ASSERT_TRUE(finest);
  // The area is (n/2) sin(2pi/n). For n = 2^20 this differs from pi by about 6e-12.
  EXPECT_NEAR(finest->area(), pi, 1e-10);  // pi (1 - (2 pi / n)^2 / 6)
}

TEST(RoundedRect, PiecesAreasAndCorners) {
  // The arguments are centre, axis, width, height and corner radius. With radius 1 the short sides
  // (height 2) are used up by the corners, so only 4 arcs and 2 long segments remain. The area is
  // 8 - (4 - pi) = 4 + pi.
  const RoundedRect r({0, 0}, {1, 0}, 4, 2, 1);
  EXPECT_NEAR(r.area(), 4 + pi, 1e-15);
  const auto loops = r.loops();
  ASSERT_EQ(loops[0].size(), 6u);  // no side segments
  EXPECT_NEAR(boundary::area_integral(loops[0]), r.area(), 1e-14);
  const RoundedRect plain({0, 0}, {1, 0}, 4, 2, 0);
  EXPECT_EQ(plain.loops()[0].size(), 4u);
  EXPECT_EQ(plain.area(), 8.0);
  // The corner centres sit at ±(3 - 1.25). The perimeter is 4 * 6 - 8 * 1.25 for the sides plus a
  // full circle of radius 1.25.
  const RoundedRect c({0, 0}, {1, 0}, 6, 6, 1.25);  // corner centres at (+-1.75, +-1.75)
  const double h = std::sqrt(0.5);
  EXPECT_EQ(c.locate(2.5, 2.75), Location::Boundary);  // (0.75, 1) from the corner centre: exactly rho
  EXPECT_TRUE(c.contains(2.5, 2.75));
  EXPECT_EQ(c.locate(2.5, 2.76), Location::Outside);
  EXPECT_EQ(c.locate(3, 0), Location::Boundary);
  EXPECT_EQ(c.locate(2.9, 0), Location::Inside);
  EXPECT_NEAR(*c.perimeter(), 24 - 10 + 2.5 * pi, 1e-14);
  const RoundedRect turned({1, 1}, {h, h}, 4, 2, 0.5);
  EXPECT_NEAR(boundary::area_integral(turned.loops()[0]), turned.area(), 1e-14);
  const Bounds b = turned.bounds();
  // In the box, the corner centre's local (1.5, -0.5) gives x = 1.5h + 0.5h after the 45 degree
  // turn, plus the radius 0.5.
  EXPECT_NEAR(b.x1 - 1, h * 1.5 + h * 0.5 + 0.5, 1e-15);
}

TEST(PolygonRegion, BoundaryByLocateEvenOddByShape) {
  const auto square = *Polygon::make({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  // `region::locate` calls every edge point Boundary, including the top and right.
  // `Shape::contains` keeps the polygon's own rule, so it excludes the corner (1, 1).
  EXPECT_EQ(region::locate(square, 1, 1), Location::Boundary);
  EXPECT_EQ(region::locate(square, 1, 0.5), Location::Boundary);
  EXPECT_EQ(region::locate(square, 0.5, 0.5), Location::Inside);
  EXPECT_FALSE(Shape(square).contains(1, 1));
  // The nearest edge is the bottom, 0.25 away inside, so the distance is -0.25 and the outward
  // direction is (0, -1).
  const auto d = region::distance(square, 0.5, 0.25);
  EXPECT_EQ(d.distance, -0.25);
  EXPECT_EQ(d.direction, (Point{0, -1}));
  EXPECT_EQ(region::distance(square, 2, 0.5).distance, 1.0);
  // The outline of a straight-edged polygon is its vertex list unchanged, with error 0.
  const auto outline = region::polygon_outline(square, 0.1, 0.0);
  EXPECT_EQ(outline.contours[0].outer, (region::Ring{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(outline.error, 0.0);
}

TEST(Shape, PrimitiveKindsDispatch) {
  const Shape e = Ellipse({0, 0}, {1, 0}, 2, 1);
  // The variant indices are pinned: Ellipse 4, Sector 5, RegularPolygon 6, Superellipse 7 and
  // RoundedRect 8.
  EXPECT_EQ(e.index(), 4u);
  EXPECT_TRUE(e.contains(2, 0));
  EXPECT_TRUE(e.loops().empty());
  EXPECT_EQ(e.bounds(), (Bounds{-2, -1, 2, 1}));
  // The 2 x 1 ellipse has area 2pi, and its flattened outline keeps that to 1e-13 at tolerance
  // 0.001.
  EXPECT_NEAR(signed_area(e.polygons(0.001, 0).contours[0].outer), 2 * pi, 1e-13);
  EXPECT_EQ(Shape(Sector({0, 0}, 0, 1, 0, 1)).index(), 5u);
  EXPECT_EQ(Shape(*RegularPolygon::make({0, 0}, 1, 5)).index(), 6u);
  EXPECT_EQ(Shape(Superellipse({0, 0}, {1, 0}, 1, 1, 4)).index(), 7u);
  const Shape rr = RoundedRect({0, 0}, {1, 0}, 2, 2, 0.5);
  EXPECT_EQ(rr.index(), 8u);
  // On a 2 x 2 square with corner radius 0.5, the side midpoint (1, 0) is contained while the cut
  // corner (1, 1) is not.
  EXPECT_TRUE(rr.contains(1, 0));
  EXPECT_FALSE(rr.contains(1, 1));
}

// Signed distances agree with a dense boundary sampling and with contains.
TEST(Primitives, DistanceMatchesDenseBoundary) {
  const double h = std::sqrt(0.5);
  const Ellipse e({0.5, -0.2}, {h, h}, 1.5, 0.7);
  std::vector<Point> dense;
  // The 200000 samples of the turned ellipse are spaced about 4.7e-5 apart along its boundary.
  for (int i = 0; i < 200000; ++i) {
    const double t = 2 * pi * i / 200000;
    const double lx = 1.5 * std::cos(t), ly = 0.7 * std::sin(t);
    dense.push_back({0.5 + lx * h - ly * h, -0.2 + lx * h + ly * h});
  }
  // The samples' spacing (5e-5) bounds how much farther they can be.
  expect_distances_follow_samples({"ellipse", &e, std::move(dense), 1e-15, 1e-8, true}, 3, 50);
}

// Cell fills against a fine polygonisation clipped independently.
TEST(Primitives, FillsAgreeWithFinePolygonisation) {
  const double h = std::sqrt(0.5);
  const int N = 40000;
  const Ellipse e({0.3, 0.1}, {h, h}, 1.5, 0.8);
  const Sector s({0, 0}, 0.4, 1.2, 0.5, 4.0);
  const auto hex = *RegularPolygon::make({0.2, 0.2}, 1.1, 7, 0.3);
  const RoundedRect rr({0, 0}, {std::cos(0.4), std::sin(0.4)}, 2.5, 1.5, 0.4);
  std::vector<OutlineCase> cases;
  {
    std::vector<Point> f;
    // The first piece of the ellipse's loop is an Arc. Sampling `at` over one turn gives the
    // outline in the library's own parametrisation and orientation.
    const auto arc = std::get<boundary::Piece::Arc>(e.loops()[0][0].kind);
    for (int i = 0; i < N; ++i) f.push_back(arc.at(2 * pi * i / N));
    cases.push_back({"ellipse", &e, f, 1e-8});
  }
  {
    std::vector<Point> f;
    // The outer arc runs forward and the inner arc backward, giving one closed annular sector
    // outline that `polygon_box` closes by wrapping.
    for (int i = 0; i <= N; ++i) f.push_back({1.2 * std::cos(0.5 + 4.0 * i / N), 1.2 * std::sin(0.5 + 4.0 * i / N)});
    for (int i = N; i >= 0; --i) f.push_back({0.4 * std::cos(0.5 + 4.0 * i / N), 0.4 * std::sin(0.5 + 4.0 * i / N)});
    cases.push_back({"sector", &s, f, 1e-8});
  }
  // The heptagon's exact vertices serve as the outline, so only rounding separates the two fills.
  cases.push_back({"regular polygon", &hex, {hex.polygon.vertices().begin(), hex.polygon.vertices().end()}, 1e-13});
  {
    std::vector<Point> f;
    // The corner centres sit at half the width and height minus the radius. Quarter arc k starts
    // at -pi/2 + k * pi/2, and each point is turned by 0.4 radians to match the axis (cos 0.4, sin
    // 0.4).
    const double ax = 1.25 - 0.4, ay = 0.75 - 0.4;
    const Point centres[] = {{ax, -ay}, {ax, ay}, {-ax, ay}, {-ax, -ay}};
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i <= N / 4; ++i) {
        const double t = -pi / 2 + k * pi / 2 + (pi / 2) * i / (N / 4);
        const double lx = centres[k].x + 0.4 * std::cos(t), ly = centres[k].y + 0.4 * std::sin(t);
        f.push_back({lx * std::cos(0.4) - ly * std::sin(0.4), lx * std::sin(0.4) + ly * std::cos(0.4)});
      }
    cases.push_back({"rounded rectangle", &rr, f, 1e-8});
  }
  // Uses seed 11 and 300 random cells for each of the four cases.
  expect_fills_follow_outlines(cases, 11, 300);
}

}  // namespace
}  // namespace quarnelite::geometry::primitives
