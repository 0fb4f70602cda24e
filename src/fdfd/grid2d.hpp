#pragma once
// The rectangle of equal cells of the two-dimensional frequency-domain solver
// and what closes its two axes.
//
// Numbering. Cell (i, j) spans [x0 + i dx, x0 + (i+1) dx] x [y0 + j dy,
// y0 + (j+1) dy] and its unknown has index j nx + i (x fastest); every field,
// source and per-cell permittivity vector has nx ny entries in this order.
// Faces normal to x sit at (x0 + i dx, y0 + (j+1/2) dy), i = 0 .. nx, index
// j (nx+1) + i; faces normal to y at (x0 + (i+1/2) dx, y0 + j dy), j = 0 .. ny,
// index j nx + i.
#include <cstddef>
#include <variant>

#include "error/error.hpp"

namespace quarnelite::fdfd {

// nx x ny cells of dx x dy um with the corner of cell (0, 0) at (x0, y0).
struct Grid2d {
  std::size_t nx = 0, ny = 0;
  double dx = 0, dy = 0;
  double x0 = 0, y0 = 0;

  // nx ny; meaningful once `check` has passed (it refuses sizes that overflow).
  std::size_t cells() const { return nx * ny; }
  bool operator==(const Grid2d&) const = default;
};

// What closes one axis.
struct AxisBoundary {
  // lo and hi absorbing cells inside the grid at the two ends; beyond both
  // ends the field is zero (a bare wall). lo = hi = 0 is a plain pair of walls.
  struct Pml {
    std::size_t lo = 0, hi = 0;
    bool operator==(const Pml&) const = default;
  };
  // Periodic with Bloch wavenumber k (rad/um); k = 0 is plain periodicity.
  struct Bloch {
    double k = 0;
    bool operator==(const Bloch&) const = default;
  };
  std::variant<Pml, Bloch> kind;

  bool is_bloch() const { return std::holds_alternative<Bloch>(kind); }
  bool operator==(const AxisBoundary&) const = default;
};

struct Boundaries2d {
  AxisBoundary x;
  AxisBoundary y;
  double reflection = 0;  // target reflection R of every PML, 0 < R < 1
  double order = 0;       // grading order of the PML profile, >= 0
  bool operator==(const Boundaries2d&) const = default;
};

// Checks, first failure only, nothing changed:
//   "fdfd grid": cells on both axes and positive finite steps (positive
//   subnormals pass): "needs cells and positive steps, got {nx} x {ny} cells
//   of {dx} x {dy} um"; a size whose cells, faces or operator entries (5 per
//   cell) can't be counted in a machine word: "{nx} x {ny} cells are too
//   many to hold"; a finite corner: "its corner must be finite";
//   "fdfd boundaries", even without a PML: 0 < R < 1 and a finite order
//   >= 0: "the PML needs a target reflection in (0, 1) and an order >= 0, got
//   {R} and {order}"; then the x axis, then the y axis: a PML leaves cells
//   (lo + hi < n): "PMLs of {lo} and {hi} cells leave nothing of {n} cells";
//   a finite Bloch wavenumber: "the Bloch wavenumber must be finite".
Status check(const Grid2d& grid, const Boundaries2d& boundaries);

}  // namespace quarnelite::fdfd
