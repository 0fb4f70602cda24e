// Weighted matching and nested dissection on a 5-point grid of side^2
// unknowns (side 256, 512, 1024, the last n ~ 10^6). Time per n shows the
// scaling: compare n and time between sizes for the exponent.
#include <benchmark/benchmark.h>

#include <complex>
#include <random>

#include "sparse/matching.hpp"
#include "sparse/nested_dissection.hpp"

namespace {

using namespace quarnelite;

// The matrix is a grid with one column per unknown j = y·side + x. Each column's rows run in
// increasing order: the neighbour above, the one to the left, the diagonal, the one to the right,
// the one below. For side 3, column 4 has rows 1, 3, 4, 5, 7. A fixed seed gives every run the
// same values.
std::vector<sparse::Column> grid_columns(std::size_t side) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-1, 1);
  const std::size_t n = side * side;
  std::vector<sparse::Column> columns(n);
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      const std::size_t j = y * side + x;
      // Each call draws two numbers, which become the real and imaginary parts of an off-diagonal
      // entry.
      auto add = [&](std::size_t i) { columns[j].push_back({i, {u(rng), u(rng)}}); };
      if (y > 0) add(j - side);
      if (x > 0) add(j - 1);
      // The diagonal has real part −4 plus a jitter of at most 0.1 in either direction, and
      // imaginary part 0.05.
      columns[j].push_back({j, {-4 + 0.1 * u(rng), 0.05}});
      if (x + 1 < side) add(j + 1);
      if (y + 1 < side) add(j + side);
    }
  }
  return columns;
}

void Matching(benchmark::State& state) {
  const std::size_t side = static_cast<std::size_t>(state.range(0));
  // The matrix is built once, outside the timed loop, so only the matching itself is measured.
  const auto columns = grid_columns(side);
  for (auto _ : state) {
    auto m = sparse::matching::matching(side * side, columns);
    benchmark::DoNotOptimize(m);
  }
  state.counters["n"] = double(side * side);
  // The iteration-invariant rate is n × iterations divided by the time; inverting it gives the
  // time per unknown.
  state.counters["ns_per_unknown"] =
      benchmark::Counter(double(side * side), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void NestedDissection(benchmark::State& state) {
  const std::size_t side = static_cast<std::size_t>(state.range(0));
  const std::size_t n = side * side;
  // Each grid edge appears once, as a right or downward pair: 2·side·(side − 1) pairs, for example
  // 130560 for side 256.
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<std::array<double, 3>> points(n);
  for (std::size_t y = 0; y < side; ++y) {
    for (std::size_t x = 0; x < side; ++x) {
      const std::size_t v = y * side + x;
      // The points are the grid coordinates in the plane, with z fixed at 0.
      points[v] = {double(x), double(y), 0.0};
      if (x + 1 < side) pairs.push_back({v, v + 1});
      if (y + 1 < side) pairs.push_back({v, v + side});
    }
  }
  // The graph is built before the timed loop, so only the ordering is measured.
  const sparse::Graph g = sparse::adjacency(n, pairs);
  for (auto _ : state) {
    auto order = sparse::nested_dissection(g, points);
    benchmark::DoNotOptimize(order);
  }
  state.counters["n"] = double(n);
  state.counters["ns_per_unknown"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(Matching)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(NestedDissection)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
