#pragma once
// The argument record of a plane wave injected into a total-field /
// scattered-field box. Only the record is declared so far: the engine does
// not inject plane waves yet.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fdtd/waveform.hpp"

namespace quarnelite::fdtd::sources {

struct PlaneWave {
  Waveform waveform;                      // time signal, used through at(t)
  std::array<std::size_t, 3> low{};       // box face nodes at the low end of each axis
  std::array<std::size_t, 3> high{};      // box face nodes at the high end of each axis
  std::array<std::int64_t, 3> direction{};  // propagation direction in node steps
  std::array<double, 3> polarization{};   // requested E direction
  double eps = 1.0;                       // permittivity on the box's surface
};

}  // namespace quarnelite::fdtd::sources
