#pragma once
// The lines of the project's C and C++ sources, for the layout tests that
// look for a form of code that belongs in one place only.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace quarnelite::layout {

// Calls visit(path, line number from 1, line) for every line of every .hpp,
// .cpp, .h and .cc file below root/folder for each folder that exists.
template <typename Visit>
void for_each_source_line(const std::filesystem::path& root, std::initializer_list<const char*> folders,
                          Visit visit) {
  namespace fs = std::filesystem;
  for (const char* folder : folders) {
    const fs::path top = root / folder;
    if (!fs::exists(top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      const fs::path& path = entry.path();
      const std::string extension = path.extension().string();
      if (!entry.is_regular_file() ||
          (extension != ".hpp" && extension != ".cpp" && extension != ".h" && extension != ".cc"))
        continue;
      std::ifstream in(path);
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) visit(path, number, line);
    }
  }
}

}  // namespace quarnelite::layout
