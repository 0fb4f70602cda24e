#pragma once
#include <cstdint>
#include <string>

namespace quarnelite::fdtd {

// Which of the two leapfrog fields; stored as a byte, E = 0, H = 1.
enum class Field : std::uint8_t { E = 0, H = 1 };

inline std::string debug(Field f) { return f == Field::E ? "E" : "H"; }

}  // namespace quarnelite::fdtd
