/*
 * Reads the smoothing's own advanced arrays `e` and writes only the masked nodes of `field`,
 * leaving every other node as the step left it. The components run one after another, and each
 * task of a component writes only cells of its own z plane k.
 */
#include "fdtd/smoothing.hpp"

#include "pool/pool.hpp"

namespace quarnelite::fdtd::smoothing {

void Anisotropic::end(std::size_t nx, std::size_t ny, std::size_t nz, std::array<std::vector<double>, 3>& field) const {
  const std::size_t n[3] = {nx, ny, nz}, stride[3] = {1, nx, nx * ny};
  for (std::size_t c = 0; c < 3; ++c) {
    pool::for_each(nz, [&](std::size_t k) {
      for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
          const std::size_t cell = i + nx * (j + ny * k);
          if (!mask[c][cell]) continue;
          const std::size_t index[3] = {i, j, k};
          double value = diagonal[c][cell] * e[c][cell];
          for (std::size_t t = 1; t <= 2; ++t) {
            const std::size_t o = (c + t) % 3;
            double sum = 0;
            for (int along = 0; along <= 1; ++along)
              for (int across = 0; across <= 1; ++across) {
                // A neighbour past the high end along c, or below zero along o, is left out of the
                // sum, but the sum is still divided by four.
                if (index[c] + along >= n[c] || index[o] < static_cast<std::size_t>(across)) continue;
                sum += e[o][cell + along * stride[c] - across * stride[o]];
              }
            value += (t == 1 ? off[c][cell].next : off[c][cell].after_next) * (0.25 * sum);
          }
          field[c][cell] = value;
        }
    });
  }
}

}  // namespace quarnelite::fdtd::smoothing
