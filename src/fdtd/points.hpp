#pragma once
// The simulation's current sources flattened into single-cell injection
// points sorted by row, so that the blocked kernel finds a row's sources
// without searching; and the amounts those points inject, step by step.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fdtd/field.hpp"
#include "fdtd/kernel/injection.hpp"

namespace quarnelite::fdtd {
class Simulation;
}

namespace quarnelite::fdtd::sources {

// One driven cell.
struct Point {
  std::size_t index;                              // position of its entry in `sources` or its set in `currents`
  std::optional<std::complex<double>> amplitude;  // none for a point of `sources`
  std::uint8_t component;                         // 0, 1, 2
  std::size_t cell;                               // x + nx (y + ny z)
  std::size_t row;                                // cell / nx = y + ny z
  Field field;
  bool operator==(const Point&) const = default;
};

struct Points {
  std::vector<Point> points;  // stably sorted by row: `sources` first, then the sets in order
  std::vector<kernel::blocked::Injection> injections;  // per step of the last call, one per point
  std::size_t sources_seen = 0;
  std::size_t currents_seen = 0;

  // Rebuilds `points` when `sources` or `currents` changed length since the
  // last build (an entry replaced in place goes unnoticed), then replaces
  // `injections` with those of the steps n, ..., n + count - 1: the values the
  // ordinary step subtracts (waveforms at n dt for H, n dt + dt/2 for E; H
  // amounts already times dt, E amounts still to be scaled by dt/eps).
  void amounts(const Simulation& simulation, std::uint64_t n, std::size_t count);
};

}  // namespace quarnelite::fdtd::sources
