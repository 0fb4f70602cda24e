/*
 * Probes are added, sampled once per step, and read back as complex series. Each probe stores its
 * cell as a flat index and keeps its own sample list. When a twin exists, `add_probe` appends the
 * same probe to the twin so both lists share indices. `probe_complex` can then pair the main
 * samples with the twin's as real and imaginary parts.
 */
#include "fdtd/probe.hpp"

#include <fmt/format.h>

#include "fdtd/bloch.hpp"
#include "fdtd/simulation.hpp"
#include "panic.hpp"

namespace quarnelite::fdtd {

Result<std::size_t> Simulation::add_probe(Field field, fdfd::three::Axis component,
                                          const std::array<std::size_t, 3>& cell) {
  // Each coordinate is checked against its own axis, so an out-of-range x cannot wrap into a valid
  // flat index.
  if (cell[0] >= grid.nx || cell[1] >= grid.ny || cell[2] >= grid.nz)
    return std::unexpected(invalid(fmt::format("({}, {}, {}) is outside the {} x {} x {} grid", cell[0], cell[1],
                                               cell[2], grid.nx, grid.ny, grid.nz)));
  // The probe starts with an empty sample list at the flat index x + nx (y + ny z).
  probes.push_back({{}, cell[0] + grid.nx * (cell[1] + grid.ny * cell[2]), field, component});
  // The twin's list mirrors this one index for index.
  if (twin)
    if (auto mirrored = twin->imaginary.add_probe(field, component, cell); !mirrored)
      return std::unexpected(mirrored.error());
  return probes.size() - 1;
}

void Simulation::sample_probes() {
  for (Probe& probe : probes) {
    const Components& f = probe.field == Field::E ? e : h;
    // The current value of the chosen component is read at the probe's cell.
    probe.samples.push_back(f[fdfd::three::index(probe.component)][probe.cell]);
  }
}

std::vector<std::complex<double>> Simulation::probe_complex(std::size_t index) const {
  expect(index < probes.size(), "no such probe");
  const auto& main = probes[index].samples;
  const std::vector<double>* imaginary = twin ? &twin->imaginary.probes[index].samples : nullptr;
  // If the two sample lists differ in length, the series stops at the shorter one.
  const std::size_t count = imaginary ? std::min(main.size(), imaginary->size()) : main.size();
  std::vector<std::complex<double>> series(count);
  // Without a twin, every imaginary part is 0.
  for (std::size_t k = 0; k < count; ++k) series[k] = {main[k], imaginary ? (*imaginary)[k] : 0.0};
  return series;
}

}  // namespace quarnelite::fdtd
