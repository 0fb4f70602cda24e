#pragma once
// The sparse operator of the two-dimensional frequency-domain solver: a
// five-point stencil with PML stretching, Bloch wrapping or bare walls.
#include <complex>
#include <span>
#include <vector>

#include "backend/matrix.hpp"
#include "fdfd/grid2d.hpp"
#include "fdfd/stencil.hpp"

namespace quarnelite::fdfd {

using Complex = std::complex<double>;

// The nx ny x nx ny operator A as (row, column, value) triplets, rows in
// unknown order, each row's neighbours west, east, south, north and then its
// diagonal; a position may repeat (a Bloch axis of one cell) and adds up.
// Row r = j nx + i of A u discretizes
//   (1/s_x) d/dx((c/s_x) du/dx) + (1/s_y) d/dy((c/s_y) du/dy) + Q u
// with c = 1/eps on the faces and Q = k0^2 (h_along_z), or c = 1 and
// Q = k0^2 eps_cells[r] (E along z): the weight to the west is
// c_W / (s_x(x_c) s_x(x_w) dx^2), and so on. A neighbour beyond a PML axis
// has no triplet (the field there is zero); beyond a Bloch axis the index
// wraps and the weight takes the phase exp(-i k L) from the low end,
// exp(+i k L) from the high end (L = n h). The diagonal is Q minus the four
// weights without phases, missing neighbours included.
// Reads only the face vectors ((nx+1) ny and nx (ny+1) values) when
// h_along_z, only eps_cells (nx ny) otherwise; the grid and boundaries must
// have passed `check`. A vector of another length is the caller's broken
// invariant: panics. k0 = 2 pi / wavelength in rad/um.
// One pass over the cells, at most 5 triplets per cell, one allocation.
std::vector<backend::Triplet> assemble(const Grid2d& grid, bool h_along_z, std::span<const Complex> eps_cells,
                                       std::span<const Complex> eps_x_faces, std::span<const Complex> eps_y_faces,
                                       double k0, const Boundaries2d& boundaries);

// The same operator as values only, on the stencil of this grid and these
// boundaries: `values` receives the triplets' values in their order
// (stencil.starts()), `compressed` the stencil's compressed rows, where the
// values of one row and column add up in assembly order (the first value,
// plus each later one in turn), as compressing the triplets sums them. Grid
// rows run in parallel and every value is computed as `assemble` computes
// it, so the bits are the same on any thread count. The buffers must have
// the stencil's sizes: panics otherwise.
void assemble_values(const Stencil& stencil, const Grid2d& grid, bool h_along_z, std::span<const Complex> eps_cells,
                     std::span<const Complex> eps_x_faces, std::span<const Complex> eps_y_faces, double k0,
                     const Boundaries2d& boundaries, std::span<Complex> values, std::span<Complex> compressed);

}  // namespace quarnelite::fdfd
