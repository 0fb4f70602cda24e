// Reads doubles as 16-digit hex bit patterns, one a line, and prints each as
// the conformance texts write it: the library side of the Python check.
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <iostream>
#include <string>

#include "job/sorted_json.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    const std::uint64_t bits = std::stoull(line, nullptr, 16);
    out.clear();
    quarnelite::job::append_compact_sorted(out, nlohmann::json(std::bit_cast<double>(bits)));
    out.push_back('\n');
    std::cout << out;
  }
}
