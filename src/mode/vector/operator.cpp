/*
 * Assembles the full-vector mode operator on Hx and Hy as sparse triplets. coefficients gives the
 * 18 weights of one node from its four neighbouring cells and four complex spacings: nine on the
 * row's own component and nine on the other. assemble reuses it for Hy rows by reflecting the
 * stencil across the diagonal. It maps each neighbour to a column through Numbering, mirroring
 * across walls and dropping neighbours past Zero edges. check_finite reports the first non-finite
 * entry by its node.
 */
#include "mode/vector/operator.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "pool/pool.hpp"

namespace quarnelite::mode::vector {
namespace {

// The sign a mirrored neighbour of component c takes across a wall: normal H
// is odd across an electric wall and even across a magnetic one.
double mirror_sign(Edge wall, Component c, bool across_x) {
  // A component is normal when its direction matches the crossing axis; for example Hy across a
  // magnetic west wall is tangential, so odd is true and the sign is −1.
  const bool normal = (c == Component::Hx) == across_x;
  const bool odd = (wall == Edge::Electric) == normal;
  return odd ? -1.0 : 1.0;
}

}  // namespace

// Exchanges the roles of x and y for the Hy rows: xx with yy and xy with yx.
Permittivity transposed(const Permittivity& p) { return {p.yy, p.yx, p.xy, p.xx, p.zz}; }

std::array<Complex, 18> coefficients(const Permittivity& nw, const Permittivity& sw, const Permittivity& se,
                                     const Permittivity& ne, Complex n, Complex s, Complex e, Complex w,
                                     double k0sq) {
  // Cells numbered 1 = NW, 2 = SW, 3 = SE, 4 = NE.
  const Complex y1 = nw.yy, y2 = sw.yy, y3 = se.yy, y4 = ne.yy;
  const Complex yx1 = nw.yx, yx2 = sw.yx, yx3 = se.yx, yx4 = ne.yx;
  const Complex z1 = nw.zz, z2 = sw.zz, z3 = se.zz, z4 = ne.zz;
  const Complex k2 = k0sq;
  // Each side's pair of ε_yy values weighted by the opposite vertical spacing: the west cells give
  // aw, the east cells ae.
  const Complex aw = n * y2 + s * y1, ae = n * y3 + s * y4;
  const Complex ew = e + w;

  std::array<Complex, 18> q;
  // Own weights, on Hx.
  Complex& cN = q[1];
  Complex& cS = q[2];
  Complex& cE = q[3];
  Complex& cW = q[4];
  cN = ((2.0 * y4 * e - yx4 * n) * y3 / (z4 * ae) + (2.0 * y1 * w + yx1 * n) * y2 / (z1 * aw)) / (n * ew);
  cS = ((2.0 * y3 * e - yx3 * s) * y4 / (z3 * ae) + (2.0 * y2 * w + yx2 * s) * y1 / (z2 * aw)) / (s * ew);
  cE = 2.0 / (e * ew) + (y4 * yx3 / z3 - y3 * yx4 / z4) / (ew * ae);
  cW = 2.0 / (w * ew) + (y2 * yx1 / z1 - y1 * yx2 / z2) / (ew * aw);
  q[5] = yx4 * y3 / (z4 * ew * ae);
  q[6] = -yx3 * y4 / (z3 * ew * ae);
  q[7] = yx2 * y1 / (z2 * ew * aw);
  q[8] = -yx1 * y2 / (z1 * ew * aw);
  // The centre weight closes the row: with k0sq = 0 the nine own weights sum to zero.
  q[0] = -(cN + cS + cE + cW + q[5] + q[6] + q[7] + q[8]) +
         k2 * (n + s) * (e * y3 * y4 / ae + w * y1 * y2 / aw) / ew;

  // Cross weights, on Hy.
  const Complex cross = (y2 * y4 - y1 * y3) / (aw * ae);
  q[10] = (y3 * y4 / (z4 * ae) - y1 * y2 / (z1 * aw) + s * cross) / ew;
  q[11] = (y1 * y2 / (z2 * aw) - y3 * y4 / (z3 * ae) + n * cross) / ew;
  const Complex t1 = yx1 * y2 * n * w / (z1 * aw), t2 = yx2 * y1 * s * w / (z2 * aw);
  const Complex t4 = yx4 * y3 * n * e / (z4 * ae), t3 = yx3 * y4 * s * e / (z3 * ae);
  q[12] = (y4 * (1.0 - y3 / z3) - y3 * (1.0 - y4 / z4)) / (ae * ew) -
          2.0 * (t1 + t2 + t4 + t3 + y1 * y2 * (1.0 / z1 - 1.0 / z2) * (w * w) / aw +
                 y3 * y4 * (1.0 / z4 - 1.0 / z3) * e * w / ae) /
              (e * (ew * ew));
  q[13] = (y2 * (1.0 - y1 / z1) - y1 * (1.0 - y2 / z2)) / (aw * ew) -
          2.0 * (t4 + t3 + t1 + t2 + y3 * y4 * (1.0 / z3 - 1.0 / z4) * (e * e) / ae +
                 y1 * y2 * (1.0 / z2 - 1.0 / z1) * w * e / aw) /
              (w * (ew * ew));
  q[14] = y3 * (1.0 - y4 / z4) / (ew * ae);
  q[15] = -y4 * (1.0 - y3 / z3) / (ew * ae);
  q[16] = y1 * (1.0 - y2 / z2) / (ew * aw);
  q[17] = -y2 * (1.0 - y1 / z1) / (ew * aw);
  // Likewise, with k0sq = 0 the nine cross weights sum to zero.
  q[9] = -(q[10] + q[11] + q[12] + q[13] + q[14] + q[15] + q[16] + q[17]) -
         k2 * (w * (n * yx1 * y2 + s * yx2 * y1) / aw + e * (s * yx3 * y4 + n * yx4 * y3) / ae) / ew;
  return q;
}

std::vector<eigen::Triplet> assemble(const CrossSection& cs, double k0sq) {
  const Numbering numbering(cs);
  const std::vector<Complex> xs = cs.stretched(Axis::X), ys = cs.stretched(Axis::Y);
  const std::size_t nx = cs.nx(), ny = cs.ny();
  const auto inx = static_cast<std::ptrdiff_t>(nx), iny = static_cast<std::ptrdiff_t>(ny);
  const Edge west = cs.edge(Side::West), east = cs.edge(Side::East);
  const Edge south = cs.edge(Side::South), north = cs.edge(Side::North);
  // Appends row r's weights q[from..from+9) on component c, the stencil read
  // with x and y exchanged when `swap`.
  auto emit = [&](std::vector<eigen::Triplet>& out, std::size_t r, std::ptrdiff_t ix, std::ptrdiff_t iy,
                  const std::array<Complex, 18>& q, std::size_t from, Component c, bool swap) {
    for (std::size_t k = 0; k < 9; ++k) {
      const Complex value = q[from + k];
      // Exact zeros are skipped; for cells with ε_yx = 0, q[5..8] vanish and emit nothing.
      if (value.real() == 0.0 && value.imag() == 0.0) continue;
      const int dx = swap ? kStencil[k][1] : kStencil[k][0];
      const int dy = swap ? kStencil[k][0] : kStencil[k][1];
      std::ptrdiff_t jx = ix + dx, jy = iy + dy;
      double f = 1.0;
      if (jx < 0) {
        if (west == Edge::Zero) continue;
        // A neighbour past a wall is read as its mirror image inside the grid: jx = −1 reads node
        // 1.
        jx = -jx;
        f = mirror_sign(west, c, true);
      } else if (jx > inx - 1) {
        if (east == Edge::Zero) continue;
        // Reflection through the last node: with inx = 5, jx = 5 reads node 3.
        jx = 2 * (inx - 1) - jx;
        f = mirror_sign(east, c, true);
      }
      if (jy < 0) {
        if (south == Edge::Zero) continue;
        jy = -jy;
        // A corner neighbour mirrored across both walls takes the product of the two signs.
        f *= mirror_sign(south, c, false);
      } else if (jy > iny - 1) {
        if (north == Edge::Zero) continue;
        jy = 2 * (iny - 1) - jy;
        f *= mirror_sign(north, c, false);
      }
      const auto column = numbering.index(c, static_cast<std::size_t>(jx) * ny + static_cast<std::size_t>(jy));
      // There is no column when a wall removed that unknown, so the entry is dropped.
      if (!column) continue;
      out.push_back({r, *column, value * f});
    }
  };

  // The node columns ix of one task, its rows in node order.
  auto columns = [&](std::size_t first, std::size_t last, std::vector<eigen::Triplet>& out) {
    // Up to two rows per node, each with at most 18 entries.
    out.reserve(36 * (last - first) * ny);
    for (std::size_t ix = first; ix < last; ++ix) {
      // At the outer nodes the missing spacing repeats the inner one, e.g. ix = 0 uses w = xs[1] −
      // xs[0].
      const Complex e = ix + 1 < nx ? xs[ix + 1] - xs[ix] : xs[nx - 1] - xs[nx - 2];
      const Complex w = ix > 0 ? xs[ix] - xs[ix - 1] : xs[1] - xs[0];
      // Cells west and east of the node, clamped to the nx − 1 cells: at ix = 0 both are 0, and at
      // ix = nx − 1 both are nx − 2.
      const auto cw = static_cast<std::ptrdiff_t>(ix > 0 ? std::min(ix - 1, nx - 2) : 0);
      const auto ce = static_cast<std::ptrdiff_t>(std::min(ix, nx - 2));
      for (std::size_t iy = 0; iy < ny; ++iy) {
        const Complex n = iy + 1 < ny ? ys[iy + 1] - ys[iy] : ys[ny - 1] - ys[ny - 2];
        const Complex s = iy > 0 ? ys[iy] - ys[iy - 1] : ys[1] - ys[0];
        const auto rn = static_cast<std::ptrdiff_t>(std::min(iy, ny - 2));
        const auto rs = static_cast<std::ptrdiff_t>(iy > 0 ? std::min(iy - 1, ny - 2) : 0);
        const Permittivity& nw = cs.cell(cw, rn);
        const Permittivity& sw = cs.cell(cw, rs);
        const Permittivity& se = cs.cell(ce, rs);
        const Permittivity& ne = cs.cell(ce, rn);
        const std::size_t node = ix * ny + iy;
        const auto pix = static_cast<std::ptrdiff_t>(ix), piy = static_cast<std::ptrdiff_t>(iy);
        // An Hx row takes q[0..8] on Hx and q[9..17] on Hy.
        if (const auto r = numbering.index(Component::Hx, node)) {
          const auto q = coefficients(nw, sw, se, ne, n, s, e, w, k0sq);
          emit(out, *r, pix, piy, q, 0, Component::Hx, false);
          emit(out, *r, pix, piy, q, 9, Component::Hy, false);
        }
        if (const auto r = numbering.index(Component::Hy, node)) {
          // The Hy row reuses coefficients reflected across the diagonal. Quadrants SE and NW
          // swap, and spacings e, w, n, s stand in for n, s, e, w. Since swap reads stencil
          // offsets with dx and dy exchanged, q[0..8] now fall on Hy and q[9..17] on Hx.
          const auto q = coefficients(transposed(se), transposed(sw), transposed(nw), transposed(ne), e, w, n, s, k0sq);
          emit(out, *r, pix, piy, q, 9, Component::Hx, true);
          emit(out, *r, pix, piy, q, 0, Component::Hy, true);
        }
      }
    }
  };

  // Fixed groups of node columns on the pool, joined in column order: the
  // triplets come in the order of one serial pass.
  constexpr std::size_t kColumns = 4;
  // nx = 10 gives three groups: columns 0–3, 4–7 and 8–9.
  const std::size_t groups = (nx + kColumns - 1) / kColumns;
  std::vector<std::vector<eigen::Triplet>> parts(groups);
  // Each task writes only its own parts[g].
  pool::for_each(groups, [&](std::size_t g) { columns(g * kColumns, std::min(nx, (g + 1) * kColumns), parts[g]); });
  std::vector<std::size_t> offsets(groups + 1, 0);
  // Prefix sums place each part at its start in out, so the parallel copies fill disjoint ranges
  // and the serial order holds.
  for (std::size_t g = 0; g < groups; ++g) offsets[g + 1] = offsets[g] + parts[g].size();
  std::vector<eigen::Triplet> out(offsets.back());
  pool::for_each(groups, [&](std::size_t g) {
    std::copy(parts[g].begin(), parts[g].end(), out.begin() + static_cast<std::ptrdiff_t>(offsets[g]));
    parts[g] = {};
  });
  return out;
}

Status check_finite(const CrossSection& cs, std::span<const Unknown> unknowns,
                    std::span<const eigen::Triplet> entries) {
  for (const eigen::Triplet& t : entries) {
    if (numeric::finite(t.value)) continue;
    // Rows index into unknowns, so the span must be the list the rows were numbered by; the node
    // then decodes as ix·ny + iy.
    const std::size_t node = unknowns[t.row].second;
    const std::size_t ix = node / cs.ny(), iy = node % cs.ny();
    return error::invalid("cross-section", "the operator is not finite at node (" + std::to_string(ix) + ", " +
                                               std::to_string(iy) + ") (x = " + format::shortest(cs.x()[ix]) +
                                               " um, y = " + format::shortest(cs.y()[iy]) +
                                               " um): a cell beside it has ε_zz = 0, or ε_yy (ε_xx) of "
                                               "neighbouring cells cancel");
  }
  return {};
}

}  // namespace quarnelite::mode::vector
