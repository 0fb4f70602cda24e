/*
 * Turns an eigenvector over the unknown list into node arrays of Hx and Hy, scaled so its largest
 * entry is 1, and maps those arrays back to the list. The effective index, TE fraction and
 * residual are read from these arrays, and fields derives cell-centred H and E from them. residual
 * and fields refuse a cross-section whose nodes differ from the mode's copied x and y, because
 * both index the node arrays and rebuild the matrix or the cell permittivities from that
 * cross-section.
 */
#include "mode/vector/vector_mode.hpp"

#include <algorithm>
#include <cmath>

#include "mode/vector/operator.hpp"
#include "numeric/complex_sqrt.hpp"

namespace quarnelite::mode::vector {
namespace {

// Exact equality of the node coordinates, count included, so a grid built again with the same
// values passes.
bool same_nodes(const VectorMode& mode, const CrossSection& cs) {
  return std::ranges::equal(mode.x, cs.x()) && std::ranges::equal(mode.y, cs.y());
}

double squared_norm(std::span<const Complex> v) {
  double s = 0.0;
  for (const Complex& z : v) s += std::norm(z);
  return s;
}

}  // namespace

VectorMode VectorMode::from_unknowns(const CrossSection& cs, std::span<const Unknown> unknowns,
                                     std::span<const Complex> vector, Complex eigenvalue, double k0) {
  VectorMode mode{cs.x(), cs.y(), std::vector<Complex>(cs.nx() * cs.ny()), std::vector<Complex>(cs.nx() * cs.ny()),
                  eigenvalue, k0};
  // Entries past the shorter of the two lengths are not written, so their nodes keep 0.
  const std::size_t count = std::min(unknowns.size(), vector.size());
  for (std::size_t i = 0; i < count; ++i)
    (unknowns[i].first == Component::Hx ? mode.hx : mode.hy)[unknowns[i].second] = vector[i];
  // Dividing by the pivot fixes the eigenvector's free complex scale, so modes at neighbouring
  // wavelengths line up in phase; the sweep's extrapolated start relies on this when it sums them.
  Complex pivot = 1.0;
  double largest = -1.0;
  for (const Complex& z : vector)
    if (const double m = std::abs(z); m >= largest) {
      largest = m;
      pivot = z;
    }
  for (Complex& z : mode.hx) z /= pivot;
  for (Complex& z : mode.hy) z /= pivot;
  return mode;
}

std::vector<Complex> VectorMode::to_unknowns(std::span<const Unknown> unknowns) const {
  std::vector<Complex> out;
  out.reserve(unknowns.size());
  for (const auto& [c, node] : unknowns) out.push_back((c == Component::Hx ? hx : hy)[node]);
  return out;
}

Complex VectorMode::effective_index() const { return numeric::principal_sqrt(eigenvalue) / k0; }

double VectorMode::te_fraction() const {
  const double x = squared_norm(hx), y = squared_norm(hy);
  return y / (x + y);
}

Result<double> VectorMode::residual(const CrossSection& cs) const {
  if (!same_nodes(*this, cs)) return error::invalid("cross-section", "must be the one the mode was solved on");
  const auto list = unknowns(cs);
  const std::vector<Complex> v = to_unknowns(list);
  std::vector<Complex> r(v.size());
  // Entries at a repeated position add up, as assemble defines them.
  for (const eigen::Triplet& t : assemble(cs, k0 * k0)) r[t.row] += t.value * v[t.column];
  for (std::size_t i = 0; i < v.size(); ++i) r[i] -= eigenvalue * v[i];
  // For example, with |lambda| = 4 and |v| = 2, a residual vector of norm 0.8 gives 0.8 / 8 = 0.1.
  return std::sqrt(squared_norm(r)) / (std::abs(eigenvalue) * std::sqrt(squared_norm(v)));
}

Result<fields::Fields> VectorMode::fields(const CrossSection& cs) const {
  if (!same_nodes(*this, cs)) return error::invalid("fields", "the mode was found on another grid");
  // Cells lie between consecutive nodes, cx by cy of them, indexed ix*cy + iy, while node values
  // use ix*ny + iy.
  const std::size_t ny = y.size(), cx = x.size() - 1, cy = ny - 1;
  const Complex beta = numeric::principal_sqrt(eigenvalue);
  const Complex i(0.0, 1.0);
  fields::Fields out;
  out.x.resize(cx);
  out.y.resize(cy);
  for (std::size_t ix = 0; ix < cx; ++ix) out.x[ix] = (x[ix] + x[ix + 1]) * 0.5;
  for (std::size_t iy = 0; iy < cy; ++iy) out.y[iy] = (y[iy] + y[iy + 1]) * 0.5;
  out.area.resize(cx * cy);
  out.e.resize(cx * cy);
  out.h.resize(cx * cy);

  struct Cell {
    Complex mean, dx, dy;
  };
  // The cell mean and the derivatives of one component over cell (ix, iy).
  auto cell = [&](const std::vector<Complex>& v, std::size_t ix, std::size_t iy) {
    const Complex v00 = v[ix * ny + iy], v10 = v[(ix + 1) * ny + iy];
    const Complex v01 = v[ix * ny + iy + 1], v11 = v[(ix + 1) * ny + iy + 1];
    const double dx = x[ix + 1] - x[ix], dy = y[iy + 1] - y[iy];
    // Each derivative averages the differences along the cell's two edges, e.g. dx = ((v10 - v00)
    // + (v11 - v01)) / 2 / dx.
    return Cell{(((v00 + v10) + v01) + v11) * 0.25, ((v11 + v10) - (v01 + v00)) * 0.5 / dx,
                ((v11 + v01) - (v10 + v00)) * 0.5 / dy};
  };
  for (std::size_t ix = 0; ix < cx; ++ix)
    for (std::size_t iy = 0; iy < cy; ++iy) {
      const std::size_t c = ix * cy + iy;
      const Cell a = cell(hx, ix, iy), b = cell(hy, ix, iy);
      // Hz follows from div H = 0 with d/dz = i beta: Hz = i (dHx/dx + dHy/dy) / beta.
      out.h[c] = {a.mean, b.mean, i * (a.dx + b.dy) / beta};
      // Ez comes from the cell's curl of the transverse H, divided by k0 and by the eps_zz of that
      // same cell.
      out.e[c][2] = i * (b.dx - a.dy) / (k0 * cs.cell(static_cast<std::ptrdiff_t>(ix), static_cast<std::ptrdiff_t>(iy)).zz);
      out.area[c] = (x[ix + 1] - x[ix]) * (y[iy + 1] - y[iy]);
    }
  // A second pass is needed because Ex and Ey use Ez of the neighbouring cells, and the first pass
  // must have set all of them.
  for (std::size_t ix = 0; ix < cx; ++ix)
    for (std::size_t iy = 0; iy < cy; ++iy) {
      // Indices clamp at the ends: at ix = 0 the difference runs between cells 0 and 1 over their
      // centre spacing, and in the interior between cells ix - 1 and ix + 1 over the distance
      // between their centres.
      const std::size_t xp = std::min(ix + 1, cx - 1), xm = ix > 0 ? ix - 1 : 0;
      const std::size_t yp = std::min(iy + 1, cy - 1), ym = iy > 0 ? iy - 1 : 0;
      const Complex dez_dx = (out.e[xp * cy + iy][2] - out.e[xm * cy + iy][2]) / (out.x[xp] - out.x[xm]);
      const Complex dez_dy = (out.e[ix * cy + yp][2] - out.e[ix * cy + ym][2]) / (out.y[yp] - out.y[ym]);
      const std::size_t c = ix * cy + iy;
      out.e[c][0] = (k0 * out.h[c][1] - i * dez_dx) / beta;
      out.e[c][1] = -(k0 * out.h[c][0] + i * dez_dy) / beta;
    }
  return out;
}

}  // namespace quarnelite::mode::vector
