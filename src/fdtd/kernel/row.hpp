#pragma once
// The work on one grid row (the nx cells of fixed y and z) that both kernels
// share: the curl update of the three components and the CPML correction of
// one slab. The row-parallel kernel and the blocked one visit rows in
// different orders but form every value here, so they agree to the last bit.
#include <cstddef>
#include <optional>

#include "fdtd/kernel/arithmetic.hpp"

namespace quarnelite::fdtd::kernel {

// The rows of one (y, z): the source components, their neighbour rows along y
// and z (the zero row where the link is none) and the target rows.
struct Row {
  const double* __restrict fx;
  const double* __restrict fy;
  const double* __restrict fz;
  const double* __restrict fx_y;  // y neighbour of Fx
  const double* __restrict fz_y;  // y neighbour of Fz
  const double* __restrict fx_z;  // z neighbour of Fx
  const double* __restrict fy_z;  // z neighbour of Fy
  double* __restrict tx;
  double* __restrict ty;
  double* __restrict tz;
  const double* __restrict fxs;  // x factors, per node
  double fy_factor, fz_factor;
  std::optional<std::ptrdiff_t> x_link;  // of the edge node
};

// H -= dt curl E with forward differences. The x difference of the last node
// goes through its link (within the row), the others are plain.
inline void h_row(const Row& r, std::size_t nx, double scale) {
  using namespace arithmetic;
  const double fy = r.fy_factor, fz = r.fz_factor;
  for (std::size_t i = 0; i < nx; ++i)
    r.tx[i] = h_update(r.tx[i], scale, curl(r.fz_y[i] - r.fz[i], fy, r.fy_z[i] - r.fy[i], fz));
  const std::size_t last = nx - 1;
  for (std::size_t i = 0; i < last; ++i)
    r.ty[i] = h_update(r.ty[i], scale, curl(r.fx_z[i] - r.fx[i], fz, r.fz[i + 1] - r.fz[i], r.fxs[i]));
  for (std::size_t i = 0; i < last; ++i)
    r.tz[i] = h_update(r.tz[i], scale, curl(r.fy[i + 1] - r.fy[i], r.fxs[i], r.fx_y[i] - r.fx[i], fy));
  const double fz_next = r.x_link ? r.fz[static_cast<std::ptrdiff_t>(last) + *r.x_link] : 0.0;
  const double fy_next = r.x_link ? r.fy[static_cast<std::ptrdiff_t>(last) + *r.x_link] : 0.0;
  r.ty[last] = h_update(r.ty[last], scale, curl(r.fx_z[last] - r.fx[last], fz, fz_next - r.fz[last], r.fxs[last]));
  r.tz[last] = h_update(r.tz[last], scale, curl(fy_next - r.fy[last], r.fxs[last], r.fx_y[last] - r.fx[last], fy));
}

// E = m E + (dt/eps) curl H with backward differences; the first node's x
// difference goes through its link.
inline void e_row(const Row& r, std::size_t nx, const double* __restrict mx, const double* __restrict my,
                  const double* __restrict mz, const double* __restrict kx, const double* __restrict ky,
                  const double* __restrict kz) {
  using namespace arithmetic;
  const double fy = r.fy_factor, fz = r.fz_factor;
  for (std::size_t i = 0; i < nx; ++i)
    r.tx[i] = e_update(mx[i], r.tx[i], kx[i], curl(r.fz[i] - r.fz_y[i], fy, r.fy[i] - r.fy_z[i], fz));
  const double fz_previous = r.x_link ? r.fz[*r.x_link] : 0.0;
  const double fy_previous = r.x_link ? r.fy[*r.x_link] : 0.0;
  r.ty[0] = e_update(my[0], r.ty[0], ky[0], curl(r.fx[0] - r.fx_z[0], fz, r.fz[0] - fz_previous, r.fxs[0]));
  r.tz[0] = e_update(mz[0], r.tz[0], kz[0], curl(r.fy[0] - fy_previous, r.fxs[0], r.fx[0] - r.fx_y[0], fy));
  for (std::size_t i = 1; i < nx; ++i)
    r.ty[i] = e_update(my[i], r.ty[i], ky[i], curl(r.fx[i] - r.fx_z[i], fz, r.fz[i] - r.fz[i - 1], r.fxs[i]));
  for (std::size_t i = 1; i < nx; ++i)
    r.tz[i] = e_update(mz[i], r.tz[i], kz[i], curl(r.fy[i] - r.fy[i - 1], r.fxs[i], r.fx[i] - r.fx_y[i], fy));
}

// One slab's correction of one row: `self` the row of the slab's source
// component, `other` its neighbour row along the slab's axis (y or z), `psi`
// and `target` the row's psi and corrected values, `coefficient` dt/eps of
// the corrected component (read in the E pass only).
struct SlabRow {
  double* __restrict psi;
  double* __restrict target;
  const double* __restrict self;
  const double* __restrict other;
  const double* __restrict coefficient;
  double b, a, step, sign;
};

// psi <- b psi + (D/delta) a, then the correction, along a y or z layer.
inline void slab_row(const SlabRow& r, std::size_t n, bool forward, bool is_e, double dt) {
  using namespace arithmetic;
  double* __restrict psi = r.psi;
  double* __restrict t = r.target;
  const double* __restrict self = r.self;
  const double* __restrict other = r.other;
  const double* __restrict coefficient = r.coefficient;
  const double b = r.b, a = r.a, step = r.step, sign = r.sign;
  if (forward) {
    for (std::size_t i = 0; i < n; ++i) psi[i] = psi_update(b, psi[i], other[i] - self[i], step, a);
  } else {
    for (std::size_t i = 0; i < n; ++i) psi[i] = psi_update(b, psi[i], self[i] - other[i], step, a);
  }
  if (is_e) {
    for (std::size_t i = 0; i < n; ++i) t[i] = e_correction(t[i], sign, coefficient[i], psi[i]);
  } else {
    for (std::size_t i = 0; i < n; ++i) t[i] = h_correction(t[i], sign, dt, psi[i]);
  }
}

// The same along an x layer of `count` nodes from `start`: each node has its
// own coefficients and its own x link (within the row). `self`, `psi`,
// `target` and `coefficient` point at the layer's first node.
template <class Links>
void x_slab_row(double* psi, double* target, const double* self, const double* coefficient, const double* b,
                const double* a, const Links& links, std::size_t start, std::size_t count, double step, double sign,
                bool forward, bool is_e, double dt) {
  using namespace arithmetic;
  for (std::size_t p = 0; p < count; ++p) {
    const auto link = links[p + start];
    const double next = link ? self[static_cast<std::ptrdiff_t>(p) + *link] : 0.0;
    const double d = forward ? next - self[p] : self[p] - next;
    psi[p] = psi_update(b[p], psi[p], d, step, a[p]);
    target[p] = is_e ? e_correction(target[p], sign, coefficient[p], psi[p]) : h_correction(target[p], sign, dt, psi[p]);
  }
}

}  // namespace quarnelite::fdtd::kernel
