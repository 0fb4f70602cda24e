// Test helper: reads doubles (one per line, as text) and prints erf of each
// as the expression language computes it, in shortest round-trip form.
#include <cstdio>
#include <iostream>
#include <string>

#include "expr/special.hpp"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const double x = std::stod(line);
    std::printf("%.17g\n", quarnelite::expr::special::erf(x));
  }
  return 0;
}
