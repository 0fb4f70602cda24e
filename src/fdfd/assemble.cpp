/*
 * Builds the five-point finite-difference operator of a 2D frequency-domain problem on a uniform
 * grid, one row per cell. `Rows` holds the only copy of the coefficient formula, combining face or
 * cell permittivities, coordinate stretching and Bloch wrap phases. `assemble` collects its
 * entries as triplets. `assemble_values` reruns it against a precomputed stencil in parallel
 * chunks of grid rows, writing both the raw values and the values merged by column into the
 * caller's buffers.
 */
#include "fdfd/assemble.hpp"

#include <algorithm>
#include <cmath>

#include "fdfd/stretch.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"

namespace quarnelite::fdfd {
namespace {

// Cells per chunk of the parallel assembly, in whole grid rows.
constexpr std::size_t kCellsPerChunk = 8192;

// exp(i theta) for the wrap across a Bloch axis: theta = -k n h from the low
// end, +k n h from the high end; no wrap on a PML axis.
struct Phases {
  bool periodic = false;
  Complex from_low, from_high;

  Phases(const AxisBoundary& axis, std::size_t n, double h) {
    const auto* bloch = std::get_if<AxisBoundary::Bloch>(&axis.kind);
    if (!bloch) return;
    periodic = true;
    // This is the phase of one full period n·h; for example, k = 0.5, n = 20 and h = 0.1 give -1
    // radian from the low end and +1 from the high end.
    const double low = -bloch->k * static_cast<double>(n) * h, high = bloch->k * static_cast<double>(n) * h;
    from_low = {std::cos(low), std::sin(low)};
    from_high = {std::cos(high), std::sin(high)};
  }
};

// What every row reads: the one place where the operator's values are
// computed, for the triplets and for the values-only assembly alike.
class Rows {
 public:
  // The stretch and wrap data of both axes are built once here. `row` is const and only reads
  // members, so the chunks of `assemble_values` all call it on one object.
  Rows(const Grid2d& grid, bool h_along_z, std::span<const Complex> eps_cells, std::span<const Complex> eps_x_faces,
       std::span<const Complex> eps_y_faces, double k0, const Boundaries2d& boundaries)
      : g_(grid), h_along_z_(h_along_z), eps_cells_(eps_cells), eps_x_faces_(eps_x_faces), eps_y_faces_(eps_y_faces),
        sx_(boundaries.x, grid.nx, grid.dx, grid.x0, k0, boundaries),
        sy_(boundaries.y, grid.ny, grid.dy, grid.y0, k0, boundaries), wx_(boundaries.x, grid.nx, grid.dx),
        wy_(boundaries.y, grid.ny, grid.dy), dx2_(grid.dx * grid.dx), dy2_(grid.dy * grid.dy), k02_(k0 * k0) {
    const std::size_t nx = grid.nx, ny = grid.ny;
    // Only the permittivities that the chosen form reads are checked: the faces when H is along z,
    // the cells otherwise.
    if (h_along_z)
      expect(eps_x_faces.size() == (nx + 1) * ny && eps_y_faces.size() == nx * (ny + 1),
             "the operator's face permittivities don't match the grid");
    else
      expect(eps_cells.size() == nx * ny, "the operator's cell permittivities don't match the grid");
  }

  // Grid row j's entries, cell by cell: emit(r, column, value) in assembly order.
  template <typename Emit>
  void row(std::size_t j, const Emit& emit) const {
    const std::size_t nx = g_.nx, ny = g_.ny;
    // Cell centres sit at half steps and faces at whole steps; the y values are shared by the
    // whole row, so they are stretched once outside the cell loop.
    const double y_c = g_.y0 + (static_cast<double>(j) + 0.5) * g_.dy;
    const double y_s = g_.y0 + static_cast<double>(j) * g_.dy;
    const double y_n = g_.y0 + static_cast<double>(j + 1) * g_.dy;
    const Complex s_yc = sy_.at(y_c), s_ys = sy_.at(y_s), s_yn = sy_.at(y_n);
    for (std::size_t i = 0; i < nx; ++i) {
      const std::size_t r = j * nx + i;
      const double x_c = g_.x0 + (static_cast<double>(i) + 0.5) * g_.dx;
      const double x_w = g_.x0 + static_cast<double>(i) * g_.dx;
      const double x_e = g_.x0 + static_cast<double>(i + 1) * g_.dx;
      // With H along z, the permittivity enters as its inverse at each face and the diagonal keeps
      // k0². Otherwise the face coefficients stay 1 and the cell's permittivity scales k0².
      Complex c_w = 1.0, c_e = 1.0, c_s = 1.0, c_n = 1.0, q = k02_;
      if (h_along_z_) {
        c_w = 1.0 / eps_x_faces_[j * (nx + 1) + i];
        c_e = 1.0 / eps_x_faces_[j * (nx + 1) + i + 1];
        c_s = 1.0 / eps_y_faces_[j * nx + i];
        c_n = 1.0 / eps_y_faces_[(j + 1) * nx + i];
      } else {
        q = k02_ * eps_cells_[r];
      }
      const Complex s_xc = sx_.at(x_c);
      // Each neighbour weight is the face coefficient divided by the stretch at the centre, the
      // stretch at that face, and the step squared.
      const Complex w_w = c_w / (s_xc * sx_.at(x_w) * dx2_);
      const Complex w_e = c_e / (s_xc * sx_.at(x_e) * dx2_);
      const Complex w_s = c_s / (s_yc * s_ys * dy2_);
      const Complex w_n = c_n / (s_yc * s_yn * dy2_);
      for_each_entry(nx, ny, wx_.periodic, wy_.periodic, i, j, [&](Side side, std::size_t column, Wrap wrap) {
        const Phases& phases = side == Side::West || side == Side::East ? wx_ : wy_;
        Complex w;
        switch (side) {
          case Side::West: w = w_w; break;
          case Side::East: w = w_e; break;
          case Side::South: w = w_s; break;
          case Side::North: w = w_n; break;
          // The diagonal is q minus all four neighbour weights and never carries a wrap phase.
          case Side::Diagonal: emit(r, column, q - w_w - w_e - w_s - w_n); return;
        }
        // An entry that wraps across a periodic edge is multiplied by its axis's phase, from the
        // low or high end as for_each_entry reports it.
        if (wrap == Wrap::FromLow) w = w * phases.from_low;
        else if (wrap == Wrap::FromHigh) w = w * phases.from_high;
        emit(r, column, w);
      });
    }
  }

