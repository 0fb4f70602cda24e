#pragma once
// The dense eigensolves of the contour solver's Rayleigh-Ritz step, on the
// r x r projected matrices. Internal header (Eigen types).
#include <complex>
#include <vector>

#include "error/error.hpp"
#include "numeric/eigen.hpp"

namespace quarnelite::eigen::contour::detail {

using Dense = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic>;

struct Ritz {
  std::vector<std::complex<double>> values;  // the dense solver's order; +inf for beta = 0
  Dense vectors;                             // right eigenvectors, by column
};

// A u = lambda u (Eigen's complex eigensolver). Errors (invalid "contour
// eigensolver"): "the projected eigenproblem: NoConvergence"; a NaN
// eigenvalue ("the projected eigenproblem's solve failed (not a number)").
Result<Ritz> standard(const Dense& a);

// A u = lambda B u (LAPACK zggev, single-threaded BLAS); lambda = alpha /
// beta, +inf when beta = 0. Errors: "the projected pencil: NoConvergence"; a
// NaN alpha or beta ("the projected eigenproblem's solve failed (not a
// number)").
Result<Ritz> generalised(Dense a, Dense b);

}  // namespace quarnelite::eigen::contour::detail
