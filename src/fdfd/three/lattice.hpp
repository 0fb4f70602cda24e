#pragma once
// The discrete three-dimensional Maxwell operator on the staggered grid at one
// vacuum wavenumber k0: the complex PML stretch factors of every axis and the
// rows of its difference operators (curl of E, curl of H, divergence,
// gradient, curl-curl), the assembled operator and the stretched volume of an
// unknown. Immutable once made; every operation only reads it, so a lattice
// can be shared between threads.
//
// A row is a short list of (index, weight): the output is the sum of weight
// times the input at each index. Indices follow the unknown numbering of
// grid.hpp; node rows use the X block's numbers. Rows never merge equal
// indices (a one-cell Bloch axis lists one unknown twice).
#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "backend/matrix.hpp"
#include "fdfd/three/grid.hpp"

namespace quarnelite::fdfd::three {

namespace ports {
struct PortMode3d;
struct AmplitudeWeights;
}

using Complex = std::complex<double>;
using Row = std::vector<std::pair<std::size_t, Complex>>;
// A lattice E field: the complex E phasor of an E unknown.
using EField = std::function<Complex(std::size_t)>;
// A half-open range of cells lo..hi.
using CellRange = std::pair<std::size_t, std::size_t>;

class Lattice {
 public:
  // No checks: callers check the grid and boundaries first and pass k0 > 0.
  // Stretch at x = x0 + (i + delta) d (delta 0 or 1/2) inside a PML of L =
  // lo d (low end, x < x0 + L) or hi d (high end, x > x0 + n d - L), both
  // comparisons strict: (1 + kappa f) + i f with
  // f = (order + 1)(-ln R)/(2 k0 L) min(1, max(0, depth/L))^order; else 1.
  static Lattice make(const Grid3d& grid, const Boundaries3d& boundaries, double k0);

  const Grid3d& grid() const { return grid_; }
  const Boundaries3d& boundaries() const { return boundaries_; }
  double k0() const { return k0_; }
  // Stretch at whole point i (half point i + 1/2) of an axis.
  const std::vector<Complex>& stretch(Axis a) const { return stretch_[index(a)]; }
  const std::vector<Complex>& stretch_half(Axis a) const { return stretch_half_[index(a)]; }

  struct Neighbour {
    std::size_t index;
    Complex phase;
  };
  // The unknown of `component` one `step` (+1 or -1) along `axis` from
  // `cell`, which is overwritten with the neighbour's (wrapped) coordinates.
  // None beyond a PML axis's walls; across a Bloch end the phase is
  // e^{+ikL} past the high end and e^{-ikL} past the low end (L = n d).
  std::optional<Neighbour> neighbour(Axis component, std::array<std::size_t, 3>& cell, Axis axis, int step) const;

  // Component c of curl E at the H unknown u (up to 4 entries over E).
  Row curl_e(std::size_t u) const;
  // Component c of curl H at the E unknown u (up to 4 entries over H).
  Row curl_h(std::size_t u) const;
  // div E at the node of u's cell (u's component ignored; up to 6 entries).
  Row divergence(std::size_t u) const;
  // Component c of the gradient of a node quantity at the E unknown u (up to
  // 2 entries over nodes; wall nodes left out).
  Row gradient(std::size_t u) const;
  // Appends the row of -curl curl E at the E unknown u: nothing for a wall
  // unknown, wall unknowns left out of the columns, nothing merged.
  void curl_curl_into(std::size_t u, Row& row) const;
  // The mean of eps over the non-wall E unknowns of the node's divergence
  // row; 1 when there is none. eps holds 3N values.
  Complex node_eps(std::span<const Complex> eps, std::size_t node) const;
  // The operator k0^2 eps E - curl curl E - coefficient grad(div(eps E)/eps_node)
  // as triplets, rows in order, each row's columns increasing with equal
  // columns summed (an exact zero kept); a wall unknown has the identity row
  // and appears in no other. eps holds 3N values.
  std::vector<backend::Triplet> assemble_with(std::span<const Complex> eps, double coefficient) const;
  // The product of the three stretch factors at u's point.
  Complex volume(std::size_t u) const;

  // Whether u is E tangential to the low wall of a PML axis.
  bool wall_unknown(std::size_t u) const;
  // Whether the node of cell `node` lies on the low wall of a PML axis.
  bool wall_node(std::size_t node) const;

