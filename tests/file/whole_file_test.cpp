#include "file/whole_file.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "file/descriptor.hpp"

namespace quarnelite::file {
namespace {

namespace fs = std::filesystem;

class WholeFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quarnelite-file-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }
  fs::path dir_;
};

TEST_F(WholeFile, ReplaceThenReadGivesTheContentAndLeavesNoTemporary) {
  const std::string p = path("a.txt");
  ASSERT_TRUE(replace(p, "first"));
  ASSERT_TRUE(replace(p, std::string(100000, 'x') + "\n"));
  const auto back = read_regular(p);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::string(100000, 'x') + "\n");
  EXPECT_EQ(entries(), 1u);
  ASSERT_TRUE(replace(path("empty"), ""));
  EXPECT_EQ(read_regular(path("empty")).value(), "");
}

TEST_F(WholeFile, RefusalsNameThePathAndTheReason) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string reason;
  } reads[] = {
      {path("missing"), std::strerror(ENOENT)},
      {dir_.string(), std::strerror(EISDIR)},
      {path("fifo"), "not a regular file"},
      {std::string("a\0b", 3), "the path holds a NUL byte"},
  };
  for (const auto& c : reads) {
    const auto r = read_regular(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), error::Error(error::Io{c.path, c.reason}));
  }
  const struct {
    std::string path;
    std::string reason;
  } writes[] = {
      {path("no/such/folder/x"), std::strerror(ENOENT)},
      {path("folder/"), std::strerror(EISDIR)},
      {"", std::strerror(EISDIR)},
  };
  for (const auto& c : writes) {
    const auto r = replace(c.path, "text");
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), error::Error(error::Io{c.path, c.reason}));
  }
  EXPECT_EQ(entries(), 1u);  // the FIFO only: no temporary left behind
}

// What lies at a path, without following a link there.
std::string kind_at(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "nothing";
  if (S_ISLNK(info.st_mode)) return "link";
  if (S_ISREG(info.st_mode)) return "file";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISFIFO(info.st_mode)) return "fifo";
  if (S_ISCHR(info.st_mode)) return "device";
  return "other";
}

// Writing replaces a regular file or makes a new one, and refuses whatever
// else is there, as reading does; through links it writes the file they
// end at, and the links stay. Every case lives in the test's own folder: the
// device is a node of its own with the null device's numbers.
TEST_F(WholeFile, ReplacesOnlyRegularFilesAndWritesThroughLinks) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  ASSERT_TRUE(replace(path("file"), "old"));
  const bool device = ::mknod(path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  fs::create_symlink("file", path("to_file"));
  fs::create_symlink(path("to_file"), path("to_link"));  // absolute, then relative
  fs::create_symlink("fifo", path("to_fifo"));
  fs::create_symlink("folder", path("to_folder"));
  fs::create_symlink("null", path("to_null"));
  fs::create_symlink("new", path("to_new"));
  fs::create_symlink("loop_b", path("loop_a"));
  fs::create_symlink("loop_a", path("loop_b"));
  const std::string not_regular = "not a regular file";
  const struct {
    std::string name;
    std::string reason;  // empty: written
    std::string written_at;
  } cases[] = {
      {"fifo", not_regular, ""},
      {"folder", std::strerror(EISDIR), ""},
      {"null", not_regular, ""},
      {"to_fifo", not_regular, ""},
      {"to_folder", std::strerror(EISDIR), ""},
      {"to_null", not_regular, ""},
      {"loop_a", std::strerror(ELOOP), ""},
      {"to_file", "", "file"},
      {"to_link", "", "file"},
      {"to_new", "", "new"},
      {"file", "", "file"},
  };
  for (const auto& c : cases) {
    if (!device && (c.name == "null" || c.name == "to_null")) continue;
    const auto before = kind_at(path(c.name));
    const auto r = replace(path(c.name), "new text " + c.name);
    EXPECT_EQ(kind_at(path(c.name)), before) << c.name;
    if (!c.reason.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), error::Error(error::Io{path(c.name), c.reason}));
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(kind_at(path(c.written_at)), "file") << c.name;
    EXPECT_EQ(read_regular(path(c.name)).value_or("?"), "new text " + c.name);
  }
  EXPECT_EQ(kind_at(path("fifo")), "fifo");
  EXPECT_EQ(kind_at(path("folder")), "folder");
  if (device) {
    EXPECT_EQ(kind_at(path("null")), "device");
  }
  // No temporary file left anywhere: the entries made above and "new".
  EXPECT_EQ(entries(), device ? 13u : 12u);
}

