#pragma once
// CPML convolution slabs: the auxiliary values psi of one corrected field
// component h and one derivative axis l over one absorbing layer, in
// recursive-convolution form (Roden & Gedney, Microw. Opt. Technol. Lett. 27, 2000):
//   psi <- b psi + (D/delta) a,    E_h += sign (dt/eps) psi,   H_h -= sign dt psi,
// D the difference of the source component s (neither h nor l) along l, taken
// with the stencil's link (missing neighbour = 0), and sign = +1 when
// l = h+1 (mod 3), -1 when l = h+2: the sign with which that derivative enters
// (curl F)_h.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fdfd/three/grid.hpp"
#include "fdtd/kernel/field.hpp"
#include "fdtd/kernel/stencil.hpp"

namespace quarnelite::fdtd::kernel {

struct Slab {
  std::vector<double> b;    // decay coefficient per node of the layer along l (count values)
  std::vector<double> a;    // input coefficient per node (count values)
  std::vector<double> psi;  // over the slab's box (the grid with l cut to [start, start+count)), x fastest
  std::size_t start = 0;    // first node of the layer along l
  std::size_t count = 0;    // nodes of the layer along l
  Field field = Field::E;   // the field this slab corrects
  std::uint8_t component = 0;  // h
  std::uint8_t axis = 0;       // l, never h

  // The third component s and the sign of the derivative in (curl F)_h.
  std::uint8_t source_component() const { return static_cast<std::uint8_t>(3 - component - axis); }
  double sign() const { return axis == (component + 1) % 3 ? 1.0 : -1.0; }
  // The box's cell counts along x, y, z.
  std::array<std::size_t, 3> box(const fdfd::three::Grid3d& grid) const;

  struct Rows;
  Rows rows(const fdfd::three::Grid3d& grid);
};

// The view of one slab that a pass works through.
struct Slab::Rows {
  std::span<const double> b, a;
  std::uint8_t component;  // h
  std::size_t start, count;
  std::uint8_t source;  // s
  double sign;
  double step;  // delta along l
  std::uint8_t axis;
  Field field;
  std::span<double> psi;
};

// One pass over the slabs of `field`, in list order: for every node of each
// slab's box, psi is updated and added to `target` (the field just updated;
// `source` the other one). The z planes of a slab's box run in parallel; each
// row updates its psi values and applies them at once.
void update_slabs(const fdfd::three::Grid3d& grid, std::vector<Slab>& slabs, Field field, Components& target,
                  const Components& source, double dt, const Components& e_coefficient, const Stencil& stencil);

}  // namespace quarnelite::fdtd::kernel
