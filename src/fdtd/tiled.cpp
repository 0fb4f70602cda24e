// Steps with the blocked kernel, and their bookkeeping.
#include <algorithm>

#include "fdtd/kernel/task.hpp"
#include "fdtd/simulation.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {
namespace {

using kernel::blocked::Tap;

// One tap per probe (its cell), then the transforms' taps.
std::vector<Tap> taps_of(const Simulation& s) {
  std::vector<Tap> taps;
  const std::size_t nx = s.grid.nx, ny = s.grid.ny;
  for (const Probe& p : s.probes) {
    const std::size_t x = p.cell % nx, y = p.cell / nx % ny, z = p.cell / nx / ny;
    taps.push_back({static_cast<std::uint8_t>(fdfd::three::index(p.component)), {x, x + 1}, {y, y + 1}, {z, z + 1},
                    p.field});
  }
  const auto monitored = s.monitors.taps();
  taps.insert(taps.end(), monitored.begin(), monitored.end());
  return taps;
}

}  // namespace

void Simulation::step_tiled(const Blocking& blocking, std::size_t count) {
  expect(!twin, "the blocked kernel runs without a twin");
  // The dispersive update runs between steps: with a group, one step a call.
  if (count > 1 && !media.groups.empty()) {
    for (std::size_t i = 0; i < count; ++i) step_tiled(blocking, 1);
    return;
  }
  std::vector<Tap> taps;
  if (count > 1) taps = taps_of(*this);
  std::size_t cells = 0;
  for (const Tap& tap : taps) cells += tap.cells();
  // A long call over large monitors would capture without bound.
  if (const std::size_t most = kernel::blocked::capture_steps(cells); count > most) {
    for (std::size_t done = 0; done < count; done += most) step_tiled(blocking, std::min(most, count - done));
    return;
  }

  media.snapshot(e);
  // Out of the simulation while the kernel reads it, and back whatever happens.
  struct Lent {
    sources::Points& home;
    sources::Points points;
    ~Lent() { home = std::move(points); }
  } lent{points, std::move(points)};
  lent.points.amounts(*this, steps, count);
  const std::size_t per_step = lent.points.points.size();
  kernel::blocked::Extras extras;
  const std::span<const kernel::blocked::Injection> all(lent.points.injections);
  for (std::size_t s = 0; s < count; ++s) extras.injections.push_back(all.subspan(s * per_step, per_step));
  std::vector<double> captured(count * cells);
  extras.taps = taps;
  extras.captured = captured;
  kernel::blocked::State state{grid, e, h, multiplier, e_coefficient, slabs, e_stencil, h_stencil, dt};
  kernel::blocked::step_blocked(state, blocking, count, extras);

  if (count == 1) {
    finish_step();
    return;
  }
  // Several steps: finish_step's bookkeeping from the captured values (no
  // dispersive update: there is no group).
  const std::span<const double> values(captured);
  for (std::size_t s = 0; s < count; ++s) {
    steps += 1;
    const auto step_values = values.subspan(s * cells, cells);
    for (std::size_t i = 0; i < probes.size(); ++i) probes[i].samples.push_back(step_values[i]);
    const double t_e = static_cast<double>(steps) * dt;
    monitors.record_captured(step_values.subspan(probes.size()), {t_e, t_e - 0.5 * dt}, dt);
  }
}

}  // namespace quarnelite::fdtd
