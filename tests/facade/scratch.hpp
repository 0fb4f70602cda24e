/*
 * Gives each test fixture derived from Scratch its own folder, named by suite, test and process
 * id. The folder is made empty in SetUp and deleted with its contents in TearDown, and `path`,
 * `write` and `read` work on files inside it between those two calls.
 */
#pragma once
// Test support: a fresh folder under the system's temporary folder for one
// test, removed with everything in it afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

namespace quarnelite::testing {

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           fmt::format("quarnelite-{}-{}-{}", info->test_suite_name(), info->name(), ::getpid());
    // A folder of the same name left by an earlier run is removed first, so each test starts
    // empty.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  std::string write(const char* name, const std::string& text) const {
    // The temporary stream closes, and so flushes, at the end of this statement, before the path
    // is returned for reading.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return path(name);
  }
  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

}  // namespace quarnelite::testing
