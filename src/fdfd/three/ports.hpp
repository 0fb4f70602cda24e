#pragma once
// Port modes of the three-dimensional lattice: a guided mode of the
// cross-section that one lattice plane cuts, restricted to a window of it,
// and its forward and backward waves anywhere on the lattice.
// Lattice::port_modes solves them; the FDTD mode sources and mode monitors
// inject and measure them.
//
// Axes: a port normal to n has t1 = next(n) and t2 = after_next(n) (X: Y, Z;
// Y: Z, X; Z: X, Y). Plane cell (j1, j2) is at plane-local index j2 L1 + j1.
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

#include "fdfd/three/grid.hpp"
#include "fdfd/three/lattice.hpp"

namespace quarnelite::fdfd::three::ports {

// The port window while modes are computed.
struct Window {
  const Lattice* lattice;
  std::size_t plane;
  std::array<CellRange, 2> ranges;  // along t1, then t2
  Axis normal;

  // Whether the lattice unknown lies on the plane inside the window: along a
  // Bloch-periodic transverse axis any coordinate; otherwise a component
  // along the axis needs lo <= x < hi and one across it (on nodes)
  // lo < x < hi.
  bool contains(std::size_t unknown) const;
};

// One port mode, a plain value. Fields follow e^(-i w t); H of a pattern is
// curl E / (i k0).
struct PortMode3d {
  std::vector<Complex> transverse;    // E along t1 (L1 L2 values), then along t2, on the plane
  std::vector<Complex> longitudinal;  // E along n half a step beyond the plane (L1 L2 values)
  std::size_t plane = 0;              // coordinate along the normal (the owner may move it)
  std::array<std::size_t, 2> extent{};  // L1, L2
  std::array<CellRange, 2> window{};    // as given to port_modes
  double k0 = 0;
  double step = 0;          // the grid step along the normal
  Complex propagation{};    // k: the forward wave gains exp(i k step) per cell along +n
  double power = 0;         // carried along +n by the normalized forward wave
  Axis normal = Axis::X;

  // E `component` of the mode at `cell`: the forward wave
  // stored exp(i k step D), D = cell[n] - plane (negative below the plane),
  // or the backward wave, its mirror image in the plane of the transverse E:
  // transverse stored exp(-i k step D), normal -stored exp(-i k step (D + 1)).
  // Panics unless cell[t1] < L1 and cell[t2] < L2.
  Complex value_at(Axis component, const std::array<std::size_t, 3>& cell, bool backward) const;
};

// Lattice::mode_amplitudes as weights on the field's E over the box of the
// mode's plane and the next (whole along t1 and t2): per component X, Y, Z,
// one weight per cell of the box, x fastest, then y, then z. The forward
// amount is dV/(4 i k0) sum forward[c][i] E_c[i], the backward likewise:
// one walk of the curl-curl rows serves every field measured later.
struct AmplitudeWeights {
  std::array<std::vector<Complex>, 3> forward, backward;
};

// The lattice field i -> g(component, cell) with (component, cell) =
// grid.at(i): a field given by component and cell, for mode_amplitudes.
EField mode_amplitudes_of(const Grid3d& grid,
                          std::function<Complex(Axis, const std::array<std::size_t, 3>&)> g);

}  // namespace quarnelite::fdfd::three::ports
