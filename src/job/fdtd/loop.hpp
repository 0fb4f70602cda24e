#pragma once
// The time loop of an fdtd run: steps until the stop rule is met, a stop is
// requested or the deadline passes, watching |field|^2 at the probe cells
// for the decay rule and reporting progress, frames at a growing interval
// and provisional spectra paced by wall time; then the final spectra.
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "fdtd/simulation.hpp"
#include "job/fdtd/added.hpp"
#include "job/fdtd/component.hpp"

namespace quarnelite::run {
class Run;
class Stop;
}  // namespace quarnelite::run

namespace quarnelite::job::fdtd {

struct Setup;

struct LoopInputs {
  std::vector<std::size_t> probe_cells;                 // flat cell indexes
  std::vector<std::pair<Field, Axis>> probe_components;  // summed at each cell
  double pulse_end = 0;       // T, um of c t
  double end = 0;             // t_max
  double frame_interval = 0;  // the first interval, at least dt
  // Monotonic wall seconds; the steady clock unless a test gives its own.
  std::function<double()> seconds;
};

struct LoopOutcome {
  std::optional<double> last_ratio;  // of the last decay check, when one ran
};

// The loop and the final spectra ("last"); the first failed record is
// returned at once.
Result<LoopOutcome> time_loop(run::Run& run, const run::Stop& stop, quarnelite::fdtd::Simulation& simulation,
                              const Setup& setup, const Monitors& monitors, const LoopInputs& inputs);

// The steady clock in seconds.
double steady_seconds();

}  // namespace quarnelite::job::fdtd
