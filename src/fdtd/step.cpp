// The leapfrog step: H from E, E from H, each half step followed by its CPML
// correction and its injections, then the end-of-step bookkeeping.
#include "fdtd/simulation.hpp"

#include <algorithm>
#include <atomic>

#include "fdtd/bloch.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd {

std::optional<Blocking> Simulation::blocking(std::size_t workers) const {
  if (reference || twin || smoothing || !plane_waves.empty()) return std::nullopt;
  switch (kernel) {
    case Kernel::RowParallel:
      return std::nullopt;
    case Kernel::TwoPhase:
      return Blocking{tile_rows, 1, false};
    case Kernel::Pipelined:
      return Blocking{tile_rows, 1, true};
    case Kernel::Automatic: {
      const std::size_t p = std::clamp<std::size_t>(workers, 1, 16);
      const std::size_t r = grid.ny / p;
      if (grid.cells() * 96 < 67'108'864 || r < 4) return std::nullopt;
      return Blocking{std::min<std::size_t>(r, 16), 1, true};
    }
  }
  return std::nullopt;
}

void Simulation::step() {
  // The blocked kernel gives the same fields as the row-parallel one; it only
  // visits the cells in an order kinder to the caches.
  if (const auto b = blocking(pool::threads()); b && kernel::blocked::blockable(grid, e_stencil, h_stencil)) {
    step_tiled(*b, 1);
    return;
  }
  const double t_h = static_cast<double>(steps) * dt;
  // Out of the simulation for the step, so that wrap can change both; back
  // before finish_step, so that the monitors see both at the same time.
  std::unique_ptr<bloch::Bloch> bloch = twin.take();
  step_h(t_h);
  if (bloch) {
    bloch->imaginary.step_h(t_h);
    bloch->wrap(Field::H, *this);
  }
  const double t_e = dt * 0.5 + t_h;
  step_e(t_e);
  if (bloch) {
    bloch->imaginary.step_e(t_e);
    bloch->wrap(Field::E, *this);
    bloch->imaginary.finish_step();
  }
  twin.put(std::move(bloch));
  finish_step();
}

void Simulation::apply_sources(Field field, double t) {
  for (const Source& s : sources) {
    if (s.field != field) continue;
    const std::size_t cell = s.cell[0] + grid.nx * (s.cell[1] + grid.ny * s.cell[2]);
    const double w = s.waveform.at(t);
    if (field == Field::H)
      h[s.component][cell] -= dt * w;
    else
      e[s.component][cell] -= e_coefficient[s.component][cell] * w;
  }
}

namespace {

// Entries per task of a current set; fixed, so that no split depends on the
// number of threads.
constexpr std::size_t current_chunk = 1024;

// Whether the entries' (component, cell) strictly ascend, so that no point is
// driven twice and chunks of the set touch disjoint points. Checked in
// parallel, reading only the entries.
bool strictly_ascending(const std::vector<sources::Entry>& entries) {
  std::atomic<bool> ordered{true};
  const std::size_t chunks = (entries.size() + current_chunk - 1) / current_chunk;
  struct Check {
    const std::vector<sources::Entry>* entries;
    std::atomic<bool>* ordered;
  } check{&entries, &ordered};
  pool::for_each(chunks, [&check](std::size_t c) {
    const auto& list = *check.entries;
    const std::size_t end = std::min(list.size(), (c + 1) * current_chunk);
    for (std::size_t i = std::max<std::size_t>(c * current_chunk, 1); i < end; ++i) {
      const auto& a = list[i - 1];
      const auto& b = list[i];
      if (a.component > b.component || (a.component == b.component && a.cell >= b.cell)) {
        check.ordered->store(false, std::memory_order_relaxed);
        return;
      }
    }
  });
  return ordered.load();
}

}  // namespace

void Simulation::apply_currents(Field field, double t) {
  // Sets one after another, each point's subtraction as in a serial loop:
  // a set whose points are all distinct runs in parallel chunks.
  for (const sources::Applied& set : currents) {
    if (set.field != field) continue;
    struct Apply {
      Simulation* sim;
      const std::vector<sources::Entry>* entries;
      std::complex<double> w;
      Field field;
      void operator()(std::size_t begin, std::size_t end) const {
        for (std::size_t i = begin; i < end; ++i) {
          const sources::Entry& entry = (*entries)[i];
          const std::complex<double> a = entry.amplitude;
          const double value = a.real() * w.real() - a.imag() * w.imag();
          if (field == Field::H)
            sim->h[entry.component][entry.cell] -= sim->dt * value;
          else
            sim->e[entry.component][entry.cell] -= sim->e_coefficient[entry.component][entry.cell] * value;
        }
      }
    } apply{this, &set.entries, set.waveform.complex_at(t), field};
    const std::size_t n = set.entries.size(), chunks = (n + current_chunk - 1) / current_chunk;
    if (chunks < 2 || !strictly_ascending(set.entries)) {
      apply(0, n);
      continue;
    }
    pool::for_each(chunks, [&apply, n](std::size_t c) {
      apply(c * current_chunk, std::min(n, (c + 1) * current_chunk));
    });
  }
}

void Simulation::step_h(double t) {
  if (reference) {
    curl_update_reference(Field::H);
    update_slabs_reference(Field::H, offsets(true));
  } else {
    kernel::curl_update(grid.nx, grid.ny, grid.nz, h, e, h_stencil, nullptr, dt);
    kernel::update_slabs(grid, slabs, Field::H, h, e, dt, e_coefficient, h_stencil);
  }
  apply_sources(Field::H, t);
  apply_currents(Field::H, t);
  for (auto& run : plane_waves) {
    run.correct(Field::H, h, e_coefficient, dt);
    run.step_h();
  }
}

void Simulation::step_e(double t) {
  media.snapshot(e);
  if (smoothing) {
    std::swap(e, smoothing->e);
    std::swap(e_coefficient, smoothing->coefficient);
  }
  if (reference) {
    curl_update_reference(Field::E);
    update_slabs_reference(Field::E, offsets(false));
  } else {
    const kernel::EFactors factors{&multiplier, &e_coefficient};
    kernel::curl_update(grid.nx, grid.ny, grid.nz, e, h, e_stencil, &factors, dt);
    kernel::update_slabs(grid, slabs, Field::E, e, h, dt, e_coefficient, e_stencil);
  }
  apply_sources(Field::E, t);
  apply_currents(Field::E, t);
  for (auto& run : plane_waves) {
    run.correct(Field::E, e, e_coefficient, dt);
    run.step_e(t);
  }
  if (smoothing) {
    std::swap(e, smoothing->e);
    std::swap(e_coefficient, smoothing->coefficient);
    smoothing->end(grid.nx, grid.ny, grid.nz, e);
  }
}

void Simulation::finish_step() {
  media.update(e, dt);
  steps += 1;
  sample_probes();
  const double t_e = static_cast<double>(steps) * dt;
  const monitors::Fields fields{&e, &h};
  if (twin) {
    const monitors::Fields imaginary{&twin->imaginary.e, &twin->imaginary.h};
    monitors.record(grid, fields, &imaginary, {t_e, t_e - 0.5 * dt}, dt);
  } else {
    monitors.record(grid, fields, nullptr, {t_e, t_e - 0.5 * dt}, dt);
  }
}

}  // namespace quarnelite::fdtd
