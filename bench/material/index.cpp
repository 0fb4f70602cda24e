// Index evaluations per second for each kind of dispersion model.
#include <benchmark/benchmark.h>

#include <vector>

#include "material/material.hpp"

using namespace quarnelite::material;

namespace {

// Maps the benchmark argument to one model per kind; 9, and any value past 8, falls to the default
// Oscillator.
Model make(int kind) {
  // Built once and shared by case 1 and case 7, which adds an extinction spline over the same
  // Sellmeier terms.
  const Sellmeier silica{{{0.6961663, 0.0684043}, {0.4079426, 0.1162414}, {0.8974794, 9.896161}}, 1.0};
  switch (kind) {
    case 0: return Constant{3.48, 0.001};
    case 1: return silica;
    case 2: return Cauchy{{1.45, 0.0036, 0.0001}};
    case 3: return Drude{1.0, 2.2, 0.005};
    case 4: return Lorentz{{{0.7, 10.0, 0.01}, {0.9, 0.1, 0.001}}, 1.0};
    case 5: return silicon().model();
    case 6: return Formula{1, {0, 0.6961663, 0.0684043, 0.4079426, 0.1162414, 0.8974794, 9.896161}};
    case 7: return WithExtinction(silica, Spline::natural({1.2, 1.4, 1.6, 1.8, 2.0}, {1e-4, 2e-4, 3e-4, 2e-4, 1e-4}));
    case 8: return LogForm{1.5, 2.8, 3.6, 4.4, 0.5, 0.3, 0.2};
    default: return Oscillator{3.5, 20.0, 1.4};
  }
}

// 64 wavelengths across 1.25 to 1.95 um, so that table lookups move around.
std::vector<double> wavelengths() {
  std::vector<double> w(64);
  // Since 37 is odd, i times 37 mod 64 visits each of 0..63 once, so every grid point 1.25 + 0.7
  // k/64 appears once in scrambled order: i = 1 gives k = 37 (about 1.655 um), i = 2 gives k = 10
  // (about 1.359 um).
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = 1.25 + 0.7 * static_cast<double>((i * 37) % 64) / 64.0;
  return w;
}

void index(benchmark::State& state) {
  // Model and wavelengths are made before the timed loop, so only evaluations are measured.
  const Model model = make(static_cast<int>(state.range(0)));
  const auto w = wavelengths();
  state.SetLabel(model.kind_name());
  for (auto _ : state)
    for (const double lambda : w) benchmark::DoNotOptimize(model.index(lambda));
  // Counting each wavelength as an item makes the reported rate evaluations per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.size()));
}

void index_and_slope(benchmark::State& state) {
  const Model model = make(static_cast<int>(state.range(0)));
  const auto w = wavelengths();
  state.SetLabel(model.kind_name());
  for (auto _ : state)
    for (const double lambda : w) benchmark::DoNotOptimize(model.index_and_slope(lambda));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w.size()));
}

}  // namespace

// DenseRange(0, 9) runs all ten cases of make, the default included.
BENCHMARK(index)->DenseRange(0, 9);
BENCHMARK(index_and_slope)->DenseRange(0, 9);
BENCHMARK_MAIN();
