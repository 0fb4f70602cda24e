#pragma once
// Test fixture: a straight waveguide along x in a small grid closed by PMLs,
// the structure most FDFD tests share.
#include <cmath>

#include "fdfd/averaged.hpp"
#include "fdfd/grid2d.hpp"

namespace quarnelite::fdfd::testing {

struct Guide {
  Grid2d grid{48, 36, 0.05, 0.05, 0.0, 0.0};
  Boundaries2d boundaries{{AxisBoundary::Pml{10, 10}}, {AxisBoundary::Pml{8, 8}}, 1e-8, 3};
  double core = 12.0, cladding = 2.25, width = 0.3;  // the core spans y in centre +- width/2
  double wavelength = 1.55;

  double centre() const { return grid.y0 + 0.5 * static_cast<double>(grid.ny) * grid.dy; }
  Permittivity2d eps() const {
    const double c = centre(), half = width / 2, in = core, out = cladding;
    return [=](double, double y) { return std::abs(y - c) < half ? in : out; };
  }
};

}  // namespace quarnelite::fdfd::testing
