// Each job kind's folder is its namespace: every file below src/job/fdtd
// opens quarnelite::job::fdtd (src/job/fdfd: quarnelite::job::fdfd), and no
// file elsewhere does.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarnelite {
namespace {

namespace fs = std::filesystem;

// Walks every .hpp and .cpp file below src. For each job kind, it requires the namespace opening
// exactly when the file's own folder is src/job/<kind>. The folder test is an exact match, so a
// file in a sub-folder such as job/fdtd/x must not open the namespace.
TEST(JobNamespaces, EachKindFolderHoldsItsNamespaceAndNoOtherFileDoes) {
  const fs::path root = QUARNELITE_TEST_SOURCE_DIR;
  const fs::path src = root / "src";
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".hpp" && path.extension() != ".cpp")) continue;
    std::ifstream in(path);
    // The whole file is read into one string, so the opening may stand on any line.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string folder = fs::relative(path.parent_path(), src).generic_string();
    for (const std::string kind : {"fdtd", "fdfd"}) {
      // The search is for this literal text with one space before the brace, so any other spacing
      // counts as not opening the namespace.
      const bool opens = text.find("namespace quarnelite::job::" + kind + " {") != std::string::npos;
      const bool inside = folder == "job/" + kind;
      // Counts the (file, kind) pairs that sit inside a kind folder. If neither kind folder holds
      // a source file, the last check fails instead of the test passing vacuously.
      files += inside;
      EXPECT_EQ(opens, inside) << fs::relative(path, src).generic_string()
                               << (inside ? " lacks" : " opens") << " namespace quarnelite::job::" << kind;
    }
  }
  EXPECT_GT(files, 0u) << "no files read below " << src;
}

}  // namespace
}  // namespace quarnelite
