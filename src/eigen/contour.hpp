#pragma once
// All eigenpairs of a sparse pencil A x = lambda B x inside a closed curve,
// by a filtered-subspace (contour-integral) method: random +-1 probes pass
// through the quadrature of (zB - A)^-1 B over the curve, an approximate
// spectral projector (Sakurai & Sugiura 2003; Polizzi, FEAST, 2009); the
// filtered block is orthonormalised with a rank cut and a Rayleigh-Ritz step
// gives the pairs. Passes repeat on the basis until the residuals inside
// meet the tolerance; the probe count grows on its own unless fixed, steered
// by a stochastic trace estimate of the number of eigenvalues inside.
#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "eigen/krylov_schur.hpp"
#include "eigen/quadrature.hpp"
#include "eigen/shifts.hpp"
#include "error/error.hpp"

namespace quarnelite::eigen::contour {

struct Options {
  std::optional<std::size_t> subspace;  // a fixed probe count; absent: start at 8 and grow
  double tolerance = 1e-10;             // largest accepted relative residual, > 0
  std::size_t passes = 40;              // most filter passes in the whole solve, >= 1
};

struct Solution {
  std::vector<Pair> pairs;         // accepted pairs, in the dense eigensolver's order of the last pass
  std::vector<double> residuals;   // |A x - lambda B x| / (|B x| max|z_k|), same order
  double estimate = 0.0;           // trace estimate of the count inside, from the first pass
  std::size_t rank = 0;            // basis vectors of the last pass
  std::size_t passes = 0;          // filter passes made
};

// Runs the solve; nullopt when `stop` (polled on the calling thread before
// each group of pool::threads() node solves) answered true. `inside` is
// called on the calling thread with finite values only. Node groups run in
// parallel on the pool; every sum is formed in node order, so results do not
// depend on the thread count. Errors (invalid "contour eigensolver"): bad
// options; a probe block too large for the machine's memory; the region
// holding more eigenvalues than a fixed subspace; a failed dense
// eigensolve; a full subspace; stalled residuals; no convergence within
// `passes`. Errors of the analysis and factorisations pass through.
Result<std::optional<Solution>> solve_until(const Pencil& pencil, const Quadrature& quadrature,
                                            const std::function<bool(Complex)>& inside, const Options& options,
                                            const std::function<bool()>& stop);

// The +-1 probe block of p vectors of length n, drawn by SplitMix64 from the
// state p XOR 0x5eedc0de (vector by vector, entry by entry).
std::vector<std::vector<Complex>> rademacher(std::size_t p, std::size_t n);

}  // namespace quarnelite::eigen::contour
