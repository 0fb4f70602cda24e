// Building the whole catalogue (every text, table and record of the eleven
// entries, and the model constructions of the derived ranges), and one lookup.
#include <benchmark/benchmark.h>

#include "material/catalogue/catalogue.hpp"

using namespace quarnelite::material::catalogue;

static void build_all(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(entries::all());
}
BENCHMARK(build_all);

static void lookup_and_build_material(benchmark::State& state) {
  for (auto _ : state) {
    const auto e = entry("algaas");
    benchmark::DoNotOptimize(default_model(*e).builder(296.15, 0.3));
  }
}
BENCHMARK(lookup_and_build_material);

BENCHMARK_MAIN();
