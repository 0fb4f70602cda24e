// Read and write speed of Touchstone files of about 100 MB: 2-port and
// 32-port, Version 1 and 2.0, RI data written at full precision.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <tuple>
#include <random>
#include <unistd.h>

#include "compact/touchstone.hpp"
#include "facade/touchstone.hpp"

namespace {

using namespace quarnelite::compact::touchstone;
using C = std::complex<double>;

// Random RI data with about `bytes` of text when written shortest.
Touchstone record(std::size_t ports, std::size_t bytes, Version version) {
  std::mt19937_64 rng(ports);
  std::uniform_real_distribution<double> value(-1, 1);
  const std::size_t per_frequency = ports * ports * 2 * 23 + 24;  // ~23 characters a value
  const std::size_t count = std::max<std::size_t>(1, bytes / per_frequency);
  std::vector<double> f;
  std::vector<Matrix> m;
  for (std::size_t k = 0; k < count; ++k) {
    f.push_back(1e9 + 1e3 * double(k));
    Matrix mat(ports, std::vector<C>(ports));
    for (auto& row : mat)
      for (auto& z : row) z = C(value(rng), value(rng));
    m.push_back(std::move(mat));
  }
  Touchstone t = *Touchstone::s_parameters(std::move(f), std::move(m));
  t.version = version;
  t.two_port_order = TwoPortOrder::Order21_12;
  return t;
}

// Data written shortest (up to 17 digits) or with 9 significant digits, as
// instruments commonly write them.
const std::string& text_of(std::size_t ports, Version version, int digits) {
  static std::map<std::tuple<std::size_t, int, int>, std::string> cache;
  auto& slot = cache[{ports, int(version), digits}];
  if (slot.empty()) {
    const std::size_t size = digits ? 170'000'000 : 100'000'000;  // ~100 MB either way
    slot = digits ? *record(ports, size, version).write(unsigned(digits)) : *record(ports, size, version).write();
  }
  return slot;
}

// Freeing a record (one allocation per matrix row) is not reading: it is
// timed apart, as the counter "free_ms".
template <typename Record>
void release(benchmark::State& state, Record& record) {
  state.PauseTiming();
  const auto start = std::chrono::steady_clock::now();
  record = Record();
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  state.counters["free_ms"] = spent.count();
  state.ResumeTiming();
}

void BM_Parse(benchmark::State& state) {
  const auto version = state.range(1) == 1 ? Version::One : Version::Two;
  const std::string& text = text_of(std::size_t(state.range(0)), version, int(state.range(2)));
  for (auto _ : state) {
    auto t = Touchstone::parse_named(text, std::nullopt, "bench");
    if (!t) state.SkipWithError(t.error().message().c_str());
    benchmark::DoNotOptimize(t);
    release(state, t);
  }
  state.SetBytesProcessed(std::int64_t(text.size()) * state.iterations());
}

void BM_ReadFile(benchmark::State& state) {
  const auto version = state.range(1) == 1 ? Version::One : Version::Two;
  const std::string& text = text_of(std::size_t(state.range(0)), version, int(state.range(2)));
  const std::string path = "/tmp/quarnelite_bench_" + std::to_string(::getpid()) + ".s" +
                           std::to_string(state.range(0)) + "p";
  std::ofstream(path, std::ios::binary) << text;
  for (auto _ : state) {
    auto t = Touchstone::read(path);
    if (!t) state.SkipWithError(t.error().message().c_str());
    benchmark::DoNotOptimize(t);
    release(state, t);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(std::int64_t(text.size()) * state.iterations());
}

// What read_touchstone does under Python before the dict: the file straight
// into one flat spectrum, freed inside the timing (a single array).
void BM_ReadSpectrum(benchmark::State& state) {
  const auto version = state.range(1) == 1 ? Version::One : Version::Two;
  const std::string& text = text_of(std::size_t(state.range(0)), version, int(state.range(2)));
  const std::string path = "/tmp/quarnelite_bench_" + std::to_string(::getpid()) + ".s" +
                           std::to_string(state.range(0)) + "p";
  std::ofstream(path, std::ios::binary) << text;
  for (auto _ : state) {
    auto s = quarnelite::facade::read_touchstone(path, "physics");
    if (!s) state.SkipWithError(s.error().message().c_str());
    benchmark::DoNotOptimize(s);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(std::int64_t(text.size()) * state.iterations());
}

void BM_Write(benchmark::State& state) {
  const auto version = state.range(1) == 1 ? Version::One : Version::Two;
  const Touchstone t = record(std::size_t(state.range(0)), 100'000'000, version);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto text = t.write();
    bytes = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
}

// Arguments: ports, version (1 or 2), significant digits (0: shortest).
BENCHMARK(BM_Parse)->ArgsProduct({{2, 32}, {1, 2}, {0, 9}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFile)->ArgsProduct({{2, 32}, {1, 2}, {0, 9}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadSpectrum)->ArgsProduct({{2, 32}, {1, 2}, {0, 9}})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Write)->ArgsProduct({{2, 32}, {1, 2}})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
