#pragma once
// The dense elimination of one front. The front matrix F (m x m, m = d + r,
// column-major) is held in two blocks: `left`, its d pivot columns (m x d,
// leading dimension m), and `right`, its other r columns, of which the
// elimination takes F22 (r x r, leading dimension r): for a symmetric front
// only its lower triangle is assembled and used; a general front keeps F12
// apart.
#include <complex>
#include <cstddef>
#include <vector>

#include "pool/buffer.hpp"

namespace quarnelite::sparse::multifrontal {

using Complex = std::complex<double>;

// Large front blocks are cleared where (and by the thread that) they are
// first used.
using pool::Uninitialised;

// Complex storage whose sized constructor leaves the values unset.
using Buffer = std::vector<Complex, Uninitialised<Complex>>;

// One front's factors (d pivot columns, r rows, m = d + r).
struct Factors {
  // General: block row moved to pivot position i; symmetric: empty.
  std::vector<std::size_t> pivots;
  // m x d: general L11 (unit, strictly below) and U11 (on and above) over
  // L21; symmetric D on the diagonal, L11 strictly below, L21 under it.
  Buffer lower;
  // d x r: general U12 in pivot order; symmetric empty.
  Buffer upper;
};

struct Eliminated {
  Factors factors;
  // Pivots replaced by the tiny-pivot rule: p with modulus mu (hypot) below
  // tau becomes p tau / mu (same phase, modulus tau), or (tau, 0) when mu is
  // 0 or no number.
  std::size_t replaced = 0;
};

// LU with row pivoting inside the pivot block of a general front. The library
// path (blocked partial-pivoting LU of F11) is kept when every pivot has
// modulus >= tau; otherwise F11 is restored and factorised column by column
// with the tiny-pivot rule. Then U12 = L11^-1 P F12, L21 = F21 U11^-1 and
// F22 -= L21 U12. In place on three blocks: `left` (m x d, see above),
// `upper` F12 (d x r, leading dimension d), which becomes U12, and `right`
// F22 (r x r, leading dimension r), which becomes the front's contribution
// block; `scratch` is working memory reused from front to front.
Eliminated eliminate_general_in_place(Buffer left, Buffer upper, Complex* right, std::size_t d, std::size_t r,
                                      double tau, bool parallel, std::vector<Complex>& scratch);

// LDL^T without pivoting of a complex-symmetric front (lower triangles only),
// in panels of 64 columns; F22 is updated once with all d pivot columns. In
// place: `right` (F22's lower triangle, r x r) becomes the contribution block.
Eliminated eliminate_symmetric_in_place(Buffer left, Complex* right, std::size_t d, std::size_t r,
                                        double tau, bool parallel, std::vector<Complex>& scratch);

}  // namespace quarnelite::sparse::multifrontal
