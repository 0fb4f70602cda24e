#pragma once
// The six field components of a full-vector mode at the cell centres of its
// cross-section, in the normalised units where H stands for Z0 H (E and H
// share one scale).
#include <array>
#include <complex>
#include <vector>

namespace quarnelite::mode::fields {

struct Fields {
  std::vector<double> x;     // nx - 1 cell-centre x coordinates, um
  std::vector<double> y;     // ny - 1 cell-centre y coordinates, um
  std::vector<double> area;  // dx dy of every cell, um^2
  // (x, y, z) components at every cell centre; every per-cell vector is
  // x-major, cell (ix, iy) at ix (ny - 1) + iy.
  std::vector<std::array<std::complex<double>, 3>> e;
  std::vector<std::array<std::complex<double>, 3>> h;
};

}  // namespace quarnelite::mode::fields
