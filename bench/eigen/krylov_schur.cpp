// Shift-invert Krylov-Schur: 6 eigenvalues nearest a shift of a complex
// 5-point operator on a 448 x 448 grid (n = 200704): time, factorisations and
// solves of (A - sigma I).
#include <benchmark/benchmark.h>

#include <cmath>

#include "eigen/krylov_schur.hpp"

namespace {

using quarnelite::eigen::Complex;
using quarnelite::eigen::Triplet;

// The Laplacian plus a lossy linear potential with incommensurate slopes:
// complex symmetric, with simple low eigenvalues.
std::vector<Triplet> grid(std::size_t side) {
  std::vector<Triplet> t;
  auto at = [&](std::size_t i, std::size_t j) { return i * side + j; };
  for (std::size_t i = 0; i < side; ++i)
    for (std::size_t j = 0; j < side; ++j) {
      const double x = static_cast<double>(i) / side, y = static_cast<double>(j) / side;
      const Complex v = Complex(0.02, 0.002) * x + Complex(0.02 * std::sqrt(2.0), 0.001) * y;
      t.push_back({at(i, j), at(i, j), 4.0 + v});
      if (i > 0) t.push_back({at(i, j), at(i - 1, j), -1.0});
      if (i + 1 < side) t.push_back({at(i, j), at(i + 1, j), -1.0});
      if (j > 0) t.push_back({at(i, j), at(i, j - 1), -1.0});
      if (j + 1 < side) t.push_back({at(i, j), at(i, j + 1), -1.0});
    }
  return t;
}

void near_shift(benchmark::State& state) {
  const auto side = static_cast<std::size_t>(state.range(0));
  const auto triplets = grid(side);
  std::size_t solves = 0, restarts = 0;
  for (auto _ : state) {
    auto out = quarnelite::eigen::krylov_schur(side * side, triplets, 6, std::nullopt, Complex(0.01, 0.001), 1e-10,
                                               [] { return false; });
    if (!out || !*out) {
      state.SkipWithError("no convergence");
      return;
    }
    solves = (*out)->record.solves;
    restarts = (*out)->record.restarts;
  }
  state.counters["n"] = static_cast<double>(side * side);
  state.counters["factorisations"] = 1;
  state.counters["solves"] = static_cast<double>(solves);
  state.counters["restarts"] = static_cast<double>(restarts);
}
BENCHMARK(near_shift)->Arg(448)->Unit(benchmark::kSecond)->Iterations(1);

// The factorisation of A - sigma I alone, for the share of the total.
void factorise(benchmark::State& state) {
  const auto side = static_cast<std::size_t>(state.range(0));
  const auto triplets = grid(side);
  for (auto _ : state) {
    auto op = quarnelite::eigen::Shifted::create(side * side, triplets, Complex(0.01, 0.001));
    if (!op) state.SkipWithError("singular");
    benchmark::DoNotOptimize(op);
  }
}
BENCHMARK(factorise)->Arg(448)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
