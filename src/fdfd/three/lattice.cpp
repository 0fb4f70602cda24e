/*
 * Discretizes the curl-curl operator on the Yee lattice with stretched-coordinate PMLs. make
 * precomputes per-axis stretch factors at cell corners and half-cell points, which the difference
 * rows then read. neighbour supplies the index across a face, with a Bloch phase when it wraps, or
 * nothing past a PML end. assemble_with merges k0^2 eps, curl_h composed with curl_e, and an
 * optional grad-div term into one triplet per column, giving wall unknowns identity rows.
 */
#include "fdfd/three/lattice.hpp"

#include <algorithm>
#include <cmath>

#include "panic.hpp"

namespace quarnelite::fdfd::three {

namespace {

std::pair<std::size_t, std::size_t> pml_cells(const AxisBoundary& axis) {
  if (const auto* pml = std::get_if<AxisBoundary::Pml>(&axis.kind)) return {pml->lo, pml->hi};
  return {0, 0};
}

// Gives 1 + kappa f + i f, where f is the graded conductivity at x's depth into the layer
// containing it; the low layer is checked first. Outside both layers it gives 1. With order 3 and
// a point halfway into a layer, f is one eighth of its value at the outer face.
Complex stretch_at(double x, double x0, double x1, double lo_width, double hi_width, const Boundaries3d& b,
                   double k0) {
  double depth = 0, width = 0;
  if (lo_width > 0 && x < x0 + lo_width) {
    depth = x0 + lo_width - x;
    width = lo_width;
  } else if (hi_width > 0 && x > x1 - hi_width) {
    depth = x - (x1 - hi_width);
    width = hi_width;
  } else {
    return {1.0, 0.0};
  }
  const double f = (b.order + 1) * (-std::log(b.reflection)) / (2 * k0 * width) *
                   std::pow(std::min(1.0, std::max(0.0, depth / width)), b.order);
  return {1 + b.kappa * f, f};
}

}  // namespace

Lattice Lattice::make(const Grid3d& grid, const Boundaries3d& boundaries, double k0) {
  Lattice lattice;
  lattice.boundaries_ = boundaries;
  lattice.grid_ = grid;
  lattice.k0_ = k0;
  const std::array<double, 3> origins{grid.x0, grid.y0, grid.z0};
  for (std::size_t a = 0; a < 3; ++a) {
    const std::size_t n = lattice.count(static_cast<Axis>(a));
    const double d = lattice.step(static_cast<Axis>(a));
    const auto [lo, hi] = pml_cells(boundaries.axes[a]);
    const double lo_width = static_cast<double>(lo) * d, hi_width = static_cast<double>(hi) * d;
    const double x0 = origins[a], x1 = x0 + static_cast<double>(n) * d;
    lattice.stretch_[a].resize(n);
    lattice.stretch_half_[a].resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Corner factors feed curl_h and divergence; half-point factors feed curl_e and gradient,
      // since E sits half a step along its own axis.
      const double whole = x0 + static_cast<double>(i) * d;
      const double half = x0 + static_cast<double>(i) * d + 0.5 * d;
      lattice.stretch_[a][i] = stretch_at(whole, x0, x1, lo_width, hi_width, boundaries, k0);
      lattice.stretch_half_[a][i] = stretch_at(half, x0, x1, lo_width, hi_width, boundaries, k0);
    }
  }
  return lattice;
}

std::size_t Lattice::count(Axis a) const {
  switch (a) {
    case Axis::X: return grid_.nx;
    case Axis::Y: return grid_.ny;
    case Axis::Z: return grid_.nz;
  }
  panic("an axis outside X, Y, Z");
}

double Lattice::step(Axis a) const {
  switch (a) {
    case Axis::X: return grid_.dx;
    case Axis::Y: return grid_.dy;
    case Axis::Z: return grid_.dz;
  }
  panic("an axis outside X, Y, Z");
}

bool Lattice::pml(Axis a) const {
  return std::holds_alternative<AxisBoundary::Pml>(boundaries_.axes[index(a)].kind);
}

std::array<std::size_t, 3> Lattice::cell_of(std::size_t u) const {
  expect(u < 3 * cells(), "a lattice unknown beyond the grid's 3N");
  const auto at = grid_.at(u);
  return {at.i, at.j, at.k};
}

