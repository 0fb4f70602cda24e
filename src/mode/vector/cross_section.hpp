#pragma once
// The cross-section of a waveguide uniform along z, as the full-vector mode
// solver sees it: nodes along x and y, one permittivity tensor per cell, a
// condition on each outer edge and optional absorbing layers (PML) inside the
// edges. Hx and Hy live on the nodes.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "error/error.hpp"

namespace quarnelite::mode::vector {

using Complex = std::complex<double>;

// The relative permittivity [[xx, xy, 0], [yx, yy, 0], [0, 0, zz]] of a cell.
struct Permittivity {
  Complex xx, xy, yx, yy, zz;
  static Permittivity isotropic(Complex eps) { return {eps, 0.0, 0.0, eps, eps}; }
  bool operator==(const Permittivity&) const = default;
};

// The condition on one outer edge. Zero takes the field as zero beyond the
// outermost nodes; the walls put a mirror plane through the outermost node
// line (electric: perfectly conducting, magnetic: perfectly magnetic).
enum class Edge : std::uint8_t { Zero = 0, Electric = 1, Magnetic = 2 };

// The edges in their fixed order: west (x = x[0]), east (x = x[nx-1]),
// south (y = y[0]), north (y = y[ny-1]).
enum class Side : std::uint8_t { West = 0, East = 1, South = 2, North = 3 };
std::string_view name(Side side);

// PML thicknesses in um, measured inwards from the outermost node of each
// side, and the strength sigma (dimensionless).
struct PmlLayers {
  double west = 0.0, east = 0.0, south = 0.0, north = 0.0, strength = 0.0;
  bool operator==(const PmlLayers&) const = default;
};

enum class Axis : std::uint8_t { X, Y };

class CrossSection {
 public:
  // Nodes x (nx >= 3) and y (ny >= 3), finite and strictly increasing, and
  // (nx-1)(ny-1) cells x-major (cell (ix, iy) at ix*(ny-1) + iy spans
  // x[ix]..x[ix+1], y[iy]..y[iy+1]). All edges Zero, no PML. Errors (invalid
  // "cross-section"), the first failing check in this order: "needs at least
  // 3 nodes along {x|y}, got {}", "the {x|y} nodes must be finite and
  // strictly increasing" (x checks before y), "needs {} cells, got {}",
  // "every permittivity must be finite".
  static Result<CrossSection> make(std::vector<double> x, std::vector<double> y, std::vector<Permittivity> cells);

  // Sets the four edge kinds (west, east, south, north), keeping the PML.
  // Error (invalid "cross-section"): a wall beside a cell with xy or yx not 0,
  // first failing edge in that order: "a wall on the {} edge needs the cells
  // beside it to have ε_xy = ε_yx = 0". The object is unchanged on failure.
  Result<CrossSection> with_boundaries(std::array<Edge, 4> edges) &&;

  // Sets the PML. Errors (invalid "PML"), in this order: "thicknesses and
  // strength must be finite and not negative"; "the layers are thicker than
  // the window" (west + east >= x extent, then south + north >= y extent);
  // "the {} edge has a mirror wall; a PML needs it open" (first such edge).
  Result<CrossSection> with_pml(const PmlLayers& layers) &&;

  // The tensor of cell (ix, iy), both indices clamped into range.
  const Permittivity& cell(std::ptrdiff_t ix, std::ptrdiff_t iy) const;

  // The complex node coordinates along one axis: x~_i = x_i + i (s_lo + s_hi)
  // with s_lo = -sigma (x_lo - x_i)^3 / (3 t_lo^2) inside the low layer
  // (x_lo = x_0 + t_lo) and s_hi = sigma (x_i - x_hi)^3 / (3 t_hi^2) inside the
  // high one: the integral of the stretch 1 + i sigma (depth/t)^2.
  std::vector<Complex> stretched(Axis axis) const;

  // The number of unknowns: 2 nx ny less those the walls remove.
  std::size_t unknowns() const;

  const std::vector<double>& x() const { return x_; }
  const std::vector<double>& y() const { return y_; }
  std::size_t nx() const { return x_.size(); }
  std::size_t ny() const { return y_.size(); }
  const std::vector<Permittivity>& cells() const { return cells_; }
  const PmlLayers& pml() const { return pml_; }
  const std::array<Edge, 4>& edges() const { return edges_; }
  Edge edge(Side side) const { return edges_[static_cast<std::size_t>(side)]; }

 private:
  CrossSection(std::vector<double> x, std::vector<double> y, std::vector<Permittivity> cells)
      : x_(std::move(x)), y_(std::move(y)), cells_(std::move(cells)) {}

  std::vector<double> x_;
  std::vector<double> y_;
  std::vector<Permittivity> cells_;
  PmlLayers pml_;
  std::array<Edge, 4> edges_{Edge::Zero, Edge::Zero, Edge::Zero, Edge::Zero};
};

}  // namespace quarnelite::mode::vector
