#pragma once
// The work on one grid row (the nx cells of fixed y and z) that both kernels
// share: the curl update of the three components and the CPML correction of
// one slab. The row-parallel kernel and the blocked one visit rows in
// different orders but form every value here, so they agree to the last bit.
#include <cstddef>
#include <optional>

#include "fdtd/kernel/arithmetic.hpp"

// A row's loop writes rows of one field and reads rows of the other, so no
// iteration depends on another; the compiler can't tell from the pointers.
// Two vectors an iteration keep more loads in flight.
#if defined(__clang__)
#define QUARNELITE_INDEPENDENT_ITERATIONS \
  _Pragma("clang loop vectorize(assume_safety)") _Pragma("clang loop interleave_count(2)")
#else
#define QUARNELITE_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep") _Pragma("GCC unroll 2")
#endif

namespace quarnelite::fdtd::kernel {

// The row functions are always inlined: the kernels' instruction-set
// variants (isa/isa.hpp) hold them, and one called out of line would run at
// the baseline level.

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
// goes through its link (within the row), the others are plain. The three
// components share one loop so that each source row is read once: the
// blocked kernel is bound by its own loads rather than by the memory bus.
[[gnu::always_inline]] inline void h_row(const Row& r, std::size_t nx, double scale) {
  using namespace arithmetic;
  const double y_factor = r.fy_factor, z_factor = r.fz_factor;
  const double* __restrict fx = r.fx;
  const double* __restrict fy = r.fy;
  const double* __restrict fz = r.fz;
  const double* __restrict fx_y = r.fx_y;
  const double* __restrict fz_y = r.fz_y;
  const double* __restrict fx_z = r.fx_z;
  const double* __restrict fy_z = r.fy_z;
  const double* __restrict fxs = r.fxs;
  double* __restrict tx = r.tx;
  double* __restrict ty = r.ty;
  double* __restrict tz = r.tz;
  const std::size_t last = nx - 1;
  QUARNELITE_INDEPENDENT_ITERATIONS
  for (std::size_t i = 0; i < last; ++i) {
    tx[i] = h_update(tx[i], scale, curl(fz_y[i] - fz[i], y_factor, fy_z[i] - fy[i], z_factor));
    ty[i] = h_update(ty[i], scale, curl(fx_z[i] - fx[i], z_factor, fz[i + 1] - fz[i], fxs[i]));
    tz[i] = h_update(tz[i], scale, curl(fy[i + 1] - fy[i], fxs[i], fx_y[i] - fx[i], y_factor));
  }
  const double fz_next = r.x_link ? fz[static_cast<std::ptrdiff_t>(last) + *r.x_link] : 0.0;
  const double fy_next = r.x_link ? fy[static_cast<std::ptrdiff_t>(last) + *r.x_link] : 0.0;
  tx[last] = h_update(tx[last], scale, curl(fz_y[last] - fz[last], y_factor, fy_z[last] - fy[last], z_factor));
  ty[last] = h_update(ty[last], scale, curl(fx_z[last] - fx[last], z_factor, fz_next - fz[last], fxs[last]));
  tz[last] = h_update(tz[last], scale, curl(fy_next - fy[last], fxs[last], fx_y[last] - fx[last], y_factor));
}

// E = m E + (dt/eps) curl H with backward differences; the first node's x
// difference goes through its link.
template <bool Unit>
[[gnu::always_inline]] inline void e_row_with(const Row& r, std::size_t nx, const double* __restrict mx,
                                              const double* __restrict my, const double* __restrict mz,
                                              const double* __restrict kx, const double* __restrict ky,
                                              const double* __restrict kz) {
  using namespace arithmetic;
  const auto update = [](const double* m, std::size_t i, double t, double k, double c) {
    if constexpr (Unit)
      return e_update_unit(t, k, c);
    else
      return e_update(m[i], t, k, c);
  };
  const double y_factor = r.fy_factor, z_factor = r.fz_factor;
  const double* __restrict fx = r.fx;
  const double* __restrict fy = r.fy;
  const double* __restrict fz = r.fz;
  const double* __restrict fx_y = r.fx_y;
  const double* __restrict fz_y = r.fz_y;
  const double* __restrict fx_z = r.fx_z;
  const double* __restrict fy_z = r.fy_z;
  const double* __restrict fxs = r.fxs;
  double* __restrict tx = r.tx;
  double* __restrict ty = r.ty;
  double* __restrict tz = r.tz;
  const double fz_previous = r.x_link ? fz[*r.x_link] : 0.0;
  const double fy_previous = r.x_link ? fy[*r.x_link] : 0.0;
  tx[0] = update(mx, 0, tx[0], kx[0], curl(fz[0] - fz_y[0], y_factor, fy[0] - fy_z[0], z_factor));
  ty[0] = update(my, 0, ty[0], ky[0], curl(fx[0] - fx_z[0], z_factor, fz[0] - fz_previous, fxs[0]));
  tz[0] = update(mz, 0, tz[0], kz[0], curl(fy[0] - fy_previous, fxs[0], fx[0] - fx_y[0], y_factor));
  QUARNELITE_INDEPENDENT_ITERATIONS
  for (std::size_t i = 1; i < nx; ++i) {
    tx[i] = update(mx, i, tx[i], kx[i], curl(fz[i] - fz_y[i], y_factor, fy[i] - fy_z[i], z_factor));
    ty[i] = update(my, i, ty[i], ky[i], curl(fx[i] - fx_z[i], z_factor, fz[i] - fz[i - 1], fxs[i]));
    tz[i] = update(mz, i, tz[i], kz[i], curl(fy[i] - fy[i - 1], fxs[i], fx[i] - fx_y[i], y_factor));
  }
}

// Null m rows (all three) stand for rows of ones.
[[gnu::always_inline]] inline void e_row(const Row& r, std::size_t nx, const double* mx, const double* my,
                                         const double* mz, const double* kx, const double* ky, const double* kz) {
  if (mx == nullptr)
    e_row_with<true>(r, nx, mx, my, mz, kx, ky, kz);
  else
    e_row_with<false>(r, nx, mx, my, mz, kx, ky, kz);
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
[[gnu::always_inline]] inline void slab_row(const SlabRow& r, std::size_t n, bool forward, bool is_e, double dt) {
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
[[gnu::always_inline]] inline void x_slab_row(double* psi, double* target, const double* self,
                                              const double* coefficient, const double* b, const double* a,
                                              const Links& links, std::size_t start, std::size_t count, double step,
                                              double sign, bool forward, bool is_e, double dt) {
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
