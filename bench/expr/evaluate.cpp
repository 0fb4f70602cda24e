// Parsing and evaluating typical task expressions. Evaluation runs on a fixed
// 64-value stack with no allocation, so a run should cost tens of ns.
#include <benchmark/benchmark.h>

#include <vector>

#include "expr/parameters.hpp"
#include "expr/parse/expr.hpp"

using namespace quarnelite::expr;

namespace {

Scope bench_scope() {
  Scope scope = Scope::make();
  (void)scope.define("w", Dim{1, 0});
  (void)scope.define("h", Dim{1, 0});
  (void)scope.define("n", Dim{0, 0});
  return scope;
}

const char* texts[] = {"500 nm", "2*w + 0.1 um", "sqrt(w^2 + h^2) * sin(30 deg)",
                       "piecewise(n < 1, w, n < 2, 2*w, if(n > 5, h, w + h))"};

void parse(benchmark::State& state) {
  const Scope scope = bench_scope();
  const char* text = texts[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(parse::Expr::parse(text, scope));
  state.SetLabel(text);
}
BENCHMARK(parse)->DenseRange(0, 3);

void run(benchmark::State& state) {
  const Scope scope = bench_scope();
  const auto e = parse::Expr::parse(texts[state.range(0)], scope);
  std::vector<double> values(scope.size(), 0.0);
  values[7] = 0.5;
  values[8] = 0.22;
  values[9] = 3;
  for (auto _ : state) benchmark::DoNotOptimize(e->run(values));
  state.SetLabel(texts[state.range(0)]);
}
BENCHMARK(run)->DenseRange(0, 3);

void sweep_point(benchmark::State& state) {
  // Pinning one of 20 chained parameters and evaluating all of them again.
  std::vector<std::pair<std::string, std::string>> list{{"p0", "1 um"}};
  for (int k = 1; k < 20; ++k) list.emplace_back("p" + std::to_string(k), "p" + std::to_string(k - 1) + " * 1.01 + 1 nm");
  const auto p = Parameters::make(list);
  double v = 1;
  for (auto _ : state) benchmark::DoNotOptimize(p->with("p0", v += 1e-9));
}
BENCHMARK(sweep_point);

}  // namespace

BENCHMARK_MAIN();
