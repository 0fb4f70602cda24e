/*
 * Checks cgroup_memory_limit, which reads cgroup membership lines and mountinfo text, then reads
 * limit files under a given root. The FakeRoot fixture builds these files in a temporary
 * directory. The tests cover the cgroup v2 parent walk, the v1 memory controller and its no-limit
 * value, hybrid mounts, subtree mounts and malformed input. available_memory is checked against
 * physical_memory and nested TestMemoryBudget overrides.
 */
#include "pool/memory.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace quarnelite::pool {
namespace {

// A fake root holding cgroup control files, removed at the end.
class FakeRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests from sharing a
    // directory.
    root_ = std::filesystem::temp_directory_path() /
            ("quarnelite-memory-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything a crashed earlier run left behind.
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& file, const std::string& text) {
    const auto path = root_ / file;
    std::filesystem::create_directories(path.parent_path());
    // Parent directories are created first; binary mode writes the text unchanged.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::filesystem::path root_;
};

// One cgroup2 mount at /sys/fs/cgroup, with root "/".
const std::string v2_mounts = "30 23 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// v1 controllers mounted under a tmpfs, with cgroup2 at /sys/fs/cgroup/unified.
const std::string hybrid_mounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

TEST_F(FakeRoot, V2TakesTheLeastLimitOnThePathToTheRoot) {
  // Limits of 8 GiB, "max", and 256 MiB going down the hierarchy.
  write("sys/fs/cgroup/user.slice/memory.max", "8589934592\n");
  write("sys/fs/cgroup/user.slice/job.scope/memory.max", "max\n");
  write("sys/fs/cgroup/user.slice/job.scope/inner/memory.max", "268435456\n");
  struct Case {
    const char* cgroup;
    std::optional<std::size_t> limit;
  } cases[] = {
      {"0::/user.slice/job.scope/inner\n", 268435456},     // the cgroup's own limit
      {"0::/user.slice/job.scope\n", 8589934592},          // "max" there, the parent's limit
      {"0::/\n", std::nullopt},                            // the root has no memory.max
      {"0::/elsewhere\n", std::nullopt},                   // no files at all
  };
  for (const Case& c : cases) EXPECT_EQ(cgroup_memory_limit(c.cgroup, v2_mounts, root_), c.limit) << c.cgroup;
}

TEST_F(FakeRoot, V1MemoryControllerAndItsNoLimitValue) {
  // Both ancestors hold the no-limit value, so only small's 100 MiB limits the cgroup.
  write("sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
  write("sys/fs/cgroup/memory/box/memory.limit_in_bytes", "9223372036854771712\n");
  write("sys/fs/cgroup/memory/box/small/memory.limit_in_bytes", "104857600\n");
  const std::string lines = "4:memory:/box/small\n3:cpu:/\n0::/\n";
  EXPECT_EQ(cgroup_memory_limit(lines, hybrid_mounts, root_), std::size_t{104857600});
  // Every level of /box holds the no-limit value, so no limit is reported.
  EXPECT_EQ(cgroup_memory_limit("4:memory:/box\n0::/\n", hybrid_mounts, root_), std::nullopt);
  // Both hierarchies: the lesser limit.
  write("sys/fs/cgroup/unified/box/memory.max", "52428800\n");
  // The v2 limit of 50 MiB on /box is below v1's 100 MiB, so it wins.
  EXPECT_EQ(cgroup_memory_limit("4:memory:/box/small\n0::/box\n", hybrid_mounts, root_), std::size_t{52428800});
}

TEST_F(FakeRoot, AMountOfASubtreeIsReadRelativeToItsRoot) {
  // A container without a cgroup namespace sees its host path, mounted at its root.
  const std::string mounts = "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
  write("sys/fs/cgroup/memory.max", "1073741824\n");
  EXPECT_EQ(cgroup_memory_limit("0::/docker/abc\n", mounts, root_), std::size_t{1073741824});
  EXPECT_EQ(cgroup_memory_limit("0::/other\n", mounts, root_), std::nullopt);
}

TEST(AvailableMemory, NeverAboveThePhysicalMemoryAndTestBudgetsStandIn) {
  EXPECT_LE(available_memory(), physical_memory());
  EXPECT_GT(available_memory(), 0u);
  {
    // Budgets nest: each one hides the real value, and leaving its scope restores the one outside.
    const TestMemoryBudget budget(12345);
    EXPECT_EQ(available_memory(), 12345u);
    {
      const TestMemoryBudget inner(7);
      EXPECT_EQ(available_memory(), 7u);
    }
    EXPECT_EQ(available_memory(), 12345u);
  }
  EXPECT_LE(available_memory(), physical_memory());
}

TEST(AvailableMemory, MalformedTextsGiveNoLimit) {
  // Empty, truncated or garbled cgroup lines and mountinfo text, under a root that does not exist.
  for (const char* cgroup : {"", "garbage", "0::", "::::", "4:memory\n"})
    EXPECT_EQ(cgroup_memory_limit(cgroup, "junk - only\n- cgroup2\n", "/nonexistent-root"), std::nullopt) << cgroup;
}

}  // namespace
}  // namespace quarnelite::pool
