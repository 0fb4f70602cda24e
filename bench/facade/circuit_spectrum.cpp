// Time per wavelength point of circuit_spectrum, netlist text to flat
// spectrum: a Mach-Zehnder interferometer, an all-pass ring made of a
// coupler and a waveguide loop, and a cascade of eight such rings; 1000
// wavelengths on one thread and on all. bench/facade/sax_peer.py times SAX
// on the same netlists.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "facade/circuit.hpp"
#include "pool/pool.hpp"

namespace {

using namespace quarnelite;

constexpr const char* guide = R"("wavelength_um": 1.55, "n_eff": 2.4, "n_g": 4.2)";

std::string mzi() {
  return fmt::format(R"({{"instances": {{"c1": {{"kind": "coupler"}},
    "top": {{"kind": "waveguide", {0}, "dispersion_ps_per_nm_km": 1200, "length": 100}},
    "bottom": {{"kind": "waveguide", {0}, "dispersion_ps_per_nm_km": 1200, "length": 160}},
    "c2": {{"kind": "coupler"}}}},
    "connections": [["c1.o4", "top.o1"], ["top.o2", "c2.o1"], ["c1.o3", "bottom.o1"], ["bottom.o2", "c2.o2"]],
    "ports": {{"in": "c1.o1", "in2": "c1.o2", "cross": "c2.o3", "bar": "c2.o4"}}}})",
                     guide);
}

// `count` coupler-and-loop rings, each one's through port feeding the next.
std::string rings(std::size_t count) {
  std::string instances, connections;
  for (std::size_t k = 0; k < count; ++k) {
    instances += fmt::format(R"({}"c{}": {{"kind": "coupler", "coupling": 0.2}},
      "w{}": {{"kind": "waveguide", {}, "length": {}, "loss": 3}})",
                             k ? ", " : "", k, k, guide, 80 + 10 * k);
    connections += fmt::format(R"({}["c{}.o3", "w{}.o1"], ["w{}.o2", "c{}.o2"])", k ? ", " : "", k, k, k, k);
    if (k + 1 < count) connections += fmt::format(R"(, ["c{}.o4", "c{}.o1"])", k, k + 1);
  }
  return fmt::format(R"({{"instances": {{{}}}, "connections": [{}], "ports": {{"in": "c0.o1", "through": "c{}.o4"}}}})",
                     instances, connections, count - 1);
}

void run(benchmark::State& state, const std::string& netlist) {
  const std::size_t threads = state.range(0) == 0 ? pool::threads() : std::size_t(state.range(0));
  std::vector<double> w;
  for (int i = 0; i < 1000; ++i) w.push_back(1.5 + 0.0001 * i);
  const auto call = [&] {
    auto s = facade::circuit::circuit_spectrum(netlist, w);
    if (!s) state.SkipWithError(s.error().message().c_str());
    benchmark::DoNotOptimize(s);
  };
  for (auto _ : state) {
    // All threads: the process's own pool, as a call from Python runs; a
    // limit needs an arena of its own, made afresh every call.
    if (state.range(0) == 0)
      call();
    else
      pool::with_threads(threads, call);
  }
  // Inverted rate of (points x 1e-6): microseconds of wall time per point.
  state.counters["us_per_point"] = benchmark::Counter(double(w.size()) * double(state.iterations()) * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["threads"] = double(threads);
}

// What every call pays once, whatever the wavelength count: reading the
// netlist, building and compiling the circuit (one wavelength, one thread).
void BM_Setup(benchmark::State& state) {
  const std::string netlist = state.range(0) == 0 ? mzi() : rings(std::size_t(state.range(0)));
  const std::vector<double> w{1.55};
  for (auto _ : state) {
    pool::with_threads(1, [&] {
      auto s = facade::circuit::circuit_spectrum(netlist, w);
      if (!s) state.SkipWithError(s.error().message().c_str());
      benchmark::DoNotOptimize(s);
    });
  }
}

void BM_Mzi(benchmark::State& state) { run(state, mzi()); }
void BM_Ring(benchmark::State& state) { run(state, rings(1)); }
void BM_RingCascade(benchmark::State& state) { run(state, rings(8)); }

// Argument: threads (0 = all).
BENCHMARK(BM_Mzi)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ring)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RingCascade)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument: 0 for the MZI, else the number of rings.
BENCHMARK(BM_Setup)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
