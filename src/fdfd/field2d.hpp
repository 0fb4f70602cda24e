#pragma once
// One solved field of the two-dimensional frequency-domain solver: a
// self-contained value carrying copies of what reading it needs.
#include <complex>
#include <utility>
#include <vector>

#include "fdfd/grid2d.hpp"
#include "fdfd/ports.hpp"

namespace quarnelite::fdfd {

struct Field2d {
  std::vector<std::complex<double>> values;       // nx ny, index j nx + i
  std::vector<std::complex<double>> eps_y_faces;  // the solver's (H along z), else empty
  std::vector<std::complex<double>> eps_x_faces;
  Grid2d grid;
  double k0 = 0;  // rad/um
  bool h_along_z = false;

  // The amplitudes (forward, backward) of `mode` travelling along +x and -x,
  // referred to the mode's column c: with f0, f1 the mode's shares of
  // columns c and c+1 and e = exp(i beta_d dx), f0 = a + b and
  // f1 = a e + b / e. With H along z the backward amplitude is negated (the
  // sign of H flips with the direction). The mode must belong to this
  // field's grid (column + 1 < nx, the field's k0 and dx) and the values
  // must have nx ny entries: a broken invariant otherwise (panics).
  std::pair<std::complex<double>, std::complex<double>> mode_amplitudes(const ports::PortMode& mode) const;
};

}  // namespace quarnelite::fdfd