  // H at the H unknown h of the E field e: (curl_e(h) . e) / (i k0).
  Complex h_with(std::size_t h, const EField& e) const;
  // The unknown of E along c at cell r: index(c) N + the cell's index.
  std::size_t unknown(Axis c, const std::array<std::size_t, 3>& r) const { return index(c) * cells() + cell_index(r); }

  // Up to `count` guided modes of the cross-section that plane `plane`
  // normal to `normal` cuts, inside the window (window[0] the cells along
  // t1 = next(normal), window[1] along t2): the eigenpairs nearest
  // k0^2 max(1, max Re eps) of the transverse E problem on the plane, each
  // normalized to R(forward, backward) = 1 (ports.hpp). Propagating modes
  // (|Re k| > |Im k|) first, then by |Re k| descending, then Im k ascending
  // (a stable sort in IEEE total order). A mode at cut-off (R = 0 or not
  // finite) cannot be normalized and is left out. `permittivity` holds 3N
  // values (a shorter slice panics).
  // Errors (invalid "fdfd port"): "a port normal to {} needs PMLs along it,
  // not Bloch-periodic ends"; "plane {} must be two cells clear of the PMLs
  // ({} and {} cells) and the ends of {} cells along {}"; "a Bloch-periodic
  // {} must be periodic (k = 0) and the window whole along it"; "the window
  // along {}, cells {} to {}, must have 3 cells or more on the grid's {}";
  // "the window holds no field"; "the permittivity of E along {} at cell
  // ({}, {}, {}) must be finite, got {}"; errors of eigen::nearest unchanged.
  // `near`, when given, is a mode of the same plane and window at a nearby
  // k0: the eigensolver starts from its field in a smaller Krylov space,
  // which finds the same modes (to the solver's tolerance) in fewer solves
  // when they are close to it. A `near` of another plane's size is ignored.
  Result<std::vector<ports::PortMode3d>> port_modes(std::span<const Complex> permittivity, Axis normal,
                                                    std::size_t plane, std::array<CellRange, 2> window,
                                                    std::size_t count,
                                                    const ports::PortMode3d* near = nullptr) const;
  // port_modes, with `stop` polled by the eigensolver before its
  // factorisation and before each of its solves: none once it answered true.
  Result<std::optional<std::vector<ports::PortMode3d>>> port_modes_until(
      std::span<const Complex> permittivity, Axis normal, std::size_t plane, std::array<CellRange, 2> window,
      std::size_t count, const std::function<bool()>& stop, const ports::PortMode3d* near = nullptr) const;

  // The reciprocity product of two lattice fields across the cut between the
  // mode's plane p and p + 1:
  //   R(X, Y) = dV/(4 i k0) sum_{u on plane p} V(u) sum_{(e, w) of the
  //             curl-curl row of u, e transverse on p + 1} w (X(e) Y(u) - Y(e) X(u)).
  // R is bilinear and R(X, X) = 0. Only the mode's plane, normal and extent
  // are read.
  Complex reciprocity(const ports::PortMode3d& mode, const EField& x, const EField& y) const;

  // (forward, backward) amounts of the mode in the field across the cut
  // between the mode's plane p and p + 1. Panics with "the mode must come from
  // this problem's port_modes" unless the transverse sizes, k0 and the normal
  // step match exactly and p + 1 is on the grid.
  std::pair<Complex, Complex> mode_amplitudes(const ports::PortMode3d& mode, const EField& field) const;
  // The same amounts as weights on the field (ports::AmplitudeWeights), for
  // measuring many fields with one mode; the same panic.
  ports::AmplitudeWeights amplitude_weights(const ports::PortMode3d& mode) const;

 private:
  std::size_t cells() const { return grid_.cells(); }
  std::size_t cell_index(const std::array<std::size_t, 3>& r) const {
    return r[0] + grid_.nx * (r[1] + grid_.ny * r[2]);
  }
  std::array<std::size_t, 3> cell_of(std::size_t u) const;

 public:
  std::size_t count(Axis a) const;
  double step(Axis a) const;
  bool pml(Axis a) const;

 private:
  Boundaries3d boundaries_;
  std::array<std::vector<Complex>, 3> stretch_, stretch_half_;
  Grid3d grid_;
  double k0_ = 0;
};

}  // namespace quarnelite::fdfd::three
