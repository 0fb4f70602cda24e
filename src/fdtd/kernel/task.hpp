#pragma once
// Execution of the blocked kernel: each phase of the schedule (blocked.hpp)
// becomes tasks that hold slices of the simulation's own E, H, psi arrays and
// capture buffer (never copies), each covering exactly the rows it may
// write; the tasks of a phase run in parallel. A task sweeps a wavefront over
// (z plane, step): for each pair an H pass then an E pass over the rows its
// segment updates at that step, each row receiving its curl update, CPML
// corrections, injections and captures in the ordinary step's order.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "fdfd/three/grid.hpp"
#include "fdtd/kernel/blocked.hpp"
#include "fdtd/kernel/injection.hpp"
#include "fdtd/kernel/slab.hpp"
#include "fdtd/kernel/stencil.hpp"
#include "fdtd/kernel/tap.hpp"

namespace quarnelite::fdtd::kernel::blocked {

// One slice per plane (or slab plane, or tap plane).
using Slices = std::vector<std::span<double>>;

struct Task {
  std::vector<Segment> segments;  // in execution order
  std::size_t lo = 0, hi = 0;     // owned rows
  // Per component and plane: rows lo .. hi-1 of that plane, x fastest. E
  // also reaches row hi when the grid has it, only ever read: the old E that
  // H of row hi-1 needs in a tile's first step, which no task of the phase
  // writes.
  std::array<Slices, 3> e, h;
  // Per slab in slab order: its psi values of the task's rows, one slice per
  // plane (per slab plane for a z slab); empty slices outside a y slab.
  std::vector<Slices> psi;
  // At (step - first_step) T + tap: the per-plane slices of the capture
  // buffer that hold the task's rows of that tap (T taps); empty without taps.
  std::vector<Slices> captured;
  std::vector<std::size_t> taps;  // taps whose y range meets [lo, hi), ascending
  std::size_t first_step = 0;
};

// What the kernel borrows from the simulation for one call.
struct State {
  const fdfd::three::Grid3d& grid;
  Components& e;
  Components& h;
  const Multiplier& multiplier;  // the E update's m, factored
  const Components& e_coefficient;  // dt/eps
  std::vector<Slab>& slabs;
  const Stencil& e_stencil;
  const Stencil& h_stencil;
  double dt;
};

// Per call: one injection list per step (each sorted by row), the taps and
// the capture buffer of count x (cells of all taps) values.
struct Extras {
  std::vector<std::span<const Injection>> injections;
  std::span<const Tap> taps;
  std::span<double> captured;
};

// The shared, read-only context of the phases of one call (the field and psi
// arrays are reached only through the tasks' slices).
struct Context {
  std::size_t nx, ny, nz;
  double dt;
  Components& e;
  Components& h;
  const Multiplier& multiplier;
  std::array<bool, 3> unit_x;  // multiplier.unit_x(), once a call
  const Components& e_coefficient;
  const Stencil& e_stencil;
  const Stencil& h_stencil;
  std::vector<Slab::Rows> slabs;  // one view per slab, in slab order
  std::span<const std::span<const Injection>> injections;
  std::span<const Tap> taps;
  std::span<double> captured;
  std::size_t tap_cells;  // C: values one step captures
};

// The neighbour along y (axis 1) or z (axis 2) of row `row` (counted from the
// slices' first row) of plane `plane`, through the stencil's link at
// `coordinate` (the global y, or the plane): the zero row when the link is
// none. Panics when the neighbour is not in the slices.
std::span<const double> row_of(const Slices& slices, const Stencil& stencil, std::size_t row, std::size_t plane,
                               std::size_t nx, std::size_t axis, std::size_t coordinate);

// Builds one task per description, in order, and runs them in parallel over
// the steps [first, end) of the call; returns when all are done.
void phase(const Context& context, const std::vector<Description>& descriptions, std::size_t first, std::size_t end);

// The task body: runs one task of a phase.
void run(const Context& context, Task& task);

// Advances E, H and psi by `count` steps, leaving the values `count` ordinary
// steps leave, with the injections of `extras` and, with taps, the values of
// each tap after each step in `extras.captured` (step, tap, z, y, x order).
// Needs stencils that `blockable` accepts; nothing with count 0.
void step_blocked(State& state, const Blocking& blocking, std::size_t count, const Extras& extras);

}  // namespace quarnelite::fdtd::kernel::blocked
