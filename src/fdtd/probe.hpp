#pragma once
// A probe: one field component at one cell, sampled at the end of every step
// (after the step count is raised: an E sample at n dt, an H one at
// (n - 1/2) dt).
#include <cstddef>
#include <vector>

#include "fdfd/three/grid.hpp"
#include "fdtd/field.hpp"

namespace quarnelite::fdtd {

struct Probe {
  std::vector<double> samples;  // one per step since the probe was added, oldest first
  std::size_t cell = 0;         // x + nx*(y + ny*z)
  Field field = Field::E;
  fdfd::three::Axis component = fdfd::three::Axis::X;
};

}  // namespace quarnelite::fdtd
