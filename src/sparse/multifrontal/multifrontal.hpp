#pragma once
// The numeric phase and the solves of the own multifrontal solver. Given a
// shared Analysis and a matrix whose structure lies inside the analysed one,
// the matrix is scaled and permuted as the analysis prescribes and its fronts
// are factorised bottom-up, independent subtrees in parallel on the process-
// wide pool. Fronts add their children's contribution blocks in the fixed
// order of `children`, and the dense kernels cut their work the same way on
// every path, so factors and solutions do not depend on the thread count.
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "error/error.hpp"
#include "pool/buffer.hpp"
#include "sparse/csc.hpp"
#include "sparse/dense_kernels.hpp"
#include "sparse/multifrontal/analysis.hpp"
#include "sparse/multifrontal/front.hpp"

namespace quarnelite::sparse::multifrontal {

struct Multifrontal {
  std::vector<Factors> factors;             // one per front, in front order
  std::shared_ptr<const Analysis> analysis;  // kept for the solves
  std::size_t replaced_pivots = 0;          // summed over all fronts
  // Each front's rows as local indices of its parent's front, front after
  // front: where the solve adds a front's update.
  std::vector<std::size_t> row_places;

  // Factorises `matrix` (its structure inside the analysed one; absent
  // entries count as zeros). The pivot tolerance is 2^-26 times the largest
  // column 1-norm of the scaled, matched matrix; pivots below it are replaced
  // and counted, never an error. Dense kernels only contribute their
  // description elsewhere: the arithmetic here is always the library path.
  // Error: "the matrix: {rows} × {columns}, analysed {n} × {n}".
  // Work O(sum over fronts of d (d + r)^2); memory: the factors plus the
  // fronts in progress and their pending contribution blocks.
  static Result<Multifrontal> with_kernels(std::shared_ptr<const Analysis> analysis, const Csc& matrix,
                                           const DenseKernels* kernels = nullptr);

  // x with A x = b (b has n values; a symmetric analysis uses its LDL^T
  // factors). Safe to call concurrently; allocates its result. The passes
  // and their cost are described in sparse/multifrontal/solve.hpp; the bits
  // do not depend on the thread count.
  std::vector<Complex> solve(std::span<const Complex> b) const;
  // x with A^T x = b (plain transpose).
  std::vector<Complex> solve_transpose(std::span<const Complex> b) const;
  // The LDL^T solve of a symmetric analysis (panics on a general one).
  std::vector<Complex> solve_symmetric(std::span<const Complex> b) const;
  // X with A X = B (or A^T X = B) for `count` right-hand sides side by side
  // in b (column-major, n rows each), in one pass over the factors. Column c
  // of the result has the bits that solving column c of b alone gives.
  pool::ComplexBuffer solve_many(std::span<const Complex> b, std::size_t count) const;
  pool::ComplexBuffer solve_transpose_many(std::span<const Complex> b, std::size_t count) const;
};

}  // namespace quarnelite::sparse::multifrontal
