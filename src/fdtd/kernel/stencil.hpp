#pragma once
// Curl stencils and the row-parallel leapfrog kernel.
//
// A stencil holds, per axis and node along it, the cell-index offset to the
// curl neighbour (none across a non-periodic edge) and the factor 1/(kappa d)
// that turns a difference into a stretched derivative. The H stencil takes
// forward differences (neighbour - node) with the half-node factors, the E
// stencil backward ones (node - neighbour) with the integer-node factors. A
// missing neighbour reads as a zero field value.
//
//   C_x = D_y F_z f_y - D_z F_y f_z
//   C_y = D_z F_x f_z - D_x F_z f_x
//   C_z = D_x F_y f_x - D_y F_x f_y
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarnelite::fdtd::kernel {

using Links = std::array<std::vector<std::optional<std::ptrdiff_t>>, 3>;
using Components = std::array<std::vector<double>, 3>;

struct Stencil {
  Links links;                        // per axis: nx, ny, nz entries
  std::array<std::vector<double>, 3> factors;  // per axis and node: 1/(kappa d)
  std::vector<double> zero_row;       // nx zeros: the neighbour row where a y or z link is none
  bool forward = false;               // H stencil (forward differences) or E stencil (backward)

  Stencil() = default;
  // Keeps the links, copies the factors and makes the zero row.
  Stencil(std::size_t nx, bool forward, Links links, const std::array<std::vector<double>, 3>& factors);
};

// The conducting-face multiplier of the E update in factored form: for
// component c, m_c(i, j, k) = axis[c][0][i] * axis[c][1][j] * axis[c][2][k],
// each factor 0 or 1. The kernel reads these short vectors (they stay in
// cache) instead of a per-cell array, saving a quarter of the E update's
// memory traffic; the values are exactly those of the per-cell array. Rows
// whose y or z factor is 0 read the stencil's zero row.
struct Multiplier {
  std::array<std::array<std::vector<double>, 3>, 3> axis;
  // Per component, whether its x factor is 1 everywhere: a row whose y and z
  // factors are 1 then multiplies by ones only.
  std::array<bool, 3> unit_x() const;
  // Component c's multiplier at cell (i, j, k): the product of its factors.
  double at(std::size_t c, std::size_t i, std::size_t j, std::size_t k) const {
    return axis[c][0][i] * axis[c][1][j] * axis[c][2][k];
  }
  // The m rows of row (y, z), as the row update reads them: the x factor where
  // the y and z factors are 1, else `zero`; all three null when every one is
  // a row of ones (`unit` from unit_x()).
  std::array<const double*, 3> rows(std::size_t y, std::size_t z, const std::array<bool, 3>& unit,
                                    const double* zero) const {
    std::array<const double*, 3> m;
    bool ones = true;
    for (std::size_t c = 0; c < 3; ++c) {
      const bool inside = axis[c][1][y] * axis[c][2][z] == 1.0;
      m[c] = inside ? axis[c][0].data() : zero;
      ones = ones && inside && unit[c];
    }
    if (ones) m = {nullptr, nullptr, nullptr};
    return m;
  }
};

// The E update's coefficient arrays: m (factored) and dt/eps per cell.
struct EFactors {
  const Multiplier* multiplier;
  const Components* coefficient;
};

// target = m target + k curl(source) with `e` (E update), or
// target = target - scale curl(source) without (H update), over the whole
// nx x ny x nz grid, in parallel over bands of whole rows; each task writes
// only its own rows of the three target arrays. The fields do not depend on
// the split nor on the number of threads. Arrays hold nx*ny*nz values.
void curl_update(std::size_t nx, std::size_t ny, std::size_t nz, Components& target, const Components& source,
                 const Stencil& stencil, const EFactors* e, double scale);

}  // namespace quarnelite::fdtd::kernel
