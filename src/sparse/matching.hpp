#pragma once
// Maximum-product transversal with power-of-two scalings (the weighted
// bipartite matching by shortest augmenting paths on logarithmic costs; Duff
// & Koster, SIMAX 2001, MC64 job 5). After permuting rows by the matching and
// scaling, matched entries have modulus near 1 and no entry much above 1.
#include <complex>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "error/error.hpp"

namespace quarnelite::sparse {

// One column as (row, value) pairs in stored order.
using Column = std::vector<std::pair<std::size_t, std::complex<double>>>;

namespace matching {

struct Matching {
  std::vector<std::size_t> permutation;  // row matched to column j (size n)
  std::vector<double> row_scaling;       // r_i, a power of two (size n)
  std::vector<double> column_scaling;    // c_j, a power of two (size n)
};

// The matching of an n x n matrix given as n columns whose row indices are
// below n. Costs c_ij = ln a_j - ln|a_ij| with a_j the column maximum; duals
// u, v keep c_ij - u_i - v_j >= 0 with equality on matched pairs; then
// r_i = 2^round(log2 e^u_i), c_j = 2^round(log2(e^v_j / a_j)).
// Errors (InvalidValue, what "the matching"), checked in this order:
//   "column {} has no finite nonzero" (a column maximum of 0 or infinity);
//   "row {} has no nonzero"; "column {} can't be matched: the matrix is
//   structurally singular". O(n) memory; each search resets only what it touched.
Result<Matching> matching(std::size_t n, std::span<const Column> columns);

// 2^round(x), halves away from zero, the exponent clamped to 32 bits (NaN: 0):
// the rounding of every scaling to a power of two.
double power_of_two(double x);

}  // namespace matching
}  // namespace quarnelite::sparse
