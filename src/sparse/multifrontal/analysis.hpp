#pragma once
// The symbolic phase of the own multifrontal solver, computed once per
// structure and shared (std::shared_ptr<const Analysis>) by every numeric
// factorisation of matrices with that structure.
//
// Index spaces: input rows i and columns j; matched rows t (input row m[t]
// moves to t, columns keep their index), M[t, j] = r[m[t]] A[m[t], j] c[j];
// elimination positions k with F[k, l] = M[order[k], order[l]].
//
// Errors are InvalidValue with `what` "the multifrontal LU" and reason
// "{subject}: {detail}".
#include <cstddef>
#include <memory>
#include <vector>

#include "error/error.hpp"
#include "sparse/csc.hpp"
#include "sparse/matching.hpp"

namespace quarnelite::sparse::multifrontal {

// One supernode: pivot columns [begin, end) (d = end - begin >= 1) and the
// off-diagonal rows of those columns in the factor (ascending, all >= end).
// Its dense front is (d + r) x (d + r): pivot columns first, then `rows`.
struct Front {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::size_t> rows;
  std::vector<std::size_t> children;  // ascending
  double work = 0.0;                  // 8 d (d + r)^2 plus the children's work
  std::size_t size() const { return end - begin; }
};

struct Analysis {
  matching::Matching matching;     // symmetric: identity, r = c = s
  std::vector<std::size_t> order;    // elimination position -> matched index
  std::vector<std::size_t> inverse;  // matched index -> elimination position
  std::vector<Front> fronts;         // children before parents
  std::vector<std::size_t> roots;    // ascending
  std::size_t n = 0;
  std::size_t factor_entries = 0;    // general: sum d (d + 2r); symmetric: sum d r + d (d + 1) / 2
  bool symmetric = false;            // LDL^T without pivoting when true

  // General analysis: matching and scaling of the values, nested dissection
  // when points are given (else AMD: dense 10, aggressive absorption), then
  // the supernodal structure of the symmetrised pattern. Errors: "the matrix:
  // {rows} × {columns}, not square", the matching's errors unchanged.
  static Result<std::shared_ptr<const Analysis>> make(const Csc& matrix, const Points& points);

  // Symmetric analysis; a null result (no error) when the matrix is not
  // exactly symmetric (values compared with ==, so NaN never matches) or when
  // the matching would permute rows. The scaling becomes s_i = 2^round(log2
  // sqrt(r_i c_i)).
  static Result<std::shared_ptr<const Analysis>> make_symmetric(const Csc& matrix, const Points& points);

  // The shared builder, taking the matching result.
  static Result<std::shared_ptr<const Analysis>> with(const Csc& matrix, const Points& points,
                                                      matching::Matching matching, bool symmetric);
};

// One (row, value) list per column, in stored order.
std::vector<Column> columns_of(const Csc& matrix);

}  // namespace quarnelite::sparse::multifrontal
