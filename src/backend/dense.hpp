#pragma once
// Optional dense kernels that a build could pair with the own solver. Nothing
// in the library supplies one; the interface carries what the automatic
// choice and the capabilities read of them. The front arithmetic always runs
// on the library path (BLAS tiles on the pool).
#include "backend/solver.hpp"
#include "sparse/dense_kernels.hpp"

namespace quarnelite::backend::dense {

// The factorisation's kernel interface (free memory included) with the
// record the backend reports of them.
class DenseKernels : public sparse::DenseKernels {
 public:
  // The kernels' own record (name, version, licence, threading, flags).
  virtual Capabilities description() const = 0;
};

// The own solver's capabilities merged with the kernels': name "{own}-{k}",
// version "{own} with {k} {k version}", licence "{own}; {k}: {k licence}",
// threading Described when the kernels' is, else Pool; flags 1-3 the own
// solver's; flag 4 when the own fourth flag and the kernels' first are set.
Capabilities capabilities(Capabilities own, const DenseKernels& kernels);

}  // namespace quarnelite::backend::dense
