#pragma once
// The kind of a job: the raw task table's "kind", read before anything else
// of the task, so every kind's entry point and the dispatch can ask for it.
#include <string>

#include "error/error.hpp"
#include "run/value.hpp"

namespace quarnelite::job {

// The task's kind text: task error "needs a kind, e.g. kind = \"structure\""
// when "kind" is missing or not a string.
Result<std::string> kind_of(const run::Table& task);

}  // namespace quarnelite::job
