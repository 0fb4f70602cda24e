// Answers the Python oracle's questions about splines and built-in materials.
// Reads commands from standard input, one per line:
//   spline N x_1..x_N y_1..y_N M q_1..q_M  ->  M lines "value slope"
//   index NAME WAVELENGTH                   ->  one line "re im" of n + i kappa
// Numbers are written with 17 significant digits, so they read back exactly.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "material/material.hpp"
#include "material/spline.hpp"

using namespace quarnelite::material;

namespace {

std::vector<double> read(std::istream& in, std::size_t count) {
  std::vector<double> values(count);
  for (auto& v : values) in >> v;
  return values;
}

}  // namespace

int main() {
  std::string command;
  while (std::cin >> command) {
    if (command == "spline") {
      std::size_t n = 0;
      std::cin >> n;
      auto x = read(std::cin, n);
      auto y = read(std::cin, n);
      std::size_t m = 0;
      std::cin >> m;
      const auto spline = Spline::natural(std::move(x), std::move(y));
      for (const double q : read(std::cin, m)) {
        const auto [value, slope] = spline.eval(q);
        std::printf("%.17g %.17g\n", value, slope);
      }
    } else if (command == "index") {
      std::string name;
      double wavelength = 0;
      std::cin >> name >> wavelength;
      const Material material = name == "Si3N4" ? silicon_nitride() : name == "SiO2" ? silica() : silicon();
      const auto n = material.model().index(wavelength);
      std::printf("%.17g %.17g\n", n.real(), n.imag());
    } else {
      std::fprintf(stderr, "unknown command %s\n", command.c_str());
      return 2;
    }
  }
}
