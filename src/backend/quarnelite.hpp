#pragma once
// The own multifrontal LU and LDL^T behind the direct-solver interfaces,
// registered as "quarnelite". Analyses are timed and shared; every
// factorization keeps its own share of the analysis, so it stays valid after
// the analysis object is dropped.
#include <memory>

#include "backend/dense.hpp"
#include "backend/solver.hpp"

namespace quarnelite::backend {

class Quarnelite final : public DirectSolver {
 public:
  explicit Quarnelite(std::shared_ptr<const dense::DenseKernels> kernels = nullptr) : kernels_(std::move(kernels)) {}

  // "quarnelite", the library version, "BSD-3-Clause", threading Pool, flags all yes;
  // merged with the kernels' own record when dense kernels are held.
  Capabilities capabilities() const override;

  // Form::Symmetric: the symmetric (LDL^T) analysis, or a null analysis when
  // the matrix is not exactly symmetric or its matching would permute rows.
  // Form::General: the general analysis. Errors of the analysis pass through.
  Result<std::shared_ptr<const Analysis>> analyse(const Matrix& matrix) const override;

 private:
  std::shared_ptr<const dense::DenseKernels> kernels_;
};

}  // namespace quarnelite::backend
