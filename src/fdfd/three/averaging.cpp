#include "fdfd/three/averaging.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "isa/isa.hpp"
#include "numeric/complex.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "pool/stop.hpp"

namespace quarnelite::fdfd::three {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t fine = 8;              // samples per cell and axis
constexpr double count = fine;
constexpr std::size_t half = fine / 2;       // a component's shift along its axis, in samples
constexpr std::size_t window = fine + half;  // sub-grid z-planes one layer of cells reads

// The sub-grid along one axis of n cells: m = 8i + k (k < 8) is sample k of
// cell i as a component unshifted along the axis places it, with averaged's
// own expression. A shifted component's sample k of cell i is m = 8i + k + 4,
// so i runs up to n.
std::vector<double> sub_grid(double corner, double step, std::size_t n) {
  std::vector<double> at(fine * n + half);
  for (std::size_t m = 0; m < at.size(); ++m) {
    const double t = (static_cast<double>(m % fine) + 0.5) / count - 0.5;
    at[m] = (corner + static_cast<double>(m / fine) * step) + t * step;
  }
  return at;
}

// One line's n / (sum of reciprocals), NaN as averaged gives it. These
// helpers are always inlined: average_blocks' instruction-set variants hold
// them (isa/isa.hpp).
[[gnu::always_inline]] inline double line_value(double reciprocal_sum) {
  return reciprocal_sum == 0 || std::isnan(reciprocal_sum) ? nan : count / reciprocal_sum;
}

// The window's planes of 1/eps by sub-grid z offset from the layer's first,
// each a band of sub-grid rows of fx values.
using Planes = std::array<const double*, window>;

// One row of cells of component c: `row` is the band's sub-grid row of their
// first samples across y, `lines` scratch for 64 line values a cell. A line
// is 8 samples along c from `half` in. First every line's value, kept by its
// offsets across c: a scratch row per offset off the x axis (per pair of
// them for c = x), x's offset along the row. Then each cell's 64 values
// added in averaged's order: across the next axis (outer), then the one after.
template <std::size_t c>
[[gnu::always_inline]] inline void along(const Planes& planes, std::size_t row, std::size_t fx, std::size_t nx,
                                         double* out, double* lines) {
  constexpr bool on_x = c == 0;
  constexpr std::size_t a1 = (c + 1) % 3, a2 = (c + 2) % 3, rows = on_x ? fine * fine : fine;
  const std::size_t width = on_x ? nx : fx, stride = on_x ? fine : 1;
  // The scratch row of the lines at offset o across c, and where in it x's offset puts them.
  const auto scratch_row = [&](const std::array<std::size_t, 3>& o) {
    return on_x ? lines + (fine * o[1] + o[2]) * width : lines + o[3 - c] * width + o[0];
  };
  for (std::size_t r = 0; r < rows; ++r) {
    std::array<std::size_t, 3> o{};
    if constexpr (on_x)
      o[1] = r / fine, o[2] = r % fine;
    else
      o[3 - c] = r;  // y's lines by z offset, z's by y offset
    double* line = scratch_row(o);
    std::array<const double*, fine> samples;  // line m's sample s is samples[s][m * stride]
    for (std::size_t s = 0; s < fine; ++s) {
      o[c] = half + s;
      samples[s] = planes[o[2]] + (row + o[1]) * fx + o[0];
    }
    for (std::size_t m = 0; m < width; ++m) {
      double sum = 0;
      for (std::size_t s = 0; s < fine; ++s) sum += samples[s][m * stride];
      line[m] = line_value(sum);
    }
  }
  std::fill(out, out + nx, 0.0);
  for (std::size_t u = 0; u < fine; ++u)
    for (std::size_t v = 0; v < fine; ++v) {
      std::array<std::size_t, 3> o{};
      o[a1] = u, o[a2] = v;
      const double* line = scratch_row(o);
      for (std::size_t i = 0; i < nx; ++i) out[i] += line[i * (on_x ? 1 : fine)];
    }
  for (std::size_t i = 0; i < nx; ++i) out[i] /= count * count;
}

// The work of averaged_components: blocks of up to `block` cells, `blocks`
// of them along each axis, the sub-grid coordinates `at` per axis.
struct Blocks {
  const PermittivityRows& permittivity;
  std::array<std::size_t, 3> n, block, blocks;
  const std::array<std::vector<double>, 3>& at;
  std::array<std::vector<double>, 3>& eps;
};

// Blocks [begin, end) of `work`, x fastest.
[[gnu::always_inline]] inline void average_blocks(const Blocks& work, std::size_t begin, std::size_t end) {
  std::vector<double> slab, lines;
  for (std::size_t b = begin; b < end; ++b) {
    const std::size_t i0 = b % work.blocks[0] * work.block[0], j0 = b / work.blocks[0] % work.blocks[1] * work.block[1],
                      k0 = b / (work.blocks[0] * work.blocks[1]) * work.block[2];
    const std::size_t i1 = std::min(work.n[0], i0 + work.block[0]), j1 = std::min(work.n[1], j0 + work.block[1]),
                      k1 = std::min(work.n[2], k0 + work.block[2]);
    // The block's sub-grid rows and planes start at 8 i0, 8 j0 and 8 k0.
    const std::size_t fx = fine * (i1 - i0) + half, fy = fine * (j1 - j0) + half, plane = fx * fy;
    slab.resize(window * plane);
    lines.resize(fine * fx);
    for (std::size_t k = k0; k < k1; ++k) {
      // Layer k reads sub-grid planes 8k .. 8k+11, plane m in slot m mod 12;
      // the layer below read the first four.
      for (std::size_t w = k == k0 ? 0 : half; w < window; ++w) {
        const std::size_t mz = fine * k + w;
        const double z = work.at[2][mz];
        double* out = slab.data() + mz % window * plane;
        const double* x = work.at[0].data() + fine * i0;
        numeric::RunReciprocal reciprocal;
        for (std::size_t my = 0; my < fy; ++my) {
          const double y = work.at[1][fine * j0 + my];
          double* row = out + my * fx;
          work.permittivity(x, fx, y, z, row);
          for (std::size_t mx = 0; mx < fx; ++mx) row[mx] = reciprocal(row[mx]);
        }
      }
      Planes planes;
      for (std::size_t w = 0; w < window; ++w) planes[w] = slab.data() + (fine * k + w) % window * plane;
      for (std::size_t j = j0; j < j1; ++j) {
        const std::size_t cell = i0 + work.n[0] * (j + work.n[1] * k), row = fine * (j - j0);
        along<0>(planes, row, fx, i1 - i0, work.eps[0].data() + cell, lines.data());
        along<1>(planes, row, fx, i1 - i0, work.eps[1].data() + cell, lines.data());
        along<2>(planes, row, fx, i1 - i0, work.eps[2].data() + cell, lines.data());
      }
    }
  }
}

void average_blocks_v2(const Blocks& work, std::size_t begin, std::size_t end) { average_blocks(work, begin, end); }
[[QUARNELITE_ISA_V3]] void average_blocks_v3(const Blocks& work, std::size_t begin, std::size_t end) {
  average_blocks(work, begin, end);
}
[[QUARNELITE_ISA_V4]] void average_blocks_v4(const Blocks& work, std::size_t begin, std::size_t end) {
  average_blocks(work, begin, end);
}
constexpr isa::Variants<void(const Blocks&, std::size_t, std::size_t)> average_blocks_variants{
    average_blocks_v2, average_blocks_v3, average_blocks_v4};

}  // namespace

