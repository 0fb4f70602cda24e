// The adjoint gradient of a circuit: one forward and one transposed solve on
// the same factors, whatever the number of parameters. A cascade of 100
// two-port sections of which 1, 10 or 100 are phase shifters (the rest fixed
// sections); the solve alone is the reference.
#include <benchmark/benchmark.h>

#include <memory>

#include "circuit/components/waveguide.hpp"
#include "circuit/fixed.hpp"
#include "circuit/solve.hpp"

namespace {

using namespace quarnelite;
using namespace quarnelite::circuit;

solve::Circuit cascade(std::size_t sections, std::size_t tunable) {
  netlist::Netlist net;
  auto shifter = std::make_shared<components::waveguide::PhaseShifter>();
  auto fixed = std::make_shared<Fixed>(*Fixed::make("fixed", std::vector<std::string>{"o1", "o2"},
                                                    *SMatrix::from_rows({{0.01, 0.99}, {0.99, 0.01}})));
  const std::size_t every = sections / tunable;
  for (std::size_t i = 0; i < sections; ++i) {
    const bool tuned = i % every == 0;
    (void)net.add("s" + std::to_string(i), tuned ? ComponentPtr(shifter) : ComponentPtr(fixed));
    if (tuned) (void)net.set("s" + std::to_string(i), "phase", 0.1 * double(i % 7));
  }
  for (std::size_t i = 0; i + 1 < sections; ++i)
    (void)net.connect("s" + std::to_string(i) + ".o2", "s" + std::to_string(i + 1) + ".o1");
  (void)net.expose("in", "s0.o1");
  (void)net.expose("out", "s" + std::to_string(sections - 1) + ".o2");
  return *net.compile();
}

void BM_Solve(benchmark::State& state) {
  const auto c = cascade(100, std::size_t(state.range(0)));
  const auto w = *units::Wavelength::um(1.55);
  for (auto _ : state) benchmark::DoNotOptimize(c.solve(c.values(), w));
  state.counters["parameters"] = double(c.parameters().size());
}

void BM_Gradient(benchmark::State& state) {
  const auto c = cascade(100, std::size_t(state.range(0)));
  const auto w = *units::Wavelength::um(1.55);
  for (auto _ : state) benchmark::DoNotOptimize(c.jacobian(c.values(), w));
  state.counters["parameters"] = double(c.parameters().size());
}

BENCHMARK(BM_Solve)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Gradient)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
