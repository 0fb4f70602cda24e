// contains() per shape kind, and fill_of on the cells along a circle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/region.hpp"
#include "geometry/shape.hpp"

namespace {

using namespace quarnelite::geometry;

// Seed 7 fixes the points, so every shape kind and every run tests the same 4096 points, spread
// uniformly over the square from -1.5 to 1.5 on each axis around the origin.
std::vector<Point> sample_points(std::size_t n) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<Point> points(n);
  for (Point& p : points) p = {u(rng), u(rng)};
  return points;
}

// The kind index is the benchmark's range argument and matches the `names` table in Contains: 0 is
// the rectangle, 7 the superellipse, and any kind above 7 gives the rounded rectangle.
Shape make(int kind) {
  switch (kind) {
    case 0:
      return Shape::Rectangle{{2, 1}, {0, 0}};
    case 1:
      return Shape::Circle{1, {0, 0}};
    case 2: {
      std::vector<Point> v;
      // Sixteen points on the unit circle at angles i times pi/8 for i from 0 to 15, one full
      // turn.
      for (int i = 0; i < 16; ++i) v.push_back({std::cos(i * 0.39269908169872414), std::sin(i * 0.39269908169872414)});
      return *Polygon::make(v);
    }
    case 3:
      return Shape::Ring{0.5, 1, {0, 0}};
    case 4:
      return primitives::Ellipse({0, 0}, {0.8, 0.6}, 1.2, 0.7);
    case 5:
      return primitives::Sector({0, 0}, 0.3, 1.2, 0.5, 4.0);
    case 6:
      return *primitives::RegularPolygon::make({0, 0}, 1, 6);
    case 7:
      return primitives::Superellipse({0, 0}, {0.8, 0.6}, 1.2, 0.7, 3.5);
    default:
      return primitives::RoundedRect({0, 0}, {0.8, 0.6}, 2, 1.2, 0.3);
  }
}

void Contains(benchmark::State& state) {
  const Shape shape = make(static_cast<int>(state.range(0)));
  const auto points = sample_points(4096);
  std::size_t hits = 0;
  for (auto _ : state) {
    // `contains` adds 0 or 1 per point, and `hits` keeps growing across iterations, so the calls
    // cannot be dropped as unused.
    for (const Point& p : points) hits += shape.contains(p.x, p.y);
    benchmark::DoNotOptimize(hits);
  }
  // Each iteration tests every point once, so the items rate is contains calls per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
  static const char* const names[] = {"rectangle", "circle",   "polygon-16",   "ring",        "ellipse",
                                      "sector",    "hexagon",  "superellipse", "rounded-rect"};
  state.SetLabel(names[state.range(0)]);
}
BENCHMARK(Contains)->DenseRange(0, 8);

// Cells of a 0.02 um grid that the unit circle's boundary cuts.
void FillAlongCircle(benchmark::State& state) {
  const Shape circle = Shape::Circle{1, {0, 0}};
  const auto loops = circle.loops();
  const Bounds box = circle.bounds();
  const double step = 0.02;
  std::vector<Bounds> cells;
  for (int i = -50; i < 50; ++i)
    for (int j = -50; j < 50; ++j) {
      const Bounds c{i * step, j * step, (i + 1) * step, (j + 1) * step};
      // `near` is the distance from the origin to the cell's closest point, where a coordinate's
      // term is zeroed when the cell's ends straddle or touch that axis; `far` is the distance to
      // its farthest corner. For example, i = 49 and j = 0 give x from 0.98 to 1.0 and y from 0 to
      // 0.02; y0*y1 is 0, so near = 0.98 and far = hypot(1.0, 0.02) > 1, and the cell is kept.
      const double near = std::hypot(std::min(std::fabs(c.x0), std::fabs(c.x1)) * (c.x0 * c.x1 > 0),
                                     std::min(std::fabs(c.y0), std::fabs(c.y1)) * (c.y0 * c.y1 > 0));
      const double far = std::hypot(std::max(std::fabs(c.x0), std::fabs(c.x1)), std::max(std::fabs(c.y0), std::fabs(c.y1)));
      if (near < 1 && far > 1) cells.push_back(c);
    }
  double sum = 0;
  for (auto _ : state) {
    // The loops and bounds are computed once above, so the timed loop runs only `fill_of` over the
    // cut cells.
    for (const Bounds& c : cells) sum += region::fill_of(loops, box, c, 3.141592653589793);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(cells.size()));
  state.SetLabel(std::to_string(cells.size()) + " cut cells");
}
BENCHMARK(FillAlongCircle);

}  // namespace

BENCHMARK_MAIN();
