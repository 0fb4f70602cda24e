#pragma once
#include <cstdint>
#include <string>

namespace quarnelite::fdtd::kernel {

// Which of the two leapfrog fields; stored as a byte, E = 0, H = 1. Declared
// here, below the simulation, so that the kernels need nothing above them.
enum class Field : std::uint8_t { E = 0, H = 1 };

inline std::string debug(Field f) { return f == Field::E ? "E" : "H"; }

}  // namespace quarnelite::fdtd::kernel
