// Eigen is included through src/numeric/eigen.hpp alone, everywhere: that
// header pins its packet width, and every translation unit must see Eigen
// the same way (an inline Eigen function compiled at two widths leaves the
// linker to keep either copy).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "source_lines.hpp"

namespace quarnelite {
namespace {

namespace fs = std::filesystem;

// An include of an Eigen header: <Eigen/...>, <unsupported/Eigen/...>,
// <eigen3/Eigen/...>, in angle brackets or quotes. Our own "eigen/..."
// module is not one.
bool includes_eigen(const std::string& line) {
  static const std::regex include(R"(^\s*#\s*include\s*[<"](eigen3/)?(unsupported/)?Eigen/)");
  return std::regex_search(line, include);
}

TEST(EigenIncludes, RecognisesEveryFormOfAnEigenInclude) {
  for (const std::string line : {"#include <Eigen/Core>", "  #  include <unsupported/Eigen/KroneckerProduct>",
                                 "#include \"Eigen/Dense\"", "#include <eigen3/Eigen/SVD>"})
    EXPECT_TRUE(includes_eigen(line)) << line;
  for (const std::string line : {"#include \"eigen/schur.hpp\"", "#include \"numeric/eigen.hpp\"",
                                 "// #include <Eigen/Core>", "#include <Eigen>"})
    EXPECT_FALSE(includes_eigen(line)) << line;
}

TEST(EigenIncludes, OnlyTheWrapperIncludesEigen) {
  const fs::path root = QUARNELITE_TEST_SOURCE_DIR;
  const fs::path wrapper = root / "src" / "numeric" / "eigen.hpp";
  std::vector<std::string> found;
  bool wrapper_includes = false;
  layout::for_each_source_line(root, {"src", "tests", "bench", "examples", "python"},
                               [&](const fs::path& path, int number, const std::string& line) {
                                 if (!includes_eigen(line)) return;
                                 if (fs::equivalent(path, wrapper))
                                   wrapper_includes = true;
                                 else
                                   found.push_back(fs::relative(path, root).generic_string() + ":" +
                                                   std::to_string(number) + ": " + line);
                               });
  EXPECT_TRUE(wrapper_includes) << "no Eigen include read in " << wrapper;
  for (const std::string& where : found)
    ADD_FAILURE() << where << " (include \"numeric/eigen.hpp\" instead)";
}

}  // namespace
}  // namespace quarnelite
