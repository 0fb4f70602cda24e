#pragma once
// Equivalence-principle surfaces on the Yee grid. A surface splits the Yee
// points into a total-field side and a scattered-field side; every curl link
// joining points on opposite sides needs the incident field of its far end
// added at (or removed from) its near end. Mode sources, Gaussian beams and
// the plane-wave box find their links with Simulation::links and one of the
// side tests here.
//
// Half-step positions: along axis j a Yee point at node n sits at
// p_j = 2 n_j + 1 when it is half a step off the nodes along j (E_c along c,
// H_c along both other axes), else at p_j = 2 n_j.
#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fdfd/ports.hpp"
#include "fdfd/three/grid.hpp"
#include "fdtd/field.hpp"

namespace quarnelite::fdtd::sources {

// One crossing curl link: the target's update gets coefficient times the
// incident field of the source point as a current (Applied's rule:
// E -= e_coefficient Re(J w), H -= dt Re(M w)).
struct SurfaceLink {
  std::uint8_t target_component;
  std::size_t target_cell;
  double coefficient;
  std::array<std::size_t, 3> source_node;
  std::uint8_t source_component;
  Field target_field;
  Field source_field;  // always the other field
  bool operator==(const SurfaceLink&) const = default;
};

// A plane normal to `normal` at node `plane`: Forward puts p_l >= 2m on the
// total-field side (the surface between H at m - 1/2 and E at m); Backward
// p_l <= 2m + 2 (between E at m + 1 and H at m + 3/2). Mode sources and beams.
struct PlaneSide {
  fdfd::three::Axis normal;
  std::size_t plane;
  fdfd::ports::Direction direction;
};

// A box: for every active axis j, 2 lo_j <= p_j <= 2 hi_j is total field.
// The plane-wave box.
struct BoxSide {
  std::array<bool, 3> active;
  std::array<std::size_t, 3> lo, hi;
};

struct Side {
  std::variant<PlaneSide, BoxSide> kind;
  // Whether the point of `field`, `component` at `node` is on the total-field side.
  bool total(Field field, std::uint8_t component, const std::array<std::size_t, 3>& node) const;
};

}  // namespace quarnelite::fdtd::sources
