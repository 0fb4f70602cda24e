#pragma once
// The three-dimensional solver object: the set-up with its assembled
// operator, symmetrized when a diagonal scaling allows it, and a process-wide
// identity number. Nothing solves with it yet: the slots for a matrix-free
// operator and a preconditioner are declared and stay empty.
#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "error/error.hpp"
#include "fdfd/krylov/sparse.hpp"
#include "fdfd/three/averaging.hpp"
#include "fdfd/three/grid.hpp"
#include "fdfd/three/lattice.hpp"

namespace quarnelite::fdfd::three {

namespace matrix_free {
// A matrix-free operator; declared only.
struct MatrixFree {};
}  // namespace matrix_free

namespace multigrid {
// One multigrid level; declared only.
struct Level {};
}  // namespace multigrid

namespace iterative {

namespace recycling {
// Vectors recycled from earlier solves; declared only.
struct Earlier {};
}  // namespace recycling

// A preconditioner slot: empty, incomplete-LU factors or multigrid levels.
// Only the empty variant is ever built.
struct Preconditioning {
  struct Empty {};
  struct IncompleteLu {
    std::array<krylov::Triangle, 4> factors;
  };
  struct Multigrid {
    std::vector<multigrid::Level> levels;
    krylov::Sparse coarse;
  };
  std::variant<Empty, IncompleteLu, Multigrid> kind;
};

// The next number of one process-wide counter, starting at 0 (a sequentially
// consistent fetch-and-add: distinct across threads).
std::uint64_t next_id();

struct IterativeSolver3d {
  Lattice lattice;
  std::vector<std::complex<double>> eps;
  krylov::Sparse matrix;
  std::optional<std::vector<std::complex<double>>> scaling;  // s of the symmetrized form
  std::uint64_t id = 0;
  bool grad_div = false;
  std::optional<matrix_free::MatrixFree> matrix_free;
  Preconditioning preconditioning;

  // Solver3d::setup (errors unchanged), the operator of
  // Lattice::assemble_with(eps, grad_div ? -1 : 0) as a Sparse; without the
  // grad-div term its symmetrized form replaces it when one exists (scaling
  // then holds s); then id = next_id().
  static Result<IterativeSolver3d> make(const Grid3d& grid, const Permittivity& permittivity,
                                        const Boundaries3d& boundaries, bool grad_div, double wavelength);
};

}  // namespace iterative
}  // namespace quarnelite::fdfd::three
