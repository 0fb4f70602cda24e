// Prints the library's version: the C++ entry point before the Python example.
#include <cstdio>

#include "units/units.hpp"

int main() {
  const auto w = quarnelite::units::Wavelength::um(1.55);
  std::printf("quarnelite 0.5.3: %s\n", quarnelite::units::message(*w).c_str());
}
