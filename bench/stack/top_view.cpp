// A 2000 x 2000 top view with 0, 9 and 10,000 shapes in the layer, and the
// heap allocations per material_at query (counted by a replaced operator new).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "stack/structure.hpp"

namespace {
std::atomic<std::size_t> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would read as a failure, so a zero-byte request asks for one
  // byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both deletes use free, pairing with the malloc in the replaced new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace quarnelite;

// Shapes alternate between rectangles for even i and circles for odd i, with centres uniform over
// the 20 × 20 square; the fixed seed makes the layout repeatable.
stack::Structure structure(int shapes) {
  stack::Structure s(stack::LayerStack::soi_220());
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(0.0, 20.0);
  for (int i = 0; i < shapes; ++i) {
    const geometry::Point c{u(rng), u(rng)};
    if (i % 2) (void)s.draw("Si", geometry::Shape::Circle{0.08, c});
    else (void)s.draw("Si", geometry::Shape::Rectangle{{0.15, 0.1}, c});
  }
  return s;
}

void TopView2000(benchmark::State& state) {
  const stack::Structure s = structure(static_cast<int>(state.range(0)));
  (void)s.indexes();
  for (auto _ : state) {
    // The range 0 to 20 at step 0.01 gives 2000 samples on each axis, which is the 2000 × 2000
    // counted below.
    auto r = s.top_view("Si", 0, 20, 0, 20, 0.01, 1.55);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 2000 * 2000);
}
BENCHMARK(TopView2000)->Arg(0)->Arg(9)->Arg(10000)->Unit(benchmark::kMillisecond);

void MaterialAt(benchmark::State& state) {
  const stack::Structure s = structure(static_cast<int>(state.range(0)));
  (void)s.material_at(0, 0, 2.1);  // builds the cache
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 20.0);
  std::vector<std::pair<double, double>> points(4096);
  for (auto& p : points) p = {u(rng), u(rng)};
  std::size_t silicon = 0;
  // The counter is read after all setup, so only allocations made by the queries are counted.
  const std::size_t before = allocations.load();
  for (auto _ : state) {
    // Counts the results whose material name has two characters, which gives DoNotOptimize a value
    // that depends on every query.
    for (const auto& [x, y] : points) silicon += s.material_at(x, y, 2.1).name().size() == 2;
    benchmark::DoNotOptimize(silicon);
  }
  const double queries = static_cast<double>(state.iterations()) * points.size();
  // The average number of allocations per query, taken over all iterations and all 4096 points.
  state.counters["allocs_per_query"] = static_cast<double>(allocations.load() - before) / queries;
  state.SetItemsProcessed(static_cast<int64_t>(queries));
}
BENCHMARK(MaterialAt)->Arg(0)->Arg(9)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
