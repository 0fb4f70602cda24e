#pragma once
// Dense kernels that a build could hand the fronts of the multifrontal
// factorisation to (a device's BLAS, say). The factorisation takes them and
// still runs its front arithmetic on the library path; the backend extends
// this interface with the record it reports (backend/dense.hpp).
#include <cstdint>
#include <optional>

namespace quarnelite::sparse {

class DenseKernels {
 public:
  virtual ~DenseKernels() = default;
  // Free memory in bytes that the kernels' device reports, where known.
  virtual std::optional<std::uint64_t> free_memory() const = 0;
};

}  // namespace quarnelite::sparse
