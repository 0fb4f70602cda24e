#include "fdtd/kernel/stencil.hpp"

#include <algorithm>

#include "fdtd/kernel/arithmetic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::kernel {
namespace {

using namespace arithmetic;

// The rows of one (j, k): the source components, their neighbour rows along y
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
void h_row(const Row& r, std::size_t nx, double scale) {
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
void e_row(const Row& r, std::size_t nx, const double* __restrict mx, const double* __restrict my,
           const double* __restrict mz, const double* __restrict kx, const double* __restrict ky,
           const double* __restrict kz) {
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

}  // namespace

Stencil::Stencil(std::size_t nx, bool forward, Links links, const std::array<std::vector<double>, 3>& factors)
    : links(std::move(links)), factors(factors), zero_row(nx, 0.0), forward(forward) {}

std::size_t rows_per_chunk(std::size_t nx) { return std::max<std::size_t>(1, (4096 + nx - 1) / std::max<std::size_t>(nx, 1)); }

void curl_update(std::size_t nx, std::size_t ny, std::size_t nz, Components& target, const Components& source,
                 const Stencil& stencil, const EFactors* e, double scale) {
  if (nx == 0 || ny == 0 || nz == 0) return;
  // Tasks are bands of rows along y walked through a range of z planes: the
  // neighbour rows along z were the task's own rows one plane before, so they
  // come from cache, and each array streams through memory once. Bands of
  // about 8192 values (64 KiB runs per array and plane) measured best at
  // 256^3 on 1 and 8 threads; shorter runs restart the prefetchers too often.
  const std::size_t band = std::min(ny, std::max<std::size_t>(1, (8192 + nx - 1) / nx));
  const std::size_t bands = (ny + band - 1) / band;
  const std::size_t wanted = 4 * pool::threads();
  const std::size_t parts = std::min(nz, std::max<std::size_t>(1, (wanted + bands - 1) / bands));
  const std::size_t plane = nx * ny;
  const auto& links = stencil.links;
  const double* zero = stencil.zero_row.data();

  pool::for_each(bands * parts, [&](std::size_t task) {
    const std::size_t b = task % bands, part = task / bands;
    const std::size_t j0 = b * band, j1 = std::min(ny, j0 + band);
    const std::size_t k0 = part * nz / parts, k1 = (part + 1) * nz / parts;
    for (std::size_t k = k0; k < k1; ++k) {
      const auto z_link = links[2][k];
      for (std::size_t j = j0; j < j1; ++j) {
        const auto y_link = links[1][j];
        const std::size_t start = j * nx + k * plane;
        const auto at = [&](const std::vector<double>& f, const std::optional<std::ptrdiff_t>& link) {
          return link ? f.data() + static_cast<std::ptrdiff_t>(start) + *link : zero;
        };
        Row r{source[0].data() + start,
              source[1].data() + start,
              source[2].data() + start,
              at(source[0], y_link),
              at(source[2], y_link),
              at(source[0], z_link),
              at(source[1], z_link),
              target[0].data() + start,
              target[1].data() + start,
              target[2].data() + start,
              stencil.factors[0].data(),
              stencil.factors[1][j],
              stencil.factors[2][k],
              links[0][stencil.forward ? nx - 1 : 0]};
        if (!e) {
          h_row(r, nx, scale);
          continue;
        }
        const double* m[3];
        for (std::size_t c = 0; c < 3; ++c) {
          const auto& axis = e->multiplier->axis[c];
          m[c] = axis[1][j] * axis[2][k] == 1.0 ? axis[0].data() : zero;
        }
        const Components& coefficient = *e->coefficient;
        e_row(r, nx, m[0], m[1], m[2], coefficient[0].data() + start, coefficient[1].data() + start,
              coefficient[2].data() + start);
      }
    }
  });
}

}  // namespace quarnelite::fdtd::kernel
