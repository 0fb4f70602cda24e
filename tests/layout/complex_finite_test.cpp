// Whether a complex value is finite is asked of numeric::finite alone
// (src/numeric/complex.hpp): inline copies that test the real and the
// imaginary part one by one have drifted apart from it before.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "source_lines.hpp"

namespace quarnelite {
namespace {

namespace fs = std::filesystem;

// isfinite of a real or imaginary part: of z.real(), z->imag(), std::real(z).
bool tests_a_part(const std::string& line) {
  static const std::regex part(
      R"(isfinite\s*\(\s*((std::)?(real|imag)\s*\(|[^()]*(\.|->)\s*(real|imag)\s*\(\s*\)\s*\)))");
  return std::regex_search(line, part);
}

TEST(ComplexFinite, RecognisesATestOfEitherPart) {
  for (const std::string line :
       {"if (!std::isfinite(dipole.amplitude.real()) ||", "   !std::isfinite(z . imag() ))",
        "std::isfinite(std::real(z))", "isfinite(imag(v[k]))", "return std::isfinite(p->real());"})
    EXPECT_TRUE(tests_a_part(line)) << line;
  for (const std::string line : {"if (!numeric::finite(dipole.amplitude))", "std::isfinite(p[0])",
                                 "std::isfinite(real_part)", "std::isfinite(x) && z.real() > 0"})
    EXPECT_FALSE(tests_a_part(line)) << line;
}

TEST(ComplexFinite, OnlyNumericFiniteTestsTheParts) {
  const fs::path root = QUARNELITE_TEST_SOURCE_DIR;
  const fs::path home = root / "src" / "numeric" / "complex.hpp";
  std::vector<std::string> found;
  layout::for_each_source_line(root, {"src", "python/src"}, [&](const fs::path& path, int number, const std::string& line) {
    if (tests_a_part(line) && !fs::equivalent(path, home))
      found.push_back(fs::relative(path, root).generic_string() + ":" + std::to_string(number) + ": " + line);
  });
  EXPECT_TRUE(found.empty()) << "test with numeric::finite instead:\n" << ::testing::PrintToString(found);
}

}  // namespace
}  // namespace quarnelite
