/*
 * Runs the simulation step by step until the end time, the decay rule or a stop request, and
 * decides between steps when to report. Each step updates three per-probe maxima of |field|^2:
 * peak over the whole run, window since the last progress block, and late since the last decay
 * check (counted only after the pulse ends). A progress block runs on a due frame, on the last
 * step, or once a wall second has passed since the last report. Inside a block, frames are
 * recorded at an interval that doubles when they cost too much, and provisional spectra are spaced
 * by wall time. After the loop the final spectra are recorded with last set to true.
 */
#include "job/fdtd/loop.hpp"

#include <algorithm>
#include <chrono>

#include "fdtd/bloch.hpp"
#include "job/fdtd/frame.hpp"
#include "job/fdtd/setup.hpp"
#include "job/fdtd/spectra.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job::fdtd {
namespace {

// Once 500 frames have been recorded, a due frame still opens a progress block but records no
// image.
constexpr std::uint64_t max_frames = 500;

// Sums the squares of the chosen components at one flat cell index; with a Bloch twin the
// imaginary parts' squares are added, giving the squared modulus of the complex field.
double probe_value(const quarnelite::fdtd::Simulation& simulation, std::size_t cell,
                   const std::vector<std::pair<Field, Axis>>& components) {
  double v = 0;
  auto add = [&](const quarnelite::fdtd::Simulation& s) {
    for (const auto& [field, axis] : components) {
      const double f = (field == Field::E ? s.e : s.h)[fdfd::three::index(axis)][cell];
      v += f * f;
    }
  };
  add(simulation);
  if (simulation.twin) add(simulation.twin->imaginary);
  return v;
}

// The largest of top_p / peak_p, a probe without a peak counting 0.
double largest_ratio(const std::vector<double>& top, const std::vector<double>& peak) {
  double r = 0;
  for (std::size_t p = 0; p < top.size(); ++p) {
    // Probes whose peak is still 0 are skipped. An all-zero run therefore gives a ratio of 0,
    // which is why the decay test also demands some positive peak.
    if (peak[p] > 0) r = std::max(r, top[p] / peak[p]);
  }
  return r;
}

}  // namespace

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Result<LoopOutcome> time_loop(run::Run& run, const run::Stop& stop, quarnelite::fdtd::Simulation& simulation,
                              const Setup& setup, const Monitors& monitors, const LoopInputs& in) {
  const auto clock = in.seconds ? in.seconds : std::function<double()>(steady_seconds);
  const std::size_t probes = in.probe_cells.size();
  std::vector<double> peak(probes, 0.0), window(probes, 0.0), late(probes, 0.0);
  const auto* decay_rule = std::get_if<StopRule::Decay>(&setup.stop.kind);
  // Ten carrier periods in um of c t. Example: a carrier of 1/1.55 c/um gives a period of 15.5 um.
  const double period = 10 / setup.carrier;
  double next_check = in.pulse_end + period;
  LoopOutcome outcome;
  bool done = false, finishing = false;
  double interval = in.frame_interval;
  double next_frame = interval;
  std::uint64_t frames = 0;
  double stepping_since_frame = 0, steps_seconds = 0, frames_seconds = 0, spectra_duration = 0;
  double stretch = clock();
  double reported = stretch, spectra_at = stretch;
  const double cells = static_cast<double>(simulation.grid.cells());

  while (!finishing) {
    if (stop.reason()) break;
    simulation.step();
    const double t = static_cast<double>(simulation.steps) * simulation.dt;
    for (std::size_t p = 0; p < probes; ++p) {
      const double v = probe_value(simulation, in.probe_cells[p], in.probe_components);
      peak[p] = std::max(peak[p], v);
      window[p] = std::max(window[p], v);
      // Only values after the pulse ends count as left-over field, so the source's own drive does
      // not hold off the decay rule.
      if (t > in.pulse_end) late[p] = std::max(late[p], v);
    }
    if (decay_rule && t >= next_check) {
      const double ratio = largest_ratio(late, peak);
      outcome.last_ratio = ratio;
      done = ratio <= decay_rule->fraction && std::ranges::any_of(peak, [](double v) { return v > 0; });
      // late is cleared at every check, so each ratio covers only the period since the last check.
      std::ranges::fill(late, 0.0);
      next_check += period;
    }
    finishing = t >= in.end || done;
    // next_frame = t + interval can round a hair above the time of the step
    // it means (n dt + dt against (n + 1) dt); a millionth of a step absorbs
    // that, so an interval of one step gives a frame on every step.
    const bool frame_due = t >= next_frame - 1e-6 * simulation.dt;
    const double now = clock();
    // No block is run when no frame is due, the run is not finishing, and less than a second has
    // passed since the last report.
    if (!frame_due && !finishing && now - reported < 1.0) continue;

    // The progress block.
    const double stepped = now - stretch;
    const double block = now;
    const double decay = largest_ratio(window, peak);
    std::ranges::fill(window, 0.0);
    stepping_since_frame += stepped;
    if (frame_due && frames < max_frames) {
      if (auto ok = run.record(frame(simulation, setup, simulation.steps, t)); !ok) return std::unexpected(ok.error());
      ++frames;
      // The interval doubles on every hundredth frame, or when recording this frame took more than
      // a tenth of the stepping time since the previous frame.
      if (frames % 100 == 0 || clock() - block > 0.1 * stepping_since_frame) interval *= 2;
      stepping_since_frame = 0;
    }
    if (!finishing) {
      const double start = clock();
      // Spectra wait at least 2 s and at least ten times their own last cost. Example: spectra
      // that took 0.5 s come again no sooner than 5 s after they ended.
      if (start - spectra_at >= std::max(2.0, 10 * spectra_duration)) {
        for (const Event& e : spectra(simulation, setup, monitors, false)) {
          if (auto ok = run.record(e); !ok) return std::unexpected(ok.error());
        }
        spectra_at = clock();
        spectra_duration = spectra_at - start;
      }
    }
    const double block_end = clock();
    // frames_seconds gathers all block overhead (frames, spectra and recording), while
    // steps_seconds gathers only stepping.
    frames_seconds += block_end - block;
    steps_seconds += stepped;
    reported = block_end;
    event::FdtdProgress progress;
    progress.step = simulation.steps;
    progress.time_um = t;
    progress.until_um = in.end;
    progress.decay = decay;
    if (decay_rule) progress.fraction = decay_rule->fraction;
    progress.steps_seconds = steps_seconds;
    progress.frames_seconds = frames_seconds;
    // The 1e-9 floor keeps the first reports from dividing by zero.
    progress.cell_updates_per_second = cells * static_cast<double>(simulation.steps) / std::max(steps_seconds, 1e-9);
    if (auto ok = run.record(progress); !ok) return std::unexpected(ok.error());
    // stretch is reset after the progress record, so reporting is not counted as stepping.
    stretch = clock();
    // The next frame counts from this frame's time, so a frame that comes late pushes later frames
    // back too.
    if (frame_due) next_frame = t + interval;
  }

  for (const Event& e : spectra(simulation, setup, monitors, true)) {
    if (auto ok = run.record(e); !ok) return std::unexpected(ok.error());
  }
  return outcome;
}

}  // namespace quarnelite::job::fdtd
