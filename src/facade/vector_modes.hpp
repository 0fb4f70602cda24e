#pragma once
// The facade's full-vector modes: a cross-section given as a map of scalar
// permittivities, solved for a count of modes, each returned with its
// effective index, TE fraction and six field components at the cell centres.
#include <array>
#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "error/error.hpp"
#include "mode/vector/cross_section.hpp"
#include "run/stop.hpp"

namespace quarnelite::facade {

// The caller's cross-section; the fields are set directly after make.
struct CrossSection {
  std::vector<double> x_um;  // cell edges along x, nx + 1 values
  std::vector<double> y_um;  // cell edges along y, ny + 1 values
  // One relative permittivity per cell, row-major by y: cell (ix, iy) at iy nx + ix.
  std::vector<std::complex<double>> permittivity;
  // West, east, south, north: "zero", "electric" or "magnetic" in any ASCII case.
  std::array<std::string, 4> boundaries{"zero", "zero", "zero", "zero"};
  std::array<double, 4> pml_um{};  // west, east, south, north, um
  double pml_strength = 0.0;

  // Holds the three lists and the defaults; checks nothing.
  static CrossSection make(std::vector<double> x_um, std::vector<double> y_um,
                           std::vector<std::complex<double>> permittivity);

  // The solver's cross-section with edges and PML set. Checks in this order,
  // the first failure ending it: the permittivity count (invalid
  // "cross-section": "needs one permittivity per cell, ny × nx = {} × {}, got
  // {}"); the solver's own node, cell-count and finiteness checks; the
  // boundary texts west to east, south, north (invalid "boundary": "is
  // \"zero\", \"electric\" or \"magnetic\", not {:?}"); the walls; the PML.
  Result<mode::vector::CrossSection> build() const;
};

struct VectorMode {
  std::complex<double> effective_index;  // sqrt(beta^2) / k0, principal root
  double te_fraction;                    // sum |Hy|^2 / (sum |Hx|^2 + sum |Hy|^2) over the nodes
  std::vector<double> x_um;              // nx cell-centre x positions
  std::vector<double> y_um;              // ny cell-centre y positions
  // ny nx values each, row-major by y: cell (ix, iy) at iy nx + ix.
  std::vector<std::complex<double>> ex, ey, ez, hx, hy, hz;
};

// build(), then the wavelength (invalid "wavelength": "must be positive and
// finite, got {} um"), then mode::vector::modes_until with a predicate that
// answers true once `stop` has a reason. The modes in the solver's order, or
// none when the solve stopped (never a partial list), or the first error.
// Runs on the caller's thread; reads `stop` only.
Result<std::optional<std::vector<VectorMode>>> vector_modes(const CrossSection& section, double wavelength_um,
                                                            std::size_t count, std::optional<double> near_index,
                                                            const run::Stop& stop);

}  // namespace quarnelite::facade
