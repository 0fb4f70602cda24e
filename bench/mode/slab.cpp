// Time per guided mode of the slab solver (60 or so evaluations of the
// dispersion function each), and of the facade's sampled fields.
#include <benchmark/benchmark.h>

#include <vector>

#include "facade/slab_modes.hpp"
#include "mode/slab.hpp"

namespace {

using namespace quarnelite;

// A silica slab of the given thickness under air: about 2·d modes per polarization.
void modes(benchmark::State& state) {
  const double thickness = static_cast<double>(state.range(0));
  const auto slab = mode::slab::Slab::make(1.444, 1.5, 1.0, thickness).value();
  const auto wavelength = units::Wavelength::um(1.55).value();
  std::size_t found = 0;
  for (auto _ : state) {
    const auto list = slab.modes(mode::Polarization::Tm, wavelength);
    found = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["modes"] = static_cast<double>(found);
  state.counters["per_mode"] = benchmark::Counter(static_cast<double>(found) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(modes)->Arg(1)->Arg(10)->Arg(100);

// The facade with 1000 sample positions per mode.
void facade_fields(benchmark::State& state) {
  std::vector<double> x(1000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = -2.0 + 6.0 * static_cast<double>(i) / 999.0;
  for (auto _ : state) {
    auto list = facade::slab_modes(1.444, 3.476, 1.0, 2.0, "te", 1.55, x);
    benchmark::DoNotOptimize(list->data());
  }
}
BENCHMARK(facade_fields);

}  // namespace

BENCHMARK_MAIN();
