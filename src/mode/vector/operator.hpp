#pragma once
// The sparse matrix A of the full-vector mode problem A h = beta^2 h, h the
// Hx and Hy unknowns of a mode varying as exp(i beta z). A nine-point
// finite-difference scheme on the nodes discretises
//   beta^2 Hx = dxx Hx + dxy Hy + eyy dy[(dy Hx - dx Hy)/ezz]
//             + eyx dx[(dy Hx - dx Hy)/ezz] + k0^2 (eyy Hx - eyx Hy)
// and the same with x and y exchanged for Hy; the four cells around a node
// give the permittivity, the PML-stretched complex coordinates the spacings,
// and walls mirror the neighbours that fall outside the grid.
#include <array>
#include <span>
#include <vector>

#include "eigen/krylov_schur.hpp"
#include "error/error.hpp"
#include "mode/vector/cross_section.hpp"
#include "mode/vector/numbering.hpp"

namespace quarnelite::mode::vector {

// The stencil positions in the order of one node's nine weights:
// C, N, S, E, W, NE, SE, SW, NW, as (dix, diy).
inline constexpr std::array<std::array<int, 2>, 9> kStencil{
    {{0, 0}, {0, 1}, {0, -1}, {1, 0}, {-1, 0}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}}};

// The Hx-row weights of one node: nine on Hx, then nine on Hy, each in
// stencil order, from the cells NW, SW, SE, NE around it (only their yy, yx
// and zz enter) and the complex spacings to the north, south, east and west
// neighbours; k0sq = k0^2. In a homogeneous isotropic medium eps with real
// spacings: E = 2/(e(e+w)), W = 2/(w(e+w)), N = 2/(n(n+s)), S = 2/(s(n+s)),
// C = -(N+S+E+W) + k0^2 eps, nothing else. Branch-free; pure.
std::array<Complex, 18> coefficients(const Permittivity& nw, const Permittivity& sw, const Permittivity& se,
                                     const Permittivity& ne, Complex n, Complex s, Complex e, Complex w,
                                     double k0sq);

// The tensor seen from the mirrored frame (x <-> y): xx <-> yy, xy <-> yx.
Permittivity transposed(const Permittivity& p);

// The entries of A at k0^2 = k0sq, rows and columns positions in the unknown
// list (Numbering); a position may repeat and its entries then add up. Exact
// zeros are left out, so the pattern depends on the permittivities. The Hy
// row of a node is the Hx row of the diagonally mirrored node: coefficients
// on the transposed cells SE, SW, NW, NE with spacings e, w, n, s, each
// weight (dix, diy) applied to the neighbour (diy, dix). A neighbour beyond a
// Zero edge is dropped; beyond a wall it is mirrored back with the sign of
// the component's parity (normal H odd across an electric wall, even across a
// magnetic one; tangential H the reverse; corners take both signs).
// One pass over the nodes, room for 36 entries per node reserved once.
std::vector<eigen::Triplet> assemble(const CrossSection& cs, double k0sq);

// Refuses a matrix holding an infinite or NaN entry, as a cell with
// eps_zz = 0 or neighbouring cells whose eps_yy (eps_xx) cancel produce.
// Error (invalid "cross-section"): "the operator is not finite at node ({ix},
// {iy}) (x = {} um, y = {} um): a cell beside it has ε_zz = 0, or ε_yy (ε_xx)
// of neighbouring cells cancel", for the first such entry's row.
Status check_finite(const CrossSection& cs, std::span<const Unknown> unknowns, std::span<const eigen::Triplet> entries);

}  // namespace quarnelite::mode::vector
