#pragma once
// The two entry points of a loaded job: `execute` runs it into an open run,
// framed by a "started" and (on success) a "finished" event; `check`
// validates it by its kind and builds what a run would build before its
// first solve, writing nothing. The kind comes from the raw task table's
// "kind" (job/kind.hpp), matched exactly. Both run on the calling thread.
// The dispatch calls every kind's entry point, so its folder sits above the
// kinds' folders; its names stay those of the job layer itself.
#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"

namespace quarnelite::job {

// Why the job was cut: "requested" or "timeout" as the first poll of the
// handle that said "stop" saw it (run::Stop::seen), else none. Every such
// poll cuts the job's work, so a job that did all its work gives none, even
// when the flag is set or the deadline has passed by the time it returns.
std::optional<std::string_view> reason(const run::Stop& stop);

// The job's direct-solver choice must be registered and usable; a choice
// other than "auto" is refused on every kind but "fdfd".
Status check_direct(const run::Job& job, std::string_view kind);

// Kind, check_direct (nothing recorded when either fails), "started", the
// kind's job, then "finished" with `reason(stop)` and the seconds since the
// run was created. An error of the kind's job (an unknown kind included) is
// returned after "started", and no "finished" follows. `stop` serves this
// run alone: a latch that an earlier use of the handle set would name a stop
// for this run too.
Status execute(const run::Job& job, run::Run& run, const run::Stop& stop);

// Kind, check_direct, then the kind's checks; nothing is recorded, nothing
// written, nothing solved. Unknown kinds: task error "unknown kind \"{}\"".
Status check(const run::Job& job);

}  // namespace quarnelite::job
