#pragma once
// Ports of the two-dimensional solver: a guided mode of one grid column and
// the direction it is launched in. Solver2d::port_modes_within finds the
// modes; mode sources and the S-matrix use them.
#include <complex>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "fdfd/grid2d.hpp"

namespace quarnelite::fdfd::ports {

using Complex = std::complex<double>;

// Forward launches along +x (a port on the left), Backward along -x.
enum class Direction : unsigned char { Forward = 0, Backward = 1 };

// "Forward" or "Backward".
std::string debug(Direction direction);

// One guided mode of column `column`, a plain value. With y_j the centre of
// row j and sigma_y the y stretch, weights_j = (1 + i sigma_y(y_j)) /
// column_eps_j inside the window and 0 outside, and the profile is
// normalised so that sum_j weights_j profile_j^2 = 1 (squares, no conjugate);
// its largest entry (the last of equal ones) has a non-negative real part.
// beta is grid-corrected, beta_d = (2/dx) asin(dx beta / 2), so that the
// discrete operator carries the profile with the phase exp(i beta_d dx) per
// column; Re(beta_d)/k0 is the effective index on the grid.
struct PortMode {
  std::vector<Complex> profile;     // ny values, zero outside the window
  std::vector<Complex> weights;     // ny values
  std::vector<Complex> column_eps;  // H along z: eps on the faces between columns c and c+1; else 1
  std::size_t column = 0;
  double k0 = 0;
  double dx = 0;
  Complex beta;
  bool h_along_z = false;

  // sum_j (weights_j profile_j) values_j over the rows present in all three
  // (no conjugate): the projection of one column of field values.
  Complex share(std::span<const Complex> values) const;
};

// Whether a mode can be read on `grid` at wavenumber k0: ny profile values,
// column + 1 < nx, and the same k0 and dx (compared exactly: a mode copies
// them from its solver).
bool fits(const PortMode& mode, const Grid2d& grid, double k0);

struct Port {
  PortMode mode;
  Direction direction = Direction::Forward;
};

}  // namespace quarnelite::fdfd::ports