 private:
  const Grid2d& g_;
  bool h_along_z_;
  std::span<const Complex> eps_cells_, eps_x_faces_, eps_y_faces_;
  Stretch sx_, sy_;
  Phases wx_, wy_;
  double dx2_, dy2_, k02_;
};

}  // namespace

std::vector<backend::Triplet> assemble(const Grid2d& grid, bool h_along_z, std::span<const Complex> eps_cells,
                                       std::span<const Complex> eps_x_faces, std::span<const Complex> eps_y_faces,
                                       double k0, const Boundaries2d& boundaries) {
  const Rows rows(grid, h_along_z, eps_cells, eps_x_faces, eps_y_faces, k0, boundaries);
  std::vector<backend::Triplet> triplets;
  // Reserves five entries per cell: the diagonal and four neighbours.
  triplets.reserve(5 * grid.cells());
  for (std::size_t j = 0; j < grid.ny; ++j)
    rows.row(j, [&](std::size_t r, std::size_t column, Complex value) { triplets.push_back({r, column, value}); });
  return triplets;
}

void assemble_values(const Stencil& stencil, const Grid2d& grid, bool h_along_z, std::span<const Complex> eps_cells,
                     std::span<const Complex> eps_x_faces, std::span<const Complex> eps_y_faces, double k0,
                     const Boundaries2d& boundaries, std::span<Complex> values, std::span<Complex> compressed) {
  // The stencil must come from the same grid and boundaries, because its entry starts and merged
  // places index the two buffers directly.
  expect(stencil.fits(grid, boundaries) && values.size() == stencil.columns().size() &&
             compressed.size() == stencil.compressed_columns().size(),
         "the values-only assembly got a stencil or buffers of another grid");
  const Rows rows(grid, h_along_z, eps_cells, eps_x_faces, eps_y_faces, k0, boundaries);
  const std::span<const std::size_t> starts = stencil.starts(), places = stencil.places();
  const std::span<const std::size_t> compressed_starts = stencil.compressed_starts();
  // Each chunk covers whole grid rows, about kCellsPerChunk cells. For example, nx = 1000 gives 8
  // rows per chunk, and any nx above 8192 still gives one row.
  pool::for_chunks(grid.ny, std::max<std::size_t>(1, kCellsPerChunk / grid.nx), [&](std::size_t first, std::size_t last) {
    for (std::size_t j = first; j < last; ++j) {
      // Entries are written consecutively from the row's first cell, which assumes `row` emits
      // them in the stencil's order.
      std::size_t entry = starts[j * grid.nx];
      // A cell's entries that share a column add up in assembly order: the
      // first value, plus each later one in turn (as compressing triplets does).
      std::size_t row = j * grid.nx, seen = 0;
      rows.row(j, [&](std::size_t r, std::size_t, Complex value) {
        // Moving to a new cell clears the record of which merged slots have been written.
        if (r != row) row = r, seen = 0;
        values[entry] = value;
        // Each bit stands for one merged slot of the cell, placed by its offset from the cell's
        // first compressed column. The first write to a slot overwrites whatever the buffer held,
        // and later writes to that slot add to it.
        const std::size_t place = places[entry++], bit = std::size_t{1} << (place - compressed_starts[r]);
        compressed[place] = seen & bit ? value + compressed[place] : value;
        seen |= bit;
      });
    }
  });
}

}  // namespace quarnelite::fdfd
