#include "file/whole_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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
