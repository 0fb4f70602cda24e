/*
 * Builds the validated cross-section. make checks both node axes, the cell count and every tensor
 * entry. The rvalue-qualified with_boundaries and with_pml then move the object on with walls or
 * absorbing layers added. with_pml only sees walls set by an earlier with_boundaries. cell clamps
 * its indices so stencil code may ask for cells past the grid, and unknowns counts with the
 * numbering's kept rule.
 */
#include "mode/vector/cross_section.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "error/try.hpp"
#include "mode/vector/numbering.hpp"
#include "numeric/complex.hpp"

namespace quarnelite::mode::vector {
namespace {

constexpr const char* kWhat = "cross-section";

// The size check runs first, so too few nodes is reported before any bad value; the negated
// comparison also rejects equal neighbours, so {0, 1, 1} fails at i = 2.
Status check_nodes(const std::vector<double>& nodes, const char* axis) {
  if (nodes.size() < 3)
    return error::invalid(kWhat, std::string("needs at least 3 nodes along ") + axis + ", got " +
                                     std::to_string(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (!std::isfinite(nodes[i]) || (i > 0 && !(nodes[i] > nodes[i - 1])))
      return error::invalid(kWhat, std::string("the ") + axis + " nodes must be finite and strictly increasing");
  return {};
}

using numeric::finite;

// A wall needs both off-diagonal entries exactly zero; the magnitude of a complex value is zero
// only when both of its parts are.
bool diagonal(const Permittivity& p) { return std::abs(p.xy) == 0.0 && std::abs(p.yx) == 0.0; }

// sigma (depth)^3 / (3 t^2), the stretch's integral over a depth into a layer.
double stretch(double sigma, double depth, double t) { return sigma * (depth * depth * depth) / (3.0 * (t * t)); }

}  // namespace

std::string_view name(Side side) {
  switch (side) {
    case Side::West: return "west";
    case Side::East: return "east";
    case Side::South: return "south";
    case Side::North: return "north";
  }
  return "?";
}

Result<CrossSection> CrossSection::make(std::vector<double> x, std::vector<double> y,
                                        std::vector<Permittivity> cells) {
  QUARNELITE_RETURN_IF_ERROR(check_nodes(x, "x"));
  QUARNELITE_RETURN_IF_ERROR(check_nodes(y, "y"));
  // Both axes passed check_nodes, so neither size minus one underflows; 4 x nodes and 3 y nodes
  // need 3·2 = 6 cells.
  const std::size_t expected = (x.size() - 1) * (y.size() - 1);
  if (cells.size() != expected)
    return error::invalid(kWhat, "needs " + std::to_string(expected) + " cells, got " + std::to_string(cells.size()));
  for (const Permittivity& p : cells)
    if (!finite(p.xx) || !finite(p.xy) || !finite(p.yx) || !finite(p.yy) || !finite(p.zz))
      return error::invalid(kWhat, "every permittivity must be finite");
  return CrossSection(std::move(x), std::move(y), std::move(cells));
}

Result<CrossSection> CrossSection::with_boundaries(std::array<Edge, 4> edges) && {
  const auto cx = static_cast<std::ptrdiff_t>(nx() - 1), cy = static_cast<std::ptrdiff_t>(ny() - 1);
  for (const Side side : {Side::West, Side::East, Side::South, Side::North}) {
    if (edges[static_cast<std::size_t>(side)] == Edge::Zero) continue;
    const bool vertical = side == Side::West || side == Side::East;
    // The index, across the side, of the cell layer touching it: 0 for west and south, the last
    // cell otherwise; nx = 5 gives cx = 4, so the east cells sit at ix = 3.
    const std::ptrdiff_t fixed = side == Side::West || side == Side::South ? 0 : (vertical ? cx : cy) - 1;
    for (std::ptrdiff_t i = 0; i < (vertical ? cy : cx); ++i)
      if (!diagonal(vertical ? cell(fixed, i) : cell(i, fixed)))
        return error::invalid(kWhat, "a wall on the " + std::string(name(side)) +
                                         " edge needs the cells beside it to have ε_xy = ε_yx = 0");
  }
  // Assigned only after all four sides pass, which leaves the edges untouched on failure.
  edges_ = edges;
  return std::move(*this);
}

Result<CrossSection> CrossSection::with_pml(const PmlLayers& layers) && {
  const std::array<double, 4> thickness{layers.west, layers.east, layers.south, layers.north};
  const auto bad = [](double v) { return !std::isfinite(v) || v < 0.0; };
  if (std::ranges::any_of(thickness, bad) || bad(layers.strength))
    return error::invalid("PML", "thicknesses and strength must be finite and not negative");
  // Strictly less than the extent: x from 0 to 10 with west = east = 5 fails, since 10 < 10 is
  // false.
  if (!(layers.west + layers.east < x_.back() - x_.front()) || !(layers.south + layers.north < y_.back() - y_.front()))
    return error::invalid("PML", "the layers are thicker than the window");
  // The thickness array lists sides in Side order, so index i names the same edge in edges_.
  for (std::size_t i = 0; i < 4; ++i)
    if (thickness[i] > 0.0 && edges_[i] != Edge::Zero)
      return error::invalid("PML", "the " + std::string(name(static_cast<Side>(i))) +
                                       " edge has a mirror wall; a PML needs it open");
  pml_ = layers;
  return std::move(*this);
}

const Permittivity& CrossSection::cell(std::ptrdiff_t ix, std::ptrdiff_t iy) const {
  const auto cx = static_cast<std::ptrdiff_t>(nx() - 1), cy = static_cast<std::ptrdiff_t>(ny() - 1);
  ix = std::clamp<std::ptrdiff_t>(ix, 0, cx - 1);
  iy = std::clamp<std::ptrdiff_t>(iy, 0, cy - 1);
  // x-major layout: with cy = 2, cell (1, 1) is entry 3, and cell(-1, 5) reads cell (0, 1).
  return cells_[static_cast<std::size_t>(ix * cy + iy)];
}

std::vector<Complex> CrossSection::stretched(Axis axis) const {
  const std::vector<double>& nodes = axis == Axis::X ? x_ : y_;
  const double t_lo = axis == Axis::X ? pml_.west : pml_.south;
  const double t_hi = axis == Axis::X ? pml_.east : pml_.north;
  const double sigma = pml_.strength;
  const double lo = nodes.front() + t_lo, hi = nodes.back() - t_hi;
  std::vector<Complex> out(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const double xi = nodes[i];
    // Depth is measured from the layer's inner boundary, and the t > 0 test keeps an absent layer
    // from dividing by zero; with sigma = 3 and t_lo = 1, the outermost node has depth 1 and s_lo
    // = −3·1/(3·1) = −1.
    const double s_lo = t_lo > 0.0 && xi < lo ? -stretch(sigma, lo - xi, t_lo) : 0.0;
    const double s_hi = t_hi > 0.0 && xi > hi ? stretch(sigma, xi - hi, t_hi) : 0.0;
    out[i] = Complex(xi, s_lo + s_hi);
  }
  return out;
}

std::size_t CrossSection::unknowns() const {
  std::size_t count = 0;
  // Same loops and kept test as unknowns() in the numbering, so the count equals the length of
  // that list.
  for (const Component c : {Component::Hx, Component::Hy})
    for (std::size_t ix = 0; ix < nx(); ++ix)
      for (std::size_t iy = 0; iy < ny(); ++iy) count += kept(*this, c, ix, iy) ? 1 : 0;
  return count;
}

}  // namespace quarnelite::mode::vector
