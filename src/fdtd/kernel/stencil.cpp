#include "fdtd/kernel/stencil.hpp"

#include <algorithm>

#include "fdtd/kernel/row.hpp"
#include "isa/isa.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdtd::kernel {
Stencil::Stencil(std::size_t nx, bool forward, Links links, const std::array<std::vector<double>, 3>& factors)
    : links(std::move(links)), factors(factors), zero_row(nx, 0.0), forward(forward) {}

std::array<bool, 3> Multiplier::unit_x() const {
  std::array<bool, 3> unit{};
  for (std::size_t c = 0; c < 3; ++c) unit[c] = std::ranges::all_of(axis[c][0], [](double m) { return m == 1.0; });
  return unit;
}

namespace {

// One task of curl_update: the rows [j0, j1) of the planes [k0, k1).
struct Band {
  std::size_t nx, ny, j0, j1, k0, k1;
  Components& target;
  const Components& source;
  const Stencil& stencil;
  const EFactors* e;
  double scale;
  std::array<bool, 3> unit;  // the multiplier's unit_x(), with e
};

[[gnu::always_inline]] inline void update_band(const Band& b) {
  const std::size_t nx = b.nx, plane = nx * b.ny;
  const auto& links = b.stencil.links;
  const double* zero = b.stencil.zero_row.data();
  for (std::size_t k = b.k0; k < b.k1; ++k) {
    const auto z_link = links[2][k];
    for (std::size_t j = b.j0; j < b.j1; ++j) {
      const auto y_link = links[1][j];
      const std::size_t start = j * nx + k * plane;
      const auto at = [&](const std::vector<double>& f, const std::optional<std::ptrdiff_t>& link) {
        return link ? f.data() + static_cast<std::ptrdiff_t>(start) + *link : zero;
      };
      Row r{b.source[0].data() + start,
            b.source[1].data() + start,
            b.source[2].data() + start,
            at(b.source[0], y_link),
            at(b.source[2], y_link),
            at(b.source[0], z_link),
            at(b.source[1], z_link),
            b.target[0].data() + start,
            b.target[1].data() + start,
            b.target[2].data() + start,
            b.stencil.factors[0].data(),
            b.stencil.factors[1][j],
            b.stencil.factors[2][k],
            links[0][b.stencil.forward ? nx - 1 : 0]};
      if (!b.e) {
        h_row(r, nx, b.scale);
        continue;
      }
      const auto m = b.e->multiplier->rows(j, k, b.unit, zero);
      const Components& coefficient = *b.e->coefficient;
      e_row(r, nx, m[0], m[1], m[2], coefficient[0].data() + start, coefficient[1].data() + start,
            coefficient[2].data() + start);
    }
  }
}

void update_band_v2(const Band& b) { update_band(b); }
[[QUARNELITE_ISA_V3]] void update_band_v3(const Band& b) { update_band(b); }
[[QUARNELITE_ISA_V4]] void update_band_v4(const Band& b) { update_band(b); }
constexpr isa::Variants<void(const Band&)> update_band_variants{update_band_v2, update_band_v3, update_band_v4};

}  // namespace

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
  const std::array<bool, 3> unit = e ? e->multiplier->unit_x() : std::array<bool, 3>{};
  const auto update = update_band_variants();

  pool::for_each(bands * parts, [&](std::size_t task) {
    const std::size_t b = task % bands, part = task / bands;
    const std::size_t j0 = b * band, k0 = part * nz / parts;
    update({nx, ny, j0, std::min(ny, j0 + band), k0, (part + 1) * nz / parts, target, source, stencil, e, scale,
            unit});
  });
}

}  // namespace quarnelite::fdtd::kernel
