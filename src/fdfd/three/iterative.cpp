/*
 * Builds the iterative solver from the shared set-up. It assembles the lattice operator into a
 * sparse matrix, weighting the grad-div term -1 when requested. Without that term it swaps in the
 * symmetrized matrix and its scale whenever symmetrized() yields one. Each solver made takes the
 * next process-wide id.
 */
#include "fdfd/three/iterative.hpp"

#include <atomic>

#include "fdfd/three/solver3d.hpp"

namespace quarnelite::fdfd::three::iterative {

namespace {
std::atomic<std::uint64_t> NEXT{0};
}

std::uint64_t next_id() { return NEXT.fetch_add(1, std::memory_order_seq_cst); }

Result<IterativeSolver3d> IterativeSolver3d::make(const Grid3d& grid, const Permittivity& permittivity,
                                                  const Boundaries3d& boundaries, bool grad_div, double wavelength) {
  auto setup = Solver3d::setup(grid, permittivity, boundaries, wavelength);
  if (!setup) return std::unexpected(setup.error());
  // A coefficient of 0 makes assemble_with skip the gradient and divergence pass entirely.
  const auto triplets = setup->lattice.assemble_with(setup->eps, grad_div ? -1.0 : 0.0);
  auto matrix = krylov::Sparse::make(setup->eps.size(), triplets);
  std::optional<std::vector<std::complex<double>>> scaling;
  if (!grad_div) {
    if (auto symmetric = matrix.symmetrized()) {
      matrix = std::move(symmetric->matrix);
      scaling = std::move(symmetric->scale);
    }
  }
  return IterativeSolver3d{std::move(setup->lattice), std::move(setup->eps), std::move(matrix), std::move(scaling),
                           next_id(), grad_div, std::nullopt, {}};
}

}  // namespace quarnelite::fdfd::three::iterative
