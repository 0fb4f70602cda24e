// Microseconds per wavelength point of compiled circuits: cascades of
// two-port sections and N-stage coupler lattices, on one thread and on all.
#include <benchmark/benchmark.h>

#include <complex>
#include <memory>

#include "circuit/solve.hpp"
#include "circuit/spectrum.hpp"
#include "pool/pool.hpp"

namespace {

using namespace quarnelite;
using namespace quarnelite::circuit;
using C = std::complex<double>;

// A lossy section of waveguide with a small reflection.
class Section final : public Component {
 public:
  Section() : ports_(circuit::ports(std::vector<std::string>{"o1", "o2"})) {}
  std::string debug() const override { return "Section"; }
  std::string_view kind() const override { return "section"; }
  std::span<const Port> ports() const override { return ports_; }
  std::span<const Parameter> parameters() const override { return {}; }
  Result<SMatrix> s_matrix(std::span<const double>, units::Wavelength w) const override {
    // The transmission has magnitude 0.999 and phase 2π·2.4·10/w.value(), an index of 2.4 over a
    // length of 10 in the wavelength's units; for w.value() of 1.55 that is 2π·24/1.55, about 97.3
    // rad.
    const C t = std::polar(0.999, 2 * M_PI * 2.4 * 10.0 / w.value());
    // Both reflections are 0.01 and both transmissions are t, so the matrix is symmetric, i.e.
    // reciprocal.
    return SMatrix::from_fn(2, [&](std::size_t i, std::size_t j) { return i == j ? C(0.01) : t; });
  }
  Provenance provenance() const override { return {}; }

 private:
  std::vector<Port> ports_;
};

// An ideal 50/50 coupler whose matrix ignores the wavelength: o1 and o2 couple only to o3 and o4,
// with no reflection.
class Coupler final : public Component {
 public:
  Coupler() : ports_(circuit::ports(std::vector<std::string>{"o1", "o2", "o3", "o4"})) {}
  std::string debug() const override { return "Coupler"; }
  std::string_view kind() const override { return "coupler"; }
  std::span<const Port> ports() const override { return ports_; }
  std::span<const Parameter> parameters() const override { return {}; }
  Result<SMatrix> s_matrix(std::span<const double>, units::Wavelength) const override {
    // With t and k both √0.5, each row's power is 0.5 + 0.5 = 1, so no light is lost.
    const double t = std::sqrt(0.5), k = std::sqrt(0.5);
    SMatrix s = SMatrix::zeros(4);
    // Bar paths are o1↔o3 and o2↔o4 with amplitude t; indices are zero-based port positions.
    s(0, 2) = s(2, 0) = s(1, 3) = s(3, 1) = t;
    // Cross paths are o1↔o4 and o2↔o3, carrying the 90-degree phase i·k.
    s(0, 3) = s(3, 0) = s(1, 2) = s(2, 1) = C(0, k);
    return s;
  }
  Provenance provenance() const override { return {}; }

 private:
  std::vector<Port> ports_;
};

solve::Circuit cascade(std::size_t n) {
  netlist::Netlist net;
  // One Section instance serves as every node; it has no parameters, so sharing it is enough.
  auto section = std::make_shared<Section>();
  // Nodes are s0 to s(n−1), chained o2 to o1; the ends become ports "in" and "out".
  for (std::size_t i = 0; i < n; ++i) (void)net.add("s" + std::to_string(i), section);
  for (std::size_t i = 0; i + 1 < n; ++i)
    (void)net.connect("s" + std::to_string(i) + ".o2", "s" + std::to_string(i + 1) + ".o1");
  (void)net.expose("in", "s0.o1");
  (void)net.expose("out", "s" + std::to_string(n - 1) + ".o2");
  return *net.compile();
}

// Couplers c0..cN joined by two arms each (an N-stage lattice filter).
solve::Circuit lattice(std::size_t stages) {
  netlist::Netlist net;
  // stages + 1 couplers, with two arms between each neighbouring pair.
  auto coupler = std::make_shared<Coupler>();
  // Both arms share one Section, so they have equal length and no path imbalance.
  auto arm = std::make_shared<Section>();
  for (std::size_t i = 0; i <= stages; ++i) (void)net.add("c" + std::to_string(i), coupler);
  for (std::size_t i = 0; i < stages; ++i) {
    const std::string c = "c" + std::to_string(i), d = "c" + std::to_string(i + 1);
    const std::string top = "t" + std::to_string(i), bottom = "b" + std::to_string(i);
    (void)net.add(top, arm);
    (void)net.add(bottom, arm);
    (void)net.connect(c + ".o3", top + ".o1");
    (void)net.connect(top + ".o2", d + ".o1");
    (void)net.connect(c + ".o4", bottom + ".o1");
    (void)net.connect(bottom + ".o2", d + ".o2");
  }
  (void)net.expose("in1", "c0.o1");
  (void)net.expose("in2", "c0.o2");
  (void)net.expose("out1", "c" + std::to_string(stages) + ".o3");
  (void)net.expose("out2", "c" + std::to_string(stages) + ".o4");
  return *net.compile();
}

void run(benchmark::State& state, const solve::Circuit& c) {
  // A second argument of 0 means the pool's full thread count.
  const std::size_t threads = state.range(1) == 0 ? pool::threads() : std::size_t(state.range(1));
  std::vector<units::Wavelength> w;
  // 256 points from 1.5 um up to 1.5 + 0.0004·255 = 1.602 um.
  for (int i = 0; i < 256; ++i) w.push_back(*units::Wavelength::um(1.5 + 0.0004 * i));
  for (auto _ : state) {
    pool::with_threads(threads, [&] {
      auto s = Spectrum::of(c, w, c.values());
      benchmark::DoNotOptimize(s);
    });
  }
  // Inverted rate of (points x 1e-6): microseconds of wall time per point.
  state.counters["us_per_point"] = benchmark::Counter(double(w.size()) * double(state.iterations()) * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["threads"] = double(threads);
  state.counters["unknowns"] = double(c.unknowns());
}

// The circuit is built and compiled before run is called, so its construction stays outside the
// timed loop.
void BM_Cascade(benchmark::State& state) { run(state, cascade(std::size_t(state.range(0)))); }
void BM_Lattice(benchmark::State& state) { run(state, lattice(std::size_t(state.range(0)))); }

// Second argument: threads (0 = all).
BENCHMARK(BM_Cascade)->ArgsProduct({{10, 100, 1000}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
// The product gives six runs: stages 4, 32 and 256, each on 1 thread and on all. Real time is used
// so that wall time counts across threads.
BENCHMARK(BM_Lattice)->ArgsProduct({{4, 32, 256}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
