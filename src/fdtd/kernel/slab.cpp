/*
 * Applies the CPML correction of every slab belonging to one field. For each slab, update_slabs
 * builds a Pass that places the slab's box in the grid and fixes the source, target and
 * coefficient arrays. It then runs correct_plane over the box's z planes in parallel. Each row
 * either goes through slab_row, with one neighbour row along y or z, or through x_slab_row, node
 * by node with per-node links. A slab's psi is stored compactly over its box, row by row and plane
 * by plane. Slabs are handled one after another, each through the instruction-set variant chosen
 * once per call.
 */
#include "fdtd/kernel/slab.hpp"

#include "fdtd/kernel/row.hpp"
#include "isa/isa.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::kernel {

// The grid's extent with the slab's axis cut to `count`. For example, a 50x40x30 grid with a slab
// on axis 1 of count 8 gives a 50x8x30 box.
std::array<std::size_t, 3> Slab::box(const fdfd::three::Grid3d& grid) const {
  std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  n[axis] = count;
  return n;
}

Slab::Rows Slab::rows(const fdfd::three::Grid3d& grid) {
  // `step` is the grid spacing along the slab's axis.
  const double steps[3] = {grid.dx, grid.dy, grid.dz};
  return Rows{b, a, component, start, count, source_component(), sign(), steps[axis], axis, field, psi};
}

namespace {

// One slab's pass as its z planes see it.
struct Pass {
  const Slab::Rows& r;
  std::array<std::size_t, 3> box;
  std::size_t nx, plane, i_offset, j_offset, k_offset;
  const std::vector<std::optional<std::ptrdiff_t>>& links;  // along the slab's axis
  const double* zero;
  const double* s_field;
  double* t_field;
  const double* k_field;
  bool forward, is_e;
  double dt;
};

// The rows of plane kk of the slab's box.
[[gnu::always_inline]] inline void correct_plane(const Pass& pass, std::size_t kk) {
  const Slab::Rows& r = pass.r;
  const std::size_t l = r.axis, row_length = pass.box[0];
  const std::size_t k = kk + pass.k_offset;
  for (std::size_t jj = 0; jj < pass.box[1]; ++jj) {
    const std::size_t j = jj + pass.j_offset;
    // Only the slab's axis carries a start offset. With nx = 50, plane = 2000, axis 2, start 22,
    // jj = 3 and kk = 1: k = 23, so row = 3*50 + 23*2000 = 46150.
    const std::size_t row = pass.i_offset + j * pass.nx + k * pass.plane;
    // psi holds only the box, so it is indexed by box coordinates: row_length (jj + box[1] kk).
    double* __restrict psi = r.psi.data() + row_length * (jj + pass.box[1] * kk);
    const double* __restrict self = pass.s_field + row;
    double* __restrict t = pass.t_field + row;
    const double* __restrict coefficient = pass.k_field + row;
    if (l == 0) {
      // The layer along x: a short run of nodes, each with its own link and coefficients.
      x_slab_row(psi, t, self, coefficient, r.b.data(), r.a.data(), pass.links, r.start, row_length, r.step, r.sign,
                 pass.forward, pass.is_e, pass.dt);
      continue;
    }
    // `p` indexes the slab's per-layer b and a. An absent link makes the neighbour the zero row,
    // so the difference is taken against zeros.
    const std::size_t node = l == 1 ? j : k, p = node - r.start;
    const auto link = pass.links[node];
    const double* other = link ? self + *link : pass.zero;
    slab_row({psi, t, self, other, coefficient, r.b[p], r.a[p], r.step, r.sign}, row_length, pass.forward,
             pass.is_e, pass.dt);
  }
}

// Three copies of correct_plane, one per instruction-set attribute; each inlines the row functions
// at its own level.
void correct_plane_v2(const Pass& pass, std::size_t kk) { correct_plane(pass, kk); }
[[QUARNELITE_ISA_V3]] void correct_plane_v3(const Pass& pass, std::size_t kk) { correct_plane(pass, kk); }
[[QUARNELITE_ISA_V4]] void correct_plane_v4(const Pass& pass, std::size_t kk) { correct_plane(pass, kk); }
constexpr isa::Variants<void(const Pass&, std::size_t)> correct_plane_variants{correct_plane_v2, correct_plane_v3,
                                                                              correct_plane_v4};

}  // namespace

void update_slabs(const fdfd::three::Grid3d& grid, std::vector<Slab>& slabs, Field field, Components& target,
                  const Components& source, double dt, const Components& e_coefficient, const Stencil& stencil) {
  // The variant is chosen once, before any slab is processed.
  const auto correct = correct_plane_variants();
  for (Slab& slab : slabs) {
    if (slab.field != field) continue;
    const Slab::Rows r = slab.rows(grid);
    const auto box = slab.box(grid);
    const std::size_t l = r.axis;
    const Pass pass{r,
                    box,
                    grid.nx,
                    grid.nx * grid.ny,
                    l == 0 ? r.start : 0,
                    l == 1 ? r.start : 0,
                    l == 2 ? r.start : 0,
                    stencil.links[l],
                    stencil.zero_row.data(),
                    source[r.source].data(),
                    target[r.component].data(),
                    e_coefficient[r.component].data(),
                    stencil.forward,
                    field == Field::E,
                    dt};
    // Planes are independent: plane kk writes only its own psi block and the target rows of its k.
    pool::for_each(box[2], [&](std::size_t kk) { correct(pass, kk); });
  }
}

}  // namespace quarnelite::fdtd::kernel