struct stat status_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A replaced file keeps its permission bits, setgid and setuid included; a
// link written through leaves the bits of the file it ends at; a new file
// gets those of any new file. 0444 is writable only by root.
TEST_F(WholeFile, ReplaceKeepsTheModeOfTheFileReplaced) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const struct {
    mode_t mode;  // 0: no file there yet
    bool via_link;
  } cases[] = {{0600, false}, {0750, false}, {02644, false}, {0644, false},
               {0444, false}, {0640, true},  {04755, false}, {0, false}};
  for (const auto& c : cases) {
    const std::string name = fmt::format("m{:o}{}", c.mode, c.via_link ? "-link" : "");
    if (c.mode == 0444 && ::geteuid() != 0) continue;
    if (c.mode != 0) {
      ASSERT_TRUE(replace(path(name), "old"));
      ASSERT_EQ(::chmod(path(name).c_str(), c.mode), 0);
    }
    std::string written = path(name);
    if (c.via_link) {
      written = path(name + "-to");
      fs::create_symlink(name, written);
    }
    const auto r = replace(written, "new");
    ASSERT_TRUE(r) << name << ": " << r.error().message();
    EXPECT_EQ(read_regular(path(name)).value_or("?"), "new") << name;
    const mode_t expected = c.mode != 0 ? c.mode : 0666 & ~mask;
    const mode_t got = status_of(path(name)).st_mode & 07777;
    EXPECT_EQ(got, expected) << fmt::format("{} came back {:o}", name, got);
  }
}

// As root, a file of another user and group stays theirs, with its setuid
// and setgid bits (a change of owner clears them, so the mode comes after).
TEST_F(WholeFile, ReplaceKeepsOwnerAndGroupWhereTheProcessMaySetThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const std::string p = path("theirs");
  ASSERT_TRUE(replace(p, "old"));
  ASSERT_EQ(::chown(p.c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(p.c_str(), 06750), 0);
  ASSERT_TRUE(replace(p, "new"));
  const struct stat after = status_of(p);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 8765u);
  EXPECT_EQ(after.st_mode & 07777, 06750u);
  EXPECT_EQ(read_regular(p).value_or("?"), "new");
}

// The rename puts a new file under the name written: another hard link to
// the old file keeps the old content.
TEST_F(WholeFile, AnotherHardLinkKeepsTheOldContent) {
  ASSERT_TRUE(replace(path("a"), "old"));
  fs::create_hard_link(path("a"), path("b"));
  ASSERT_TRUE(replace(path("a"), "new"));
  EXPECT_EQ(read_regular(path("a")).value_or("?"), "new");
  EXPECT_EQ(read_regular(path("b")).value_or("?"), "old");
}

// A user who may not write a file may not replace it either, though the
// folder is theirs to write: the refusal is the system's own. The test
// switches to the user nobody in a child process and tells through its
// exit status: 0 refused as expected, 2 replaced, 3 another error, 4 the
// file changed, 5 a temporary left behind, 77 the switch failed.
TEST_F(WholeFile, ReadOnlyFileIsRefusedToAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  constexpr uid_t nobody = 65534;
  constexpr gid_t nogroup = 65534;
  const std::string p = path("read-only");
  ASSERT_TRUE(replace(p, "old"));
  ASSERT_EQ(::chown(dir_.c_str(), nobody, nogroup), 0);
  ASSERT_EQ(::chown(p.c_str(), nobody, nogroup), 0);
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0) ::_exit(77);
    const auto r = replace(p, "new");
    if (r) ::_exit(2);
    if (r.error() != error::Error(error::Io{p, std::strerror(EACCES)})) ::_exit(3);
    if (read_regular(p).value_or("?") != "old") ::_exit(4);
    ::_exit(entries() == 1 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "could not switch to the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_regular(p).value_or("?"), "old");
}

TEST(Descriptor, ClosesOnceAndReportsAFailedClose) {
  Descriptor none;
  EXPECT_FALSE(none.is_open());
  EXPECT_EQ(none.close(), 0);
  Descriptor bad(1 << 20);  // not an open descriptor
  EXPECT_EQ(bad.close(), EBADF);
  EXPECT_FALSE(bad.is_open());
}

}  // namespace
}  // namespace quarnelite::file