std::complex<double> averaged(const Permittivity& permittivity, std::array<double, 3> point,
                              std::array<double, 3> steps, Axis component, std::size_t samples) {
  expect(samples >= 1, "permittivity averaging needs at least one sample per axis");
  const std::size_t c = index(component), a1 = index(next(component)), a2 = index(after_next(component));
  const double n = static_cast<double>(samples);
  // Sample offsets along each axis, the same for every line; on the stack for
  // the usual counts (this runs 3N times in a simulation's set-up, in parallel).
  constexpr std::size_t inline_samples = 16;
  std::array<double, 3 * inline_samples> local;
  std::vector<double> heap(samples > inline_samples ? 3 * samples : 0);
  double* const buffer = samples > inline_samples ? heap.data() : local.data();
  double* const along = buffer;
  double* const across1 = buffer + samples;
  double* const across2 = buffer + 2 * samples;
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = (static_cast<double>(i) + 0.5) / n - 0.5;
    along[i] = point[c] + t * steps[c];
    across1[i] = point[a1] + t * steps[a1];
    across2[i] = point[a2] + t * steps[a2];
  }
  double total = 0;
  std::array<double, 3> p{};
  for (std::size_t u = 0; u < samples; ++u) {
    p[a1] = across1[u];
    for (std::size_t v = 0; v < samples; ++v) {
      p[a2] = across2[v];
      double reciprocal_sum = 0;
      for (std::size_t i = 0; i < samples; ++i) {
        p[c] = along[i];
        const double eps = permittivity(p[0], p[1], p[2]);
        // 1/(eps + 0i) as a complex quotient is NaN for 0 and for infinities.
        if (eps == 0 || !std::isfinite(eps)) return {nan, nan};
        reciprocal_sum += 1 / eps;
      }
      if (reciprocal_sum == 0 || std::isnan(reciprocal_sum)) return {nan, nan};
      total += n / reciprocal_sum;
    }
  }
  return {total / (n * n), 0.0};
}

std::array<std::vector<double>, 3> averaged_components(const PermittivityRows& permittivity, const Grid3d& grid,
                                                       std::array<std::size_t, 3> block) {
  auto eps = averaged_components_until(permittivity, grid, pool::never_stop(), block);
  expect(eps.has_value(), "a sampling stopped with a predicate that never stops");
  return std::move(*eps);
}

std::optional<std::array<std::vector<double>, 3>> averaged_components_until(const PermittivityRows& permittivity,
                                                                            const Grid3d& grid,
                                                                            const std::function<bool()>& stop,
                                                                            std::array<std::size_t, 3> block) {
  std::array<std::vector<double>, 3> eps;
  for (auto& component : eps) component.resize(grid.cells());
  if (grid.cells() == 0) return eps;
  const std::array<std::size_t, 3> n{grid.nx, grid.ny, grid.nz};
  const std::array<std::vector<double>, 3> at{sub_grid(grid.x0, grid.dx, n[0]), sub_grid(grid.y0, grid.dy, n[1]),
                                              sub_grid(grid.z0, grid.dz, n[2])};
  std::array<std::size_t, 3> blocks;
  for (std::size_t a = 0; a < 3; ++a) {
    block[a] = std::clamp<std::size_t>(block[a], 1, n[a]);
    blocks[a] = (n[a] + block[a] - 1) / block[a];
  }
  const auto average = average_blocks_variants();
  const Blocks work{permittivity, n, block, blocks, at, eps};
  if (!pool::for_chunks_until(blocks[0] * blocks[1] * blocks[2], 1, stop,
                              [&](std::size_t begin, std::size_t end) { average(work, begin, end); }))
    return std::nullopt;
  return eps;
}

}  // namespace quarnelite::fdfd::three
