#pragma once
// One solved field of the two-dimensional frequency-domain solver: a
// self-contained value carrying copies of what reading it needs.
#include <complex>
#include <vector>

#include "fdfd/grid2d.hpp"

namespace quarnelite::fdfd {

struct Field2d {
  std::vector<std::complex<double>> values;       // nx ny, index j nx + i
  std::vector<std::complex<double>> eps_y_faces;  // the solver's (H along z), else empty
  std::vector<std::complex<double>> eps_x_faces;
  Grid2d grid;
  double k0 = 0;  // rad/um
  bool h_along_z = false;
};

}  // namespace quarnelite::fdfd
