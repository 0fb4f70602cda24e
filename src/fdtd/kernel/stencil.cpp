#include "fdtd/kernel/stencil.hpp"

#include <algorithm>

#include "fdtd/kernel/row.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::kernel {
Stencil::Stencil(std::size_t nx, bool forward, Links links, const std::array<std::vector<double>, 3>& factors)
    : links(std::move(links)), factors(factors), zero_row(nx, 0.0), forward(forward) {}

std::array<bool, 3> Multiplier::unit_x() const {
  std::array<bool, 3> unit{};
  for (std::size_t c = 0; c < 3; ++c) unit[c] = std::ranges::all_of(axis[c][0], [](double m) { return m == 1.0; });
  return unit;
}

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
  const std::array<bool, 3> unit = e ? e->multiplier->unit_x() : std::array<bool, 3>{};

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
        const auto m = e->multiplier->rows(j, k, unit, zero);
        const Components& coefficient = *e->coefficient;
        e_row(r, nx, m[0], m[1], m[2], coefficient[0].data() + start, coefficient[1].data() + start,
              coefficient[2].data() + start);
      }
    }
  });
}

}  // namespace quarnelite::fdtd::kernel
