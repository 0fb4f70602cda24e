#pragma once
// The whole "fdtd" job: the plan, its "scene", the permittivity function
// and the engine with every source and monitor attached, the "solver"
// event, the time loop, then field maps, resonances and the closing
// measure. The stop is polled through the set-up too (the permittivity's
// sampling block by block, after the engine, inside the port-mode solves,
// after each item): a stop there ends the run after its "scene", with
// success and no further event. A stop in the loop still records the final
// spectra, maps and resonances.
#include "error/error.hpp"
#include "run/value.hpp"

namespace quarnelite::run {
class Run;
class Stop;
}  // namespace quarnelite::run

namespace quarnelite::job::fdtd {

Status run(const run::Table& task, run::Run& run, const run::Stop& stop);

}  // namespace quarnelite::job::fdtd
