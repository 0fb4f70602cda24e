// Reads doubles as 16-digit hex bit patterns, one a line, and prints the
// shortest plain text of each and, after a tab, its message text: the
// library side of the NumPy comparison.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "format/number.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    const std::uint64_t bits = std::stoull(line, nullptr, 16);
    const double x = std::bit_cast<double>(bits);
    out.clear();
    quarnelite::format::append_plain(out, x);
    out.push_back('\t');
    quarnelite::format::append_shortest(out, x);
    out.push_back('\n');
    std::cout << out;
  }
}
