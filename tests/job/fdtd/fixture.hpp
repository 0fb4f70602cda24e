#pragma once
// A small placement grid whose nodes are exact binary fractions: x has 100
// cells of 0.25 um from 0 between CPMLs of 20 cells, y 40 cells of 0.25 um
// from -5 between walls, z one periodic cell of 0.25 um from 0 (2-D) or 8
// cells of 0.125 um from -0.5 between walls (3-D).
#include <string>

#include "error/error.hpp"
#include "job/fdtd/placement.hpp"

namespace quarnelite::job::fdtd::testing {

inline Placement plane(bool three_d, bool te = true) {
  using quarnelite::fdtd::Boundary;
  Placement p;
  p.grid.nx = 100, p.grid.dx = 0.25, p.grid.x0 = 0;
  p.grid.ny = 40, p.grid.dy = 0.25, p.grid.y0 = -5;
  if (three_d) {
    p.grid.nz = 8, p.grid.dz = 0.125, p.grid.z0 = -0.5;
  } else {
    p.grid.nz = 1, p.grid.dz = 0.25, p.grid.z0 = 0;
  }
  p.boundaries = {Boundary{Boundary::Cpml{20, 20}}, Boundary{Boundary::Cpml{0, 0}},
                  three_d ? Boundary{Boundary::Cpml{0, 0}} : Boundary{Boundary::Bloch{0}}};
  p.three_d = three_d;
  p.te = te;
  return p;
}

// "ok" or the error's display text.
template <typename T>
std::string fails_with(const Result<T>& result) {
  return result ? "ok" : result.error().message();
}

inline const std::string task = "can't read task: ";

}  // namespace quarnelite::job::fdtd::testing
