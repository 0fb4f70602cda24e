#pragma once
// The "modes" job: a cross-section cut through a guide drawn from the
// task's shapes, its full-vector modes with their maps and residuals, and
// an optional sweep of the wavelength, a rectangle's width or a task
// parameter, each point's events recorded in point order.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/error.hpp"
#include "job/event.hpp"
#include "job/modes_task.hpp"
#include "mode/vector/cross_section.hpp"
#include "mode/vector/vector_mode.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"
#include "stack/structure.hpp"

namespace quarnelite::job {

// The job's entry point; success also when stopped.
Status modes(const run::Job& job, run::Run& run, const run::Stop& stop);

// The modes kind of job::check: the run's checks without solving.
Status check_modes(const run::Job& job);

// The cut line meets a shape (on any layer) inside the across window, and
// the z window reaches the task's layer. Task errors.
Status modes_guide(const ModesTask& task, const stack::Structure& structure, Window z);

// With modes_above: the threshold lies below the highest index that the cut
// line and the z window meet, at every wavelength.
Status check_threshold(const ModesTask& task, const stack::Structure& structure, std::span<const double> wavelengths,
                       double z_lo, double z_hi);

// The highest background index (substrate, layer fills, cladding) that the
// z window touches: the index of the window's own edge modes.
Result<double> window_edge_highest(const stack::Structure& structure, double z_lo, double z_hi,
                                   double wavelength_um);

// The "scene" event of a modes job: the window across, a stretch along the
// guide ending at the cut, and the z window.
Result<Event> modes_scene(const ModesTask& task, const stack::Structure& structure);

// What the main run and every sweep point solve with; only read.
struct SolveContext {
  const run::Stop& stop;
  const ModesTask& task;
  const stack::Structure& structure;  // task frame
  Window z;
  std::uint64_t count = 2;
};

// The modes (none when stopped): every one above modes_above, or the count
// nearest the highest index with those not above the window's edge index
// dropped.
Result<std::optional<std::vector<mode::vector::VectorMode>>> solve_modes(const SolveContext& context,
                                                                        const mode::vector::CrossSection& cs,
                                                                        double wavelength_um);

// Highest Re n_eff first in the IEEE total order; a stable order.
bool mode_before(const mode::vector::VectorMode& a, const mode::vector::VectorMode& b);

// Sweep points evaluated at once: max(1, min(threads, 8e9 / (6000 unknowns))).
std::uint64_t sweep_chunk(std::uint64_t threads, std::uint64_t unknowns);

// round(1000 v) / 1000, halves away from zero, -0 stored as +0.
float rounded_map_value(float v);

}  // namespace quarnelite::job
