/*
 * Routes a loaded job to one of four kinds by exact string match, once to run it and once to check
 * it, and refuses any other kind on both paths. execute and check share their first two steps, the
 * kind lookup and check_direct, so a job refused there leaves no events.
 */
#include "job/dispatch/dispatch.hpp"

#include <fmt/format.h>

#include <chrono>
#include <vector>

#include "backend/registry.hpp"
#include "error/try.hpp"
#include "format/quote.hpp"
#include "job/checks.hpp"
#include "job/fdfd/run.hpp"
#include "job/fdtd/run.hpp"
#include "job/fdtd/setup.hpp"
#include "job/kind.hpp"
#include "job/modes.hpp"
#include "job/params.hpp"
#include "job/structure.hpp"

namespace quarnelite::job {
namespace {

Status unknown_kind(std::string_view kind) { return task_fail(fmt::format("unknown kind {}",
                                                                          format::quoted(format::excerpt(kind)))); }

// Validates the task and builds its structure and z window. It then tests that the named layer
// exists, that the task's single wavelength lies inside every medium, and that the views fit in
// memory.
Status check_structure(const run::Job& job) {
  QUARNELITE_ASSIGN_OR_RETURN(auto task, params::task<StructureTask>(job));
  QUARNELITE_RETURN_IF_ERROR(task.validate());
  QUARNELITE_ASSIGN_OR_RETURN(auto structure, task.structure());
  QUARNELITE_ASSIGN_OR_RETURN(auto z, window_z(task.z_um, task.layer, structure, task.step_nm));
  if (!structure.stack().layer(task.layer))
    return task_fail(fmt::format("the stack has no layer {}", format::excerpt(task.layer)));
  // A one-element array, so the single wavelength goes through the same span-based material check
  // as a list.
  const double wavelengths[] = {task.wavelength_um};
  QUARNELITE_RETURN_IF_ERROR(check_materials(structure, wavelengths));
  return check_views_memory(task, z);
}

// The kinds' entry points: one line each.
Status run_kind(std::string_view kind, const run::Job& job, run::Run& run, const run::Stop& stop) {
  if (kind == "structure") return structure(job, run, stop);
  if (kind == "modes") return modes(job, run, stop);
  if (kind == "fdfd") return fdfd::run(job, run, stop);
  // fdtd receives only the raw task table, not the whole job.
  if (kind == "fdtd") return fdtd::run(job.task, run, stop);
  return unknown_kind(kind);
}

Status check_kind(std::string_view kind, const run::Job& job) {
  if (kind == "structure") return check_structure(job);
  if (kind == "modes") return check_modes(job);
  if (kind == "fdfd") return fdfd::check(job);
  if (kind == "fdtd") return fdtd::check(job.task);
  return unknown_kind(kind);
}

}  // namespace

std::optional<std::string_view> reason(const run::Stop& stop) {
  const auto why = stop.seen();
  if (!why) return std::nullopt;
  return run::stop_text(*why);
}

Status check_direct(const run::Job& job, std::string_view kind) {
  QUARNELITE_RETURN_IF_ERROR(backend::direct(job.direct));
  // backend::direct has already vetted the choice for every kind; only fdfd may keep a choice
  // other than auto.
  if (kind == "fdfd" || job.direct.kind() == backend::Choice::Kind::Auto) return {};
  return task_fail(fmt::format("[solver] direct = {} is for fdfd jobs: a {} job has no direct solve to give a backend",
                               format::quoted(job.direct.to_string()), kind));
}

Status execute(const run::Job& job, run::Run& run, const run::Stop& stop) {
  QUARNELITE_ASSIGN_OR_RETURN(auto kind, kind_of(job.task));
  QUARNELITE_RETURN_IF_ERROR(check_direct(job, kind));
  QUARNELITE_RETURN_IF_ERROR(run.record(event::Started{job.name, kind}));
  QUARNELITE_RETURN_IF_ERROR(run_kind(kind, job, run, stop));
  const auto elapsed = std::chrono::steady_clock::now() - run.start();
  // Splits the time into whole seconds and a nanosecond remainder before converting: 3.25 s
  // elapsed gives 3 + 250000000 / 1e9 = 3.25.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
  const double seconds = static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
  // What the job's polls saw, not a fresh look: a deadline that passes after
  // the last poll did not cut a job that did all its work.
  const auto why = reason(stop);
  return run.record(event::Finished{why ? std::optional<std::string>(*why) : std::nullopt, seconds});
}

Status check(const run::Job& job) {
  QUARNELITE_ASSIGN_OR_RETURN(auto kind, kind_of(job.task));
  QUARNELITE_RETURN_IF_ERROR(check_direct(job, kind));
  return check_kind(kind, job);
}

}  // namespace quarnelite::job
