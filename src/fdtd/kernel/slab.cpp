#include "fdtd/kernel/slab.hpp"

#include "fdtd/kernel/row.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::kernel {

std::array<std::size_t, 3> Slab::box(const fdfd::three::Grid3d& grid) const {
  std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  n[axis] = count;
  return n;
}

Slab::Rows Slab::rows(const fdfd::three::Grid3d& grid) {
  const double steps[3] = {grid.dx, grid.dy, grid.dz};
  return Rows{b, a, component, start, count, source_component(), sign(), steps[axis], axis, field, psi};
}

void update_slabs(const fdfd::three::Grid3d& grid, std::vector<Slab>& slabs, Field field, Components& target,
                  const Components& source, double dt, const Components& e_coefficient, const Stencil& stencil) {
  const std::size_t nx = grid.nx, plane = grid.nx * grid.ny;
  for (Slab& slab : slabs) {
    if (slab.field != field) continue;
    const Slab::Rows r = slab.rows(grid);
    const auto box = slab.box(grid);
    const std::size_t l = r.axis;
    const std::size_t row_length = box[0];
    const std::size_t i_offset = l == 0 ? r.start : 0, j_offset = l == 1 ? r.start : 0,
                      k_offset = l == 2 ? r.start : 0;
    const bool forward = stencil.forward;
    const auto& links = stencil.links[l];
    const double* s_field = source[r.source].data();
    double* t_field = target[r.component].data();
    const double* k_field = e_coefficient[r.component].data();
    const bool is_e = field == Field::E;
    pool::for_each(box[2], [&](std::size_t kk) {
      const std::size_t k = kk + k_offset;
      for (std::size_t jj = 0; jj < box[1]; ++jj) {
        const std::size_t j = jj + j_offset;
        const std::size_t row = i_offset + j * nx + k * plane;
        double* __restrict psi = r.psi.data() + row_length * (jj + box[1] * kk);
        const double* __restrict self = s_field + row;
        double* __restrict t = t_field + row;
        const double* __restrict coefficient = k_field + row;
        if (l == 0) {
          // The layer along x: a short run of nodes, each with its own link and coefficients.
          x_slab_row(psi, t, self, coefficient, r.b.data(), r.a.data(), links, r.start, row_length, r.step, r.sign,
                     forward, is_e, dt);
          continue;
        }
        const std::size_t node = l == 1 ? j : k, p = node - r.start;
        const auto link = links[node];
        const double* other = link ? self + *link : stencil.zero_row.data();
        slab_row({psi, t, self, other, coefficient, r.b[p], r.a[p], r.step, r.sign}, row_length, forward, is_e, dt);
      }
    });
  }
}

}  // namespace quarnelite::fdtd::kernel
