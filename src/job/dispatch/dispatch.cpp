#include "job/dispatch/dispatch.hpp"

#include <fmt/format.h>

#include <chrono>
#include <vector>

#include "backend/registry.hpp"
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

Status check_structure(const run::Job& job) {
  auto task = params::task<StructureTask>(job);
  if (!task) return std::unexpected(std::move(task.error()));
  if (auto ok = task->validate(); !ok) return ok;
  auto structure = task->structure();
  if (!structure) return std::unexpected(std::move(structure.error()));
  auto z = window_z(task->z_um, task->layer, *structure, task->step_nm);
  if (!z) return std::unexpected(std::move(z.error()));
  if (!structure->stack().layer(task->layer))
    return task_fail(fmt::format("the stack has no layer {}", format::excerpt(task->layer)));
  const double wavelengths[] = {task->wavelength_um};
  if (auto ok = check_materials(*structure, wavelengths); !ok) return ok;
  return check_views_memory(*task, *z);
}

// The kinds' entry points: one line each.
Status run_kind(std::string_view kind, const run::Job& job, run::Run& run, const run::Stop& stop) {
  if (kind == "structure") return structure(job, run, stop);
  if (kind == "modes") return modes(job, run, stop);
  if (kind == "fdfd") return fdfd::run(job, run, stop);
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
  const auto why = stop.reason();
  if (!why) return std::nullopt;
  return run::stop_text(*why);
}

Status check_direct(const run::Job& job, std::string_view kind) {
  if (auto solver = backend::direct(job.direct); !solver) return std::unexpected(std::move(solver.error()));
  if (kind == "fdfd" || job.direct.kind() == backend::Choice::Kind::Auto) return {};
  return task_fail(fmt::format("[solver] direct = {} is for fdfd jobs: a {} job has no direct solve to give a backend",
                               format::quoted(job.direct.to_string()), kind));
}

Status execute(const run::Job& job, run::Run& run, const run::Stop& stop) {
  auto kind = kind_of(job.task);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (auto ok = check_direct(job, *kind); !ok) return ok;
  if (auto ok = run.record(event::Started{job.name, *kind}); !ok) return ok;
  if (auto ok = run_kind(*kind, job, run, stop); !ok) return ok;
  const auto elapsed = std::chrono::steady_clock::now() - run.start();
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - whole);
  const double seconds = static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
  const auto why = reason(stop);
  return run.record(event::Finished{why ? std::optional<std::string>(*why) : std::nullopt, seconds});
}

Status check(const run::Job& job) {
  auto kind = kind_of(job.task);
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (auto ok = check_direct(job, *kind); !ok) return ok;
  return check_kind(*kind, job);
}

}  // namespace quarnelite::job
