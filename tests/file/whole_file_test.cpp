#include "file/whole_file.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "file/descriptor.hpp"
#include "text/utf8.hpp"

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

// The names made in `dir` while `body` runs, in order, as inotify saw them.
std::vector<std::string> made_during(const fs::path& dir, const std::function<void()>& body) {
  const Descriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  EXPECT_TRUE(watch.is_open());
  EXPECT_GE(::inotify_add_watch(watch.get(), dir.c_str(), IN_CREATE), 0);
  body();
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[65536];
  for (ssize_t got; (got = ::read(watch.get(), buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0) names.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return names;
}

// Every name the file system takes can be written, new or over an old file:
// the temporary's name is cut (between characters) to the target's length
// or 96 bytes, whichever is longer, and the rename gives the whole name.
TEST_F(WholeFile, NamesUpToTheSystemsLimitAreWritten) {
  const long limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  const std::size_t longest = limit > 0 ? std::min<std::size_t>(static_cast<std::size_t>(limit), 255) : 255;
  std::string accented = "a";  // an odd byte count before two-byte letters: cuts fall inside them
  while (accented.size() + 2 <= longest) accented += "\u00e9";
  const struct {
    std::string name;
    bool existing;
  } cases[] = {
      {std::string(longest, 'n'), false}, {std::string(longest, 'n'), true}, {accented, false},
      {accented, true},                   {std::string(100, 'h'), false},    {"short.s2p", false},
  };
  const std::string pid_part = fmt::format(".{}-", ::getpid());
  for (const auto& c : cases) {
    const std::string p = path(c.name);
    if (!c.existing) fs::remove(p);
    ASSERT_EQ(fs::exists(p), c.existing) << c.name;
    Status written;
    const auto made = made_during(dir_, [&] { written = replace(p, "text of " + c.name); });
    ASSERT_TRUE(written) << c.name.size() << " bytes: " << written.error().message();
    EXPECT_EQ(read_regular(p).value_or("?"), "text of " + c.name);
    // One name made, the temporary ".{kept}.{pid}-{n}.tmp" (the rename makes none).
    ASSERT_EQ(made.size(), 1u) << c.name;
    const std::string& temporary = made.front();
    EXPECT_FALSE(fs::exists(dir_ / temporary)) << temporary;
    EXPECT_LE(temporary.size(), std::max<std::size_t>(c.name.size(), 96)) << temporary;
    EXPECT_TRUE(text::valid_utf8(temporary)) << temporary;
    const std::size_t tail = temporary.rfind(pid_part);
    ASSERT_TRUE(temporary.starts_with('.') && temporary.ends_with(".tmp") && tail != std::string::npos) << temporary;
    const std::string kept = temporary.substr(1, tail - 1);
    EXPECT_TRUE(!kept.empty() && c.name.starts_with(kept)) << temporary;
    // Cut only as far as needed: one more character would pass the bound.
    if (kept != c.name) {
      const std::size_t next = kept.size() + (static_cast<unsigned char>(c.name[kept.size()]) < 0x80 ? 1 : 2);
      EXPECT_GT(temporary.size() - kept.size() + next, std::max<std::size_t>(c.name.size(), 96)) << temporary;
    }
  }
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

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// Runs `body` in a child process as an ordinary user: root becomes the user
// nobody, anyone else stays themselves. The child's verdict comes back
// through a pipe: empty when all went as expected, else what went wrong.
// None when root could not switch.
std::optional<std::string> as_ordinary_user(const std::function<std::string()>& body) {
  int ends[2];
  if (::pipe(ends) != 0) return fmt::format("no pipe: {}", std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) return fmt::format("no child: {}", std::strerror(errno));
  if (child == 0) {
    ::close(ends[0]);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0))
      ::_exit(77);
    const std::string verdict = body();
    std::size_t written = 0;
    const int code = Descriptor(ends[1]).write_all(verdict, written);
    ::_exit(code == 0 ? 0 : 1);
  }
  ::close(ends[1]);
  std::string verdict;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
    verdict.append(buffer, static_cast<std::size_t>(got));
  ::close(ends[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::string("the child did not end normally");
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  if (WEXITSTATUS(status) != 0) return std::string("the child could not tell its verdict");
  return verdict;
}

// What `replace` should have refused and left alone: empty when it did.
std::string refused_and_kept(const std::string& path, const error::Error& expected, const std::string& old_content,
                             const fs::path& folder, std::size_t folder_entries) {
  const auto r = replace(path, "new");
  if (r) return path + " was replaced";
  if (r.error() != expected) return fmt::format("{} failed with \"{}\"", path, r.error().message());
  std::error_code code;
  if (!old_content.empty() && read_regular(path).value_or("?") != old_content) return path + " changed";
  if (old_content.empty() && fs::exists(path, code)) return path + " was made";
  const auto entries = static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, code), {}));
  if (code || entries != folder_entries)
    return fmt::format("{} holds {} entries, not {}", folder.string(), entries, folder_entries);
  return "";
}

