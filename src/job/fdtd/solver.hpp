#pragma once
// The "solver" event of an fdtd run: grid, time step, boundaries, pulse,
// permittivity, spectrum, stop rule, frames and item counts, in words.
#include "error/error.hpp"
#include "job/event.hpp"

namespace quarnelite::run {
class Run;
}

namespace quarnelite::job::fdtd {

struct Setup;

// dt is the engine's; the frame interval and the pulse end are um of c t.
event::Solver solver_event(const Setup& setup, double dt, double frame_interval, double pulse_end);

Status record_solver(run::Run& run, const Setup& setup, double dt, double frame_interval, double pulse_end);

}  // namespace quarnelite::job::fdtd
