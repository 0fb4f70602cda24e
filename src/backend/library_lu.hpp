#pragma once
// The linear-algebra library's general sparse LU (Eigen's SparseLU with
// COLAMD) behind the direct-solver interfaces, registered as "eigen". It
// takes general matrices only, keeps only the size from its analysis and
// redoes the library's symbolic analysis in every factorization.
#include "backend/solver.hpp"

namespace quarnelite::backend {

class LibraryLu final : public DirectSolver {
 public:
  static constexpr const char* registered_name = "eigen";
  // "eigen", "3.4", "MPL-2.0", threading Pool, flags (yes, no, yes, no).
  Capabilities capabilities() const override;
  // Form::Symmetric fails with "eigen's sparse LU takes general matrices
  // only"; General gives an analysis that holds n (no work, not timed).
  Result<std::shared_ptr<const Analysis>> analyse(const Matrix& matrix) const override;
};

}  // namespace quarnelite::backend
