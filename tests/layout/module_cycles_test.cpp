// The folders of src/ form an acyclic graph of modules: a folder's includes
// ("folder/header.hpp") never lead back to it. Each folder, nested ones
// included, is a node, so a sub-folder that reaches up into its parent while
// the parent includes it shows as a cycle too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace quarnelite {
namespace {

namespace fs = std::filesystem;

struct Edge {
  std::string from, to;
  auto operator<=>(const Edge&) const = default;
};

// Edges that are known and scheduled to go. Each entry says why it is here.
const std::set<Edge> allowed{
    // A run writes and replays job events while job dispatch drives a run:
    // the event record (job/event.hpp, a leaf that includes only raster) is
    // the one thing run reads of job.
    {"run", "job"},
    // The expression parser reads its parent folder's dimension, scope and
    // special-function headers, while the parent's named parameters use the
    // parser: a layering by file, not by folder.
    {"expr/parse", "expr"},
};

// The job tree's floors, lowest first: the common part with the structure
// and modes jobs, the fdfd job, the fdtd job (it reuses the fdfd device's
// permittivity), and the dispatch that calls every kind's entry point. A
// folder includes no folder on a floor above its own.
const std::vector<std::string> job_floors{"job", "job/fdfd", "job/fdtd", "job/dispatch"};

// edge -> one file that makes it, for the message.
using Graph = std::map<std::string, std::map<std::string, std::string>>;

Graph read_includes(const fs::path& src) {
  Graph graph;
  const std::regex include(R"(^\s*#\s*include\s+"(.+)/[^/"]+")");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".hpp" && path.extension() != ".cpp")) continue;
    const std::string folder = fs::relative(path.parent_path(), src).generic_string();
    if (folder == ".") continue;  // the root's files (panic, version) sit below every module
    graph[folder];
    std::ifstream in(path);
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
      if (std::regex_search(line, match, include) && match[1] != folder)
        graph[folder].emplace(match[1], path.filename().string());
  }
  return graph;
}

// One cycle per strongly connected group of folders, as
// "a -> b (file) -> a (file)", after removing the allowed edges.
std::vector<std::string> cycles(const Graph& graph, const std::set<Edge>& allow) {
  std::vector<std::string> found;
  std::set<std::string> done;
  for (const auto& [start, unused] : graph) {
    // Depth-first search from `start` for a path back to it.
    std::vector<std::string> path{start};
    std::set<std::string> seen{start};
    std::string text;
    const auto search = [&](const auto& self, const std::string& at) -> bool {
      const auto it = graph.find(at);
      if (it == graph.end()) return false;
      for (const auto& [to, file] : it->second) {
        if (allow.contains(Edge{at, to}) || done.contains(to)) continue;
        if (to == start) {
          path.push_back(to);
          text = path[0];
          for (std::size_t k = 1; k < path.size(); ++k)
            text += " -> " + path[k] + " (" + graph.at(path[k - 1]).at(path[k]) + ")";
          return true;
        }
        if (!seen.insert(to).second) continue;
        path.push_back(to);
        if (self(self, to)) return true;
        path.pop_back();
      }
      return false;
    };
    if (search(search, start)) found.push_back(text);
    done.insert(start);  // every cycle through start is reported from here
  }
  return found;
}

TEST(ModuleCycles, FindsAndNamesACycleAndHonoursTheAllowList) {
  const Graph graph{{"a", {{"b", "a.cpp"}}}, {"b", {{"c", "b.hpp"}}}, {"c", {{"a", "c.cpp"}, {"d", "c.hpp"}}}, {"d", {}}};
  EXPECT_EQ(cycles(graph, {}), std::vector<std::string>{"a -> b (a.cpp) -> c (b.hpp) -> a (c.cpp)"});
  EXPECT_TRUE(cycles(graph, {{"c", "a"}}).empty());
  const Graph layered{{"a", {{"b", "a.cpp"}, {"c", "a.cpp"}}}, {"b", {{"c", "b.hpp"}}}, {"c", {}}};
  EXPECT_TRUE(cycles(layered, {}).empty());
}

TEST(ModuleCycles, TheSourceTreeHasNone) {
  const fs::path root = QUARNELITE_TEST_SOURCE_DIR;
  const Graph graph = read_includes(root / "src");
  ASSERT_TRUE(graph.contains("error")) << "no modules read below " << root;
  const std::vector<std::string> found = cycles(graph, allowed);
  EXPECT_TRUE(found.empty()) << "module cycle: " << (found.empty() ? "" : found.front());
  // An allowed edge that is gone should leave the list; say so without failing.
  for (const Edge& e : allowed)
    if (!graph.contains(e.from) || !graph.at(e.from).contains(e.to))
      std::cout << "note: the allowed edge " << e.from << " -> " << e.to << " no longer exists\n";
}

TEST(ModuleCycles, TheJobFoldersIncludeNoFloorAboveTheirOwn) {
  const fs::path root = QUARNELITE_TEST_SOURCE_DIR;
  const Graph graph = read_includes(root / "src");
  for (std::size_t low = 0; low < job_floors.size(); ++low) {
    ASSERT_TRUE(graph.contains(job_floors[low])) << "no folder src/" << job_floors[low];
    const auto& includes = graph.at(job_floors[low]);
    for (std::size_t high = low + 1; high < job_floors.size(); ++high) {
      const auto up = includes.find(job_floors[high]);
      EXPECT_TRUE(up == includes.end()) << job_floors[low] << " includes " << job_floors[high] << " ("
                                        << (up == includes.end() ? "" : up->second) << ")";
    }
  }
}

}  // namespace
}  // namespace quarnelite
