/*
 * Reads the task table's "kind" entry and refuses a missing or non-string value with a task error.
 */
#include "job/kind.hpp"

#include "job/checks.hpp"

namespace quarnelite::job {

Result<std::string> kind_of(const run::Table& task) {
  const auto entry = task.find("kind");
  const std::string* kind = entry == task.end() ? nullptr : entry->second.get_if<std::string>();
  if (!kind) return task_fail("needs a kind, e.g. kind = \"structure\"");
  return *kind;
}

}  // namespace quarnelite::job
