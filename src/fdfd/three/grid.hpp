#pragma once
// The three-dimensional box of rectangular cells shared by the 3-D
// frequency-domain lattice and the time-domain engine, and what closes its
// faces.
//
// Numbering. Cell (i, j, k) has index i + nx*(j + ny*k) (x fastest). A lattice
// vector holds 3N unknowns, u = c*N + cell, with c = 0, 1, 2 the component
// along X, Y, Z (all X first, then Y, then Z). Node quantities use the X block.
//
// Placement (Yee). With p the corner of cell (i, j, k):
//   E along c at p + half a step along c (middle of the edge along c);
//   H along c at p + half a step along both other axes (middle of the face);
//   the node at p.
//
// Walls. On a PML axis a the low wall is plane 0 and the high wall plane n_a,
// just outside the grid: an E unknown of component c is a wall unknown when
// some PML axis a != c has index 0 along a; a node is a wall node when its
// index is 0 along a PML axis; a neighbour beyond either end of a PML axis
// does not exist (reads as zero).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "error/error.hpp"

namespace quarnelite::fdfd::three {

// An axis, stored as one byte and used as an index into per-axis triples.
enum class Axis : std::uint8_t { X = 0, Y = 1, Z = 2 };

// "X", "Y" or "Z".
std::string debug(Axis axis);
// The two other axes of a component, in cyclic order: (c+1) mod 3, (c+2) mod 3.
constexpr Axis next(Axis c) { return static_cast<Axis>((static_cast<int>(c) + 1) % 3); }
constexpr Axis after_next(Axis c) { return static_cast<Axis>((static_cast<int>(c) + 2) % 3); }
constexpr std::size_t index(Axis c) { return static_cast<std::size_t>(c); }

// A box of nx x ny x nz cells of steps dx, dy, dz (um) with the corner of cell
// (0, 0, 0) at (x0, y0, z0).
struct Grid3d {
  std::size_t nx = 0, ny = 0, nz = 0;
  double dx = 0, dy = 0, dz = 0;
  double x0 = 0, y0 = 0, z0 = 0;

  // Needs cells and positive finite steps (positive subnormals pass), then a
  // cell count N whose 3N unknowns fit in a size_t ("{} x {} x {} cells are
  // too many to hold"), then a finite corner. Errors: invalid "fdfd grid",
  // first failure only.
  Status check() const;

  // The number of cells N = nx*ny*nz (the caller knows it does not overflow:
  // check() has passed and the arrays exist).
  std::size_t cells() const { return nx * ny * nz; }

  // Along axis a (0, 1, 2 for X, Y, Z): the cell count, the step and the
  // corner's coordinate.
  std::size_t count(std::size_t a) const { return a == 0 ? nx : a == 1 ? ny : nz; }
  double step(std::size_t a) const { return a == 0 ? dx : a == 1 ? dy : dz; }
  double origin(std::size_t a) const { return a == 0 ? x0 : a == 1 ? y0 : z0; }

  struct Unknown {
    Axis axis;
    std::size_t i, j, k;
    bool operator==(const Unknown&) const = default;
  };
  // The inverse of the unknown numbering. Precondition: cells() > 0, u < 3N.
  Unknown at(std::size_t u) const;

  // "Grid3d { nx: 40, ny: 30, nz: 1, dx: 0.05, dy: 0.05, dz: 1.0, x0: 0.0, y0: 0.0, z0: 0.0 }"
  std::string debug() const;

  bool operator==(const Grid3d&) const = default;
};

// What closes one axis.
struct AxisBoundary {
  // lo and hi absorbing cells at the two ends, each backed by a conducting
  // wall; lo = hi = 0 is a plain pair of walls.
  struct Pml {
    std::size_t lo, hi;
    bool operator==(const Pml&) const = default;
  };
  // Periodic with Bloch wavenumber k (rad/um); k = 0 is plain periodicity.
  struct Bloch {
    double k;
    bool operator==(const Bloch&) const = default;
  };
  std::variant<Pml, Bloch> kind;

  bool operator==(const AxisBoundary&) const = default;
};

struct Boundaries3d {
  std::array<AxisBoundary, 3> axes;  // X, Y, Z
  double reflection = 1e-8;          // target reflection R of every PML, 0 < R < 1
  double order = 3;                  // grading order, >= 0
  double kappa = 1;                  // real stretch, >= 0

  // The PML parameters first (always, even without a PML axis), then each
  // axis X, Y, Z: a PML must leave cells (lo + hi < n), a Bloch k must be
  // finite. Errors: invalid "fdfd boundaries", first failure only.
  Status check(const Grid3d& grid) const;

  bool operator==(const Boundaries3d&) const = default;
};

}  // namespace quarnelite::fdfd::three
