#pragma once
// The set-up of a three-dimensional frequency-domain problem: the checked
// grid and boundaries, the lattice at k0 = 2 pi / wavelength and the averaged
// permittivity of every E unknown. Port modes are solved on it.
#include <complex>
#include <vector>

#include "error/error.hpp"
#include "fdfd/three/averaging.hpp"
#include "fdfd/three/grid.hpp"
#include "fdfd/three/lattice.hpp"

namespace quarnelite::fdfd::three {

struct Solver3d {
  Lattice lattice;
  std::vector<std::complex<double>> eps;  // 3N, one per E unknown in unknown order

  // Grid3d::check, then Boundaries3d::check (their errors unchanged), then
  // the lattice at k0 = 6.283185307179586 / wavelength and eps[u] =
  // averaged(permittivity, E point of u, steps, component, 8). The
  // wavelength is the caller's (positive, finite). A zero permittivity
  // sample gives NaN; port_modes refuses it. Costs 3N * 512 calls of
  // `permittivity`, on the calling thread.
  static Result<Solver3d> setup(const Grid3d& grid, const Permittivity& permittivity,
                                const Boundaries3d& boundaries, double wavelength);
};

}  // namespace quarnelite::fdfd::three