// A user who may not write a file may not replace it either, though the
// folder is theirs to write: the refusal is the system's own. Root hands
// the folder and a read-only file to the user nobody; anyone else makes
// their own read-only file.
TEST_F(WholeFile, ReadOnlyFileIsRefusedToAnOrdinaryUser) {
  const std::string p = path("read-only");
  ASSERT_TRUE(replace(p, "old"));
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir_.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chown(p.c_str(), nobody, nogroup), 0);
  }
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  const auto verdict = as_ordinary_user([&] {
    return refused_and_kept(p, error::Error(error::Io{p, std::strerror(EACCES)}), "old", dir_, 1);
  });
  if (!verdict) GTEST_SKIP() << "could not switch to the user nobody";
  EXPECT_EQ(*verdict, "");
  EXPECT_EQ(read_regular(p).value_or("?"), "old");
}

// A writable file in a folder that refuses its user names the folder and
// why, not the file: the temporary can't be made there, or, in a sticky
// folder, the rename may not take another user's file away. The path
// shown is the one given; the folder is that of the file written, "."
// for a path without one. The sticky case needs root to own the file.
TEST_F(WholeFile, FolderRefusalsNameTheFolder) {
  const bool root = ::geteuid() == 0;
  const fs::path locked = dir_ / "locked", sticky = dir_ / "sticky";
  fs::create_directories(locked);
  fs::create_directories(sticky);
  ASSERT_TRUE(replace((locked / "file").string(), "old"));
  ASSERT_TRUE(replace((sticky / "theirs").string(), "old"));
  ASSERT_EQ(::chmod((locked / "file").c_str(), 0666), 0);
  ASSERT_EQ(::chmod((sticky / "theirs").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  fs::create_symlink("locked/file", dir_ / "to_locked");
  // Root's folder 0755 is shut to nobody; anyone else shuts their own.
  ASSERT_EQ(::chmod(locked.c_str(), root ? 0755 : 0555), 0);
  const std::string denied = std::strerror(EACCES);
  const struct {
    std::string path;
    std::string shown_folder;
    std::string reason;
    std::string old_content;  // empty: no file there
    fs::path folder;
    std::size_t entries;
    bool needs_root;
  } cases[] = {
      {(locked / "file").string(), locked.string(), "a new file can't be made in its folder {}: " + denied, "old",
       locked, 1, false},
      {(locked / "new").string(), locked.string(), "a new file can't be made in its folder {}: " + denied, "", locked,
       1, false},
      {(dir_ / "to_locked").string(), locked.string(), "a new file can't be made in its folder {}: " + denied, "old",
       locked, 1, false},
      {"file", ".", "a new file can't be made in its folder {}: " + denied, "old", locked, 1, false},
      {(sticky / "theirs").string(), sticky.string(),
       "its folder {} is sticky, so only the owner of the file or of the folder may replace it", "old", sticky, 1,
       true},
  };
  for (const auto& c : cases) {
    if (c.needs_root && !root) continue;
    const auto verdict = as_ordinary_user([&] {
      // The path without a folder is taken in the locked folder itself.
      if (c.path == "file" && ::chdir(locked.c_str()) != 0) return std::string("no chdir");
      const std::string reason = fmt::format(fmt::runtime(c.reason), c.shown_folder);
      return refused_and_kept(c.path, error::Error(error::Io{c.path, reason}), c.old_content, c.folder, c.entries);
    });
    if (!verdict) GTEST_SKIP() << "could not switch to the user nobody";
    EXPECT_EQ(*verdict, "") << c.path;
  }
  ::chmod(locked.c_str(), 0755);  // for the clean-up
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
