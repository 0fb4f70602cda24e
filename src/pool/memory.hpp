#pragma once
// How much memory the process may have: solvers and jobs refuse a request
// whose working blocks cannot fit before they allocate them.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace quarnelite::pool {

// The physical memory in bytes; the largest size_t when the system does not
// tell (nothing is refused then).
std::size_t physical_memory();

// The memory this process may really use, in bytes: the least of the
// physical memory and the memory limits of the control groups it runs in
// (inside a container, the container's limit). A test budget, when one is
// set, stands in for it.
std::size_t available_memory();

// The least memory limit, in bytes, on the cgroup of `proc_cgroup` (the text
// of /proc/self/cgroup) and its ancestors, with the hierarchies mounted as
// `mountinfo` (the text of /proc/self/mountinfo) tells: cgroup v2
// `memory.max`, then the v1 memory controller's `memory.limit_in_bytes`
// ("max", a missing file or v1's "no limit" of 2^63 - 1 rounded down to a
// page count no limit at all). Paths in the texts are read below `prefix`
// (the root directory; tests pass a directory of their own). None when no
// level has a limit. Reads files; never fails.
std::optional<std::size_t> cgroup_memory_limit(std::string_view proc_cgroup, std::string_view mountinfo,
                                               const std::filesystem::path& prefix = "/");

// Tests only: while one lives, available_memory() answers `bytes`, whatever
// the host has. Not nested across threads.
class TestMemoryBudget {
 public:
  explicit TestMemoryBudget(std::size_t bytes);
  ~TestMemoryBudget();
  TestMemoryBudget(const TestMemoryBudget&) = delete;
  TestMemoryBudget& operator=(const TestMemoryBudget&) = delete;

 private:
  std::size_t previous_;
};

}  // namespace quarnelite::pool
