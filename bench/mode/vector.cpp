// Full-vector modes of a silicon strip (n 3.476, 0.5 x 0.22 um, in n 1.444)
// at 1.55 um: the operator's assembly, one solve of TE0 and TM0, a sweep of
// wavelengths solved one by one, and the peak resident memory of a solve.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <vector>

#include "backend/matrix.hpp"
#include "backend/registry.hpp"
#include "eigen/krylov_schur.hpp"
#include "mode/vector/graded_nodes.hpp"
#include "mode/vector/operator.hpp"
#include "mode/vector/search.hpp"
#include "pool/pool.hpp"

namespace {

using namespace quarnelite;
using namespace quarnelite::mode::vector;

// The strip in a window 2 um wide (1.6 um tall by default) on a uniform grid
// of spacing h, nodes on the strip's edges.
CrossSection strip(double h, double bottom = -0.7, double top = 0.9) {
  auto x = graded_nodes(-1.0, 1.0, std::vector<double>{-0.25, 0.25}, -1.0, 1.0, h, 0.0, h);
  auto y = graded_nodes(bottom, top, std::vector<double>{0.0, 0.22}, bottom, top, h, 0.0, h);
  std::vector<Permittivity> cells;
  for (std::size_t ix = 0; ix + 1 < x.size(); ++ix)
    for (std::size_t iy = 0; iy + 1 < y.size(); ++iy) {
      const double xc = 0.5 * (x[ix] + x[ix + 1]), yc = 0.5 * (y[iy] + y[iy + 1]);
      const double n = std::abs(xc) < 0.25 && yc > 0.0 && yc < 0.22 ? 3.476 : 1.444;
      cells.push_back(Permittivity::isotropic(n * n));
    }
  return CrossSection::make(std::move(x), std::move(y), std::move(cells)).value();
}

double spacing(const benchmark::State& state) { return 1.0 / static_cast<double>(state.range(0)); }

void peak_rss(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Argument: nodes per um.
void assembly(benchmark::State& state) {
  const auto cs = strip(spacing(state));
  for (auto _ : state) {
    auto triplets = assemble(cs, 16.0);
    benchmark::DoNotOptimize(triplets.data());
  }
  state.counters["unknowns"] = static_cast<double>(cs.unknowns());
}
BENCHMARK(assembly)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void solve(benchmark::State& state) {
  const auto cs = strip(spacing(state));
  double n_eff = 0.0;
  for (auto _ : state) {
    auto modes = modes_until(cs, 1.55, 2, std::nullopt, [] { return false; });
    n_eff = modes.value()->at(0).effective_index().real();
  }
  state.counters["unknowns"] = static_cast<double>(cs.unknowns());
  state.counters["n_eff_TE0"] = n_eff;
  peak_rss(state);
}
BENCHMARK(solve)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The same solve on one thread of the pool: the like-for-like figure
// against a single-threaded peer.
void solve_one_thread(benchmark::State& state) {
  pool::with_threads(1, [&] { solve(state); });
}
BENCHMARK(solve_one_thread)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// Where a solve's time goes: the Krylov-Schur call as modes_until makes it
// (shift at the highest index, node positions for the ordering), with the
// factorisation alone and one triangular solve pair timed beside it, and
// the count of solves and restarts. Second argument: threads (0: all).
void solve_parts(benchmark::State& state) {
  const auto cs = strip(spacing(state));
  const double k0 = 2 * 3.141592653589793 / 1.55;
  const auto triplets = assemble(cs, k0 * k0);
  const auto list = unknowns(cs);
  std::vector<std::array<double, 3>> points;
  for (const auto& [c, node] : list) points.push_back({cs.x()[node / cs.ny()], cs.y()[node % cs.ny()], 0.0});
  const std::complex<double> sigma = k0 * k0 * (3.476 * 3.476);
  const std::size_t n = cs.unknowns();
  const auto threads = static_cast<std::size_t>(state.range(1));
  pool::with_threads(threads == 0 ? pool::threads() : threads, [&] {
    using Clock = std::chrono::steady_clock;
    double factor_s = 0.0, solve_s = 0.0, solves = 0.0, restarts = 0.0;
    for (auto _ : state) {
      eigen::Options options;
      options.factoring.points = std::span<const std::array<double, 3>>(points);
      auto solved = eigen::krylov_schur(n, triplets, 2, sigma, 1e-9, [] { return false; }, options);
      solves = static_cast<double>(solved.value()->record.solves);
      restarts = static_cast<double>(solved.value()->record.restarts);
      state.PauseTiming();
      const auto t0 = Clock::now();
      auto shifted = eigen::Shifted::create(n, triplets, sigma, options.factoring).value();
      const auto t1 = Clock::now();
      std::vector<std::complex<double>> v(n, 1.0);
      for (int i = 0; i < 5; ++i) v = shifted.solve(v);
      const auto t2 = Clock::now();
      factor_s = std::chrono::duration<double>(t1 - t0).count();
      solve_s = std::chrono::duration<double>(t2 - t1).count() / 5;
      state.ResumeTiming();
    }
    state.counters["factor_ms"] = factor_s * 1e3;
    state.counters["one_solve_ms"] = solve_s * 1e3;
    state.counters["solves"] = solves;
    state.counters["restarts"] = restarts;
  });
}
BENCHMARK(solve_parts)->Args({50, 1})->Args({100, 1})->Args({100, 0})->Args({150, 0})->Unit(benchmark::kMillisecond);

// The factorisation of A - sigma I alone: the library's sparse LU behind
// eigen::Shifted, and the own multifrontal LU through the registry (with the
// node positions for nested dissection), analysis included.
void factor_library(benchmark::State& state) {
  const auto cs = strip(spacing(state));
  const double k0 = 2 * 3.141592653589793 / 1.55;
  const auto triplets = assemble(cs, k0 * k0);
  for (auto _ : state) {
    auto shifted = eigen::Shifted::create(cs.unknowns(), triplets, k0 * k0 * 3.476 * 3.476);
    benchmark::DoNotOptimize(shifted->size());
  }
  peak_rss(state);
}
BENCHMARK(factor_library)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

void factor_own(benchmark::State& state) {
  const auto cs = strip(spacing(state));
  const double k0 = 2 * 3.141592653589793 / 1.55;
  auto triplets = assemble(cs, k0 * k0);
  const std::size_t n = cs.unknowns();
  for (std::size_t d = 0; d < n; ++d) triplets.push_back({d, d, -k0 * k0 * 3.476 * 3.476});
  // Compressed columns, repeats summed.
  std::vector<std::vector<std::pair<std::size_t, std::complex<double>>>> columns(n);
  for (const auto& t : triplets) columns[t.column].emplace_back(t.row, t.value);
  std::vector<std::size_t> starts{0}, rows;
  std::vector<std::complex<double>> values;
  for (auto& column : columns) {
    std::stable_sort(column.begin(), column.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [r, v] : column) {
      if (!rows.empty() && rows.size() > starts.back() && rows.back() == r) values.back() += v;
      else rows.push_back(r), values.push_back(v);
    }
    starts.push_back(rows.size());
  }
  const auto list = unknowns(cs);
  std::vector<backend::Point> points;
  for (const auto& [c, node] : list) points.push_back({cs.x()[node / cs.ny()], cs.y()[node % cs.ny()], 0.0});
  const auto matrix = backend::Matrix::make(n, starts, rows, values, backend::Form::General).value().with_points(points).value();
  const auto solver = backend::direct(backend::Choice::own()).value();
  for (auto _ : state) {
    auto analysis = solver->analyse(matrix).value();
    auto factors = analysis->factorize(matrix);
    benchmark::DoNotOptimize(factors->get());
  }
  peak_rss(state);
}
BENCHMARK(factor_own)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// 101 wavelengths from 1.5 to 1.6 um, each solved afresh.
void sweep_one_by_one(benchmark::State& state) {
  const auto cs = strip(spacing(state));
  for (auto _ : state)
    for (int i = 0; i <= 100; ++i) {
      auto modes = modes_until(cs, 1.5 + 0.001 * i, 2, std::nullopt, [] { return false; });
      benchmark::DoNotOptimize(modes->value().data());
    }
  state.counters["unknowns"] = static_cast<double>(cs.unknowns());
}
BENCHMARK(sweep_one_by_one)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same 101 wavelengths through the sweep entry: 8 runs of up to 13
// wavelengths side by side on the pool, each with one analysis and each solve
// after a run's first started from the previous wavelength's modes.
void sweep(benchmark::State& state) {
  const auto cs = strip(spacing(state));
  std::vector<double> wavelengths;
  for (int i = 0; i <= 100; ++i) wavelengths.push_back(1.5 + 0.001 * i);
  for (auto _ : state) {
    auto modes = sweep_until(cs, wavelengths, 2, std::nullopt, [] { return false; });
    benchmark::DoNotOptimize(modes->value().data());
  }
  state.counters["unknowns"] = static_cast<double>(cs.unknowns());
  peak_rss(state);
}
BENCHMARK(sweep)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 1000 x 1000 node cross-section (2e6 unknowns), TE0 and TM0: run alone
// (--benchmark_filter=large) for its peak resident memory (expected near 10 GB).
void large(benchmark::State& state) {
  const double h = 2.0 / 999.0;
  auto cs = strip(h, -0.9, 1.1);
  for (auto _ : state) {
    auto modes = modes_until(cs, 1.55, 2, std::nullopt, [] { return false; });
    benchmark::DoNotOptimize(modes->value().data());
  }
  state.counters["unknowns"] = static_cast<double>(cs.unknowns());
  peak_rss(state);
}
BENCHMARK(large)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
