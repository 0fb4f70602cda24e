#pragma once
// The sparsity of the two-dimensional operator on one grid, found once and
// shared by every wavelength of a sweep: it depends on the numbers of cells
// and on which axes are Bloch-periodic only. It holds each row's columns in
// assembly order (west, east, south, north, diagonal: see `assemble`), the
// same rows compressed (columns ascending, repeated columns merged), the
// compressed place of every entry, the pairing of the symmetrizing scaling,
// and the unknowns' positions for the solver's ordering.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "backend/matrix.hpp"
#include "fdfd/grid2d.hpp"
#include "fdfd/krylov/symmetrizing.hpp"

namespace quarnelite::fdfd {

// Which neighbour an entry of a row couples to, and the Bloch phase it takes.
enum class Side : unsigned char { West, East, South, North, Diagonal };
enum class Wrap : unsigned char { None, FromLow, FromHigh };

// Row (i, j)'s entries in assembly order, as emit(side, column, wrap): each
// neighbour inside the grid, wrapped to the far end of a Bloch axis, or
// absent beyond the end of a PML axis; then the diagonal.
template <typename Emit>
void for_each_entry(std::size_t nx, std::size_t ny, bool periodic_x, bool periodic_y, std::size_t i, std::size_t j,
                    const Emit& emit) {
  const std::size_t r = j * nx + i;
  if (i > 0) emit(Side::West, r - 1, Wrap::None);
  else if (periodic_x) emit(Side::West, j * nx + nx - 1, Wrap::FromLow);
  if (i + 1 < nx) emit(Side::East, r + 1, Wrap::None);
  else if (periodic_x) emit(Side::East, j * nx, Wrap::FromHigh);
  if (j > 0) emit(Side::South, r - nx, Wrap::None);
  else if (periodic_y) emit(Side::South, (ny - 1) * nx + i, Wrap::FromLow);
  if (j + 1 < ny) emit(Side::North, r + nx, Wrap::None);
  else if (periodic_y) emit(Side::North, i, Wrap::FromHigh);
  emit(Side::Diagonal, r, Wrap::None);
}

class Stencil {
 public:
  // The stencil of a grid that passed `check`. O(nx ny) time and memory,
  // rows in parallel; the pairing's spanning forest is found serially.
  static std::shared_ptr<const Stencil> make(const Grid2d& grid, const Boundaries2d& boundaries);

  // Whether this is the stencil of `grid` and `boundaries`.
  bool fits(const Grid2d& grid, const Boundaries2d& boundaries) const;

  std::size_t n() const { return nx_ * ny_; }
  std::size_t nx() const { return nx_; }
  std::size_t ny() const { return ny_; }
  bool periodic_x() const { return periodic_x_; }
  bool periodic_y() const { return periodic_y_; }

  // Assembly order: row r's entries are starts[r] .. starts[r+1]-1.
  std::span<const std::size_t> starts() const { return starts_; }
  std::span<const std::size_t> columns() const { return columns_; }
  // The compressed rows, and the compressed place of each entry.
  std::span<const std::size_t> compressed_starts() const { return compressed_starts_; }
  std::span<const std::size_t> compressed_columns() const { return compressed_columns_; }
  std::span<const std::size_t> places() const { return places_; }
  // Nothing when the compressed pattern isn't structurally symmetric.
  const std::optional<krylov::Pairing>& pairing() const { return pairing_; }
  // (k mod nx, k div nx, 0) for unknown k, in cell units.
  std::span<const backend::Point> positions() const { return positions_; }

 private:
  std::size_t nx_ = 0, ny_ = 0;
  bool periodic_x_ = false, periodic_y_ = false;
  std::vector<std::size_t> starts_, columns_, compressed_starts_, compressed_columns_, places_;
  std::optional<krylov::Pairing> pairing_;
  std::vector<backend::Point> positions_;
};

}  // namespace quarnelite::fdfd