std::optional<Lattice::Neighbour> Lattice::neighbour(Axis component, std::array<std::size_t, 3>& cell, Axis axis,
                                                     int step_sign) const {
  const std::size_t a = index(axis);
  const std::size_t n = count(axis);
  Complex phase{1.0, 0.0};
  std::size_t t = 0;
  // A step inside the axis needs no phase. Past either end only a Bloch axis wraps; otherwise the
  // neighbour is absent and its term drops out.
  if (step_sign > 0 ? cell[a] + 1 < n : cell[a] > 0) {
    t = step_sign > 0 ? cell[a] + 1 : cell[a] - 1;
  } else {
    const auto* bloch = std::get_if<AxisBoundary::Bloch>(&boundaries_.axes[a].kind);
    if (bloch == nullptr) return std::nullopt;
    // Wrapping upward from cell n-1 reaches cell 0 one period n*d later, so it gains exp(i k n d).
    // Wrapping downward takes the conjugate.
    double angle = bloch->k * (static_cast<double>(n) * step(axis));
    if (step_sign < 0) angle = -angle;
    phase = {std::cos(angle), std::sin(angle)};
    t = step_sign > 0 ? 0 : n - 1;
  }
  // cell is updated in place, so callers reset it to r before the next call.
  cell[a] = t;
  return Neighbour{index(component) * cells() + cell_index(cell), phase};
}

Row Lattice::curl_e(std::size_t u) const {
  const auto r = cell_of(u);
  const Axis c = grid_.at(u).axis, a1 = next(c), a2 = after_next(c);
  const std::size_t N = cells();
  // Forward differences: E_a2 one cell up along a1 minus its own, minus the same for E_a1 along
  // a2. Each is scaled by 1/(s d) at half-points.
  const Complex w1 = 1.0 / (stretch_half_[index(a1)][r[index(a1)]] * step(a1));
  const Complex w2 = 1.0 / (stretch_half_[index(a2)][r[index(a2)]] * step(a2));
  Row row;
  row.reserve(4);
  auto cell = r;
  if (const auto v = neighbour(a2, cell, a1, +1)) row.emplace_back(v->index, w1 * v->phase);
  row.emplace_back(index(a2) * N + cell_index(r), -w1);
  cell = r;
  if (const auto v = neighbour(a1, cell, a2, +1)) row.emplace_back(v->index, -w2 * v->phase);
  row.emplace_back(index(a1) * N + cell_index(r), w2);
  return row;
}

Row Lattice::curl_h(std::size_t u) const {
  const auto r = cell_of(u);
  const Axis c = grid_.at(u).axis, a1 = next(c), a2 = after_next(c);
  const std::size_t N = cells();
  // Mirrors curl_e with backward differences and corner stretches. Its neighbours lie one cell
  // down, so they are absent at a PML axis's low end.
  const Complex w1 = 1.0 / (stretch_[index(a1)][r[index(a1)]] * step(a1));
  const Complex w2 = 1.0 / (stretch_[index(a2)][r[index(a2)]] * step(a2));
  Row row;
  row.reserve(4);
  row.emplace_back(index(a2) * N + cell_index(r), w1);
  auto cell = r;
  if (const auto v = neighbour(a2, cell, a1, -1)) row.emplace_back(v->index, -w1 * v->phase);
  row.emplace_back(index(a1) * N + cell_index(r), -w2);
  cell = r;
  if (const auto v = neighbour(a1, cell, a2, -1)) row.emplace_back(v->index, w2 * v->phase);
  return row;
}

Row Lattice::divergence(std::size_t u) const {
  const auto r = cell_of(u);
  const std::size_t N = cells();
  Row row;
  row.reserve(6);
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z}) {
    const Complex w = 1.0 / (stretch_[index(a)][r[index(a)]] * step(a));
    row.emplace_back(index(a) * N + cell_index(r), w);
    auto cell = r;
    if (const auto v = neighbour(a, cell, a, -1)) row.emplace_back(v->index, -w * v->phase);
  }
  return row;
}

// Index 0 along a PML axis other than its own puts an E unknown on the low wall. The high wall
// lies outside the grid and has no unknowns.
bool Lattice::wall_unknown(std::size_t u) const {
  const auto r = cell_of(u);
  const Axis c = grid_.at(u).axis;
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z})
    if (a != c && pml(a) && r[index(a)] == 0) return true;
  return false;
}

