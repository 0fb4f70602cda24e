// Injection points and their per-step amounts.
#include "fdtd/points.hpp"

#include <algorithm>

#include "fdtd/simulation.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::sources {

// The cache is keyed only on the two list lengths. When either differs from the last build, every
// point is rebuilt from scratch: `sources` in order, then each set's entries in order. A stable
// sort by row then keeps that order within each row.
void Points::amounts(const Simulation& simulation, std::uint64_t n, std::size_t count) {
  const auto& grid = simulation.grid;
  const std::size_t nx = grid.nx;
  const std::size_t cells = grid.cells();
  if (simulation.sources.size() != sources_seen || simulation.currents.size() != currents_seen) {
    points.clear();
    for (std::size_t i = 0; i < simulation.sources.size(); ++i) {
      const Source& s = simulation.sources[i];
      // The cell index is x + nx (y + ny z). For example, with nx = 4 and ny = 3, cell (1, 2, 1)
      // gives 1 + 4 (2 + 3) = 21, and its row is 21 / 4 = 5.
      const std::size_t cell = s.cell[0] + nx * (s.cell[1] + grid.ny * s.cell[2]);
      if (s.component > 2 || cell >= cells) panic("a source lies outside the grid");
      // A point with no amplitude reads the real waveform of source i.
      points.push_back({i, std::nullopt, s.component, cell, cell / nx, s.field});
    }
    for (std::size_t i = 0; i < simulation.currents.size(); ++i) {
      const Applied& set = simulation.currents[i];
      for (const Entry& entry : set.entries) {
        if (entry.component > 2 || entry.cell >= cells) panic("a current entry lies outside the grid");
        // Every entry of set i carries index i, so all of them share the set's one complex
        // waveform value, each scaled by its own amplitude.
        points.push_back({i, entry.amplitude, entry.component, entry.cell, entry.cell / nx, set.field});
      }
    }
    // Stable: points of one row keep the ordinary step's order of subtraction.
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.row < b.row; });
    // The lengths are recorded only after a full build, so a later call with the same lengths
    // reuses `points`.
    sources_seen = simulation.sources.size();
    currents_seen = simulation.currents.size();
  }
  // With count 0 the points are still refreshed above, but no amounts are kept.
  if (count == 0) {
    injections.clear();
    return;
  }
  const double dt = simulation.dt;
  // Every slot is written below; unchanged in size from step to step, no work.
  injections.resize(count * points.size());
  // Each waveform is evaluated once per step, however many points share it.
  std::vector<double> real(simulation.sources.size());
  std::vector<std::complex<double>> analytic(simulation.currents.size());
  for (std::size_t s = 0; s < count; ++s) {
    // The ordinary step's times, formed the same way.
    const double t_h = static_cast<double>(n + s) * dt;
    const double t_e = dt * 0.5 + t_h;
    for (std::size_t i = 0; i < real.size(); ++i) {
      const Source& source = simulation.sources[i];
      real[i] = source.waveform.at(source.field == Field::E ? t_e : t_h);
    }
    for (std::size_t i = 0; i < analytic.size(); ++i) {
      const Applied& set = simulation.currents[i];
      analytic[i] = set.waveform.complex_at(set.field == Field::E ? t_e : t_h);
    }
    // Each injection on its own: in parallel, the same values on any number of threads.
    kernel::blocked::Injection* out = injections.data() + s * points.size();
    pool::for_chunks(points.size(), 4096, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const Point& p = points[i];
        // The index stays valid because the rebuild above runs whenever a list changed length.
        expect(p.index < (p.amplitude ? analytic.size() : real.size()), "an injection point outlived its source");
        double amount;
        if (p.amplitude) {
          const std::complex<double> w = analytic[p.index];
          const std::complex<double> a = *p.amplitude;
          // This is the real part of a w. For example, a = 1 + 2i and w = 3 + 4i give 3 - 8 = -5.
          amount = a.real() * w.real() - a.imag() * w.imag();
        } else {
          amount = real[p.index];
        }
        // Only H amounts are multiplied by dt here; E amounts keep the bare waveform value.
        if (p.field == Field::H) amount = dt * amount;
        out[i] = {p.component, p.cell, p.row, p.field, amount};
      }
    });
  }
}

}  // namespace quarnelite::fdtd::sources
