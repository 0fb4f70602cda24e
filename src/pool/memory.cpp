#include "pool/memory.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace quarnelite::pool {
namespace {

// 0: no test budget.
std::atomic<std::size_t> test_budget{0};

// v1 writes "no limit" as the largest page-aligned signed 64-bit value;
// anything from 2^62 on is taken as no limit.
constexpr std::size_t v1_unlimited = std::size_t{1} << 62;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find(separator, begin);
    out.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return out;
    begin = end + 1;
  }
}

std::string read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text;
  // Control files are a line long; a bound keeps a strange file harmless.
  text.resize(64);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The limit in one control file: a decimal byte count; "max", no file or
// anything else: none.
std::optional<std::size_t> limit_in(const std::filesystem::path& file) {
  const std::string text = read_small_file(file);
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  if (value >= v1_unlimited) return std::nullopt;
  return value;
}

// A hierarchy as mounted: where it is and which cgroup path its root is.
struct Mount {
  std::string root;
  std::string point;
};

// The mount of the v2 hierarchy (`v2`) or of v1's memory controller.
std::optional<Mount> find_mount(std::string_view mountinfo, bool v2) {
  for (std::string_view line : split(mountinfo, '\n')) {
    // "id parent major:minor root point options [optional...] - type source super"
    const std::size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const auto head = split(line.substr(0, dash), ' ');
    const auto tail = split(line.substr(dash + 3), ' ');
    if (head.size() < 5 || tail.size() < 3) continue;
    if (v2 ? tail[0] != "cgroup2" : tail[0] != "cgroup") continue;
    if (!v2 && !std::ranges::any_of(split(tail[2], ','), [](std::string_view o) { return o == "memory"; })) continue;
    return Mount{std::string(head[3]), std::string(head[4])};
  }
  return std::nullopt;
}

// The least limit in `file` on the cgroup `path` and its ancestors up to the
// mount's root.
std::optional<std::size_t> least_limit(const Mount& mount, std::string_view path, const char* file,
                                       const std::filesystem::path& prefix) {
  // Inside the mount the cgroup is its path less the mount's root.
  std::string_view inside = path;
  if (mount.root != "/") {
    if (!inside.starts_with(mount.root)) return std::nullopt;
    inside.remove_prefix(mount.root.size());
  }
  std::filesystem::path dir = prefix / std::filesystem::path(mount.point).relative_path();
  const std::filesystem::path top = dir;
  if (const auto below = std::filesystem::path(std::string(inside)).relative_path(); !below.empty()) dir /= below;
  std::optional<std::size_t> least;
  while (true) {
    if (const auto limit = limit_in(dir / file); limit && (!least || *limit < *least)) least = limit;
    if (dir == top || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  return least;
}

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::size_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return std::numeric_limits<std::size_t>::max();
  const auto p = static_cast<std::size_t>(pages), s = static_cast<std::size_t>(size);
  return p > std::numeric_limits<std::size_t>::max() / s ? std::numeric_limits<std::size_t>::max() : p * s;
}

std::optional<std::size_t> cgroup_memory_limit(std::string_view proc_cgroup, std::string_view mountinfo,
                                               const std::filesystem::path& prefix) {
  std::optional<std::size_t> least;
  const auto take = [&](std::optional<std::size_t> limit) {
    if (limit && (!least || *limit < *least)) least = limit;
  };
  for (std::string_view line : split(proc_cgroup, '\n')) {
    // "hierarchy:controllers:path"; v2 is "0::path".
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      if (const auto mount = find_mount(mountinfo, true)) take(least_limit(*mount, path, "memory.max", prefix));
    } else if (std::ranges::any_of(split(controllers, ','), [](std::string_view c) { return c == "memory"; })) {
      if (const auto mount = find_mount(mountinfo, false))
        take(least_limit(*mount, path, "memory.limit_in_bytes", prefix));
    }
  }
  return least;
}

std::size_t available_memory() {
  if (const std::size_t budget = test_budget.load(std::memory_order_relaxed)) return budget;
  const std::size_t physical = physical_memory();
#ifdef __linux__
  const auto limit = cgroup_memory_limit(read_text("/proc/self/cgroup"), read_text("/proc/self/mountinfo"));
  if (limit && *limit < physical) return *limit;
#endif
  return physical;
}

TestMemoryBudget::TestMemoryBudget(std::size_t bytes) : previous_(test_budget.exchange(std::max<std::size_t>(bytes, 1))) {}

TestMemoryBudget::~TestMemoryBudget() { test_budget.store(previous_); }

}  // namespace quarnelite::pool