bool Lattice::wall_node(std::size_t node) const {
  const auto r = cell_of(node);
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z})
    if (pml(a) && r[index(a)] == 0) return true;
  return false;
}

// The node one cell up along c minus the own node, with nodes numbered in the X block; wall nodes
// contribute nothing.
Row Lattice::gradient(std::size_t u) const {
  const auto r = cell_of(u);
  const Axis c = grid_.at(u).axis;
  const Complex w = 1.0 / (stretch_half_[index(c)][r[index(c)]] * step(c));
  Row row;
  row.reserve(2);
  auto cell = r;
  if (const auto v = neighbour(Axis::X, cell, c, +1); v && !wall_node(v->index)) row.emplace_back(v->index, w * v->phase);
  const std::size_t own = cell_index(r);
  if (!wall_node(own)) row.emplace_back(own, -w);
  return row;
}

void Lattice::curl_curl_into(std::size_t u, Row& row) const {
  if (wall_unknown(u)) return;
  for (const auto& [h, wh] : curl_h(u))
    for (const auto& [e, we] : curl_e(h))
      if (!wall_unknown(e)) row.emplace_back(e, -(wh * we));
}

// Averages eps over the non-wall unknowns that the node's divergence touches, up to six. It gives
// 1 when all of them are walls.
Complex Lattice::node_eps(std::span<const Complex> eps, std::size_t node) const {
  expect(eps.size() >= 3 * cells(), "a lattice permittivity needs 3N values");
  Complex sum{0.0, 0.0};
  std::size_t n = 0;
  for (const auto& [e, w] : divergence(node)) {
    if (wall_unknown(e)) continue;
    sum += eps[e];
    ++n;
  }
  return n == 0 ? Complex{1.0, 0.0} : sum / static_cast<double>(n);
}

std::vector<backend::Triplet> Lattice::assemble_with(std::span<const Complex> eps, double coefficient) const {
  expect(eps.size() == 3 * cells(), "a lattice permittivity needs 3N values");
  std::vector<backend::Triplet> out;
  out.reserve(eps.size() * (coefficient == 0 ? 13 : 15));
  Row scratch;
  scratch.reserve(32);
  const double k2 = k0_ * k0_;
  for (std::size_t t = 0; t < eps.size(); ++t) {
    if (wall_unknown(t)) {
      out.push_back({t, t, Complex{1.0, 0.0}});
      continue;
    }
    scratch.clear();
    scratch.emplace_back(t, k2 * eps[t]);
    curl_curl_into(t, scratch);
    if (coefficient != 0) {
      // For each node p in the gradient row, adds the divergence at p weighted by eps[e]/node_eps,
      // times -coefficient. With -1 this is grad(div(eps E)/mean).
      for (const auto& [p, g] : gradient(t)) {
        const Complex mean = node_eps(eps, p);
        for (const auto& [e, w] : divergence(p))
          if (!wall_unknown(e)) scratch.emplace_back(e, (-coefficient) * g * w * eps[e] / mean);
      }
    }
    // The stable sort by column fixes the order in which duplicates are summed. For example, k0^2
    // eps[t] and the curl-curl diagonal both land on column t and merge into one entry.
    std::stable_sort(scratch.begin(), scratch.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    for (std::size_t i = 0; i < scratch.size();) {
      Complex sum = scratch[i].second;
      std::size_t j = i + 1;
      for (; j < scratch.size() && scratch[j].first == scratch[i].first; ++j) sum += scratch[j].second;
      out.push_back({t, scratch[i].first, sum});
      i = j;
    }
  }
  return out;
}

// The product of the three stretch factors at the unknown's Yee point: the half-point one along
// its own axis, corner ones along the others.
Complex Lattice::volume(std::size_t u) const {
  const auto r = cell_of(u);
  const Axis c = grid_.at(u).axis;
  Complex v{1.0, 0.0};
  for (const Axis a : {Axis::X, Axis::Y, Axis::Z})
    v *= a == c ? stretch_half_[index(a)][r[index(a)]] : stretch_[index(a)][r[index(a)]];
  return v;
}

Complex Lattice::h_with(std::size_t h, const EField& e) const {
  Complex sum{0.0, 0.0};
  for (const auto& [u, w] : curl_e(h)) sum += w * e(u);
  // Sums the curl_e row against the field, then divides by i k0.
  return sum / Complex{0.0, k0_};
}

}  // namespace quarnelite::fdfd::three
