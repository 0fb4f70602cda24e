#pragma once
// Peer tools run as oracles: meep and MPB under the system's python3, each in
// its own process, through the scripts beside these tests.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quarnelite::fdtd::testing {

// Why the peers cannot run, or none when they can.
inline std::optional<std::string> peers_missing() {
  if (!std::getenv("QUARNELITE_SOURCE_DIR")) return "QUARNELITE_SOURCE_DIR is not set (ctest sets it)";
  if (std::system("/usr/bin/python3 -c 'import meep, meep.mpb' >/dev/null 2>&1") != 0)
    return "meep is not installed for /usr/bin/python3 (scripts/deps installs python3-meep)";
  return std::nullopt;
}

// The numbers on each output line of tests/fdtd/<script> that starts with
// `prefix`, the prefix dropped.
inline std::vector<std::vector<double>> run_peer(const std::string& script, const std::string& arguments,
                                                 const std::string& prefix) {
  const std::string command = std::string("/usr/bin/python3 ") + std::getenv("QUARNELITE_SOURCE_DIR") +
                              "/tests/fdtd/" + script + " " + arguments + " 2>/dev/null";
  std::vector<std::vector<double>> rows;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return rows;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    const std::string line = buffer;
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream in(line.substr(prefix.size()));
    std::vector<double> row;
    for (double x; in >> x;) row.push_back(x);
    rows.push_back(row);
  }
  ::pclose(pipe);
  return rows;
}

}  // namespace quarnelite::fdtd::testing
