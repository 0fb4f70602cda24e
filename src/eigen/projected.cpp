/*
 * Solves the small dense eigenproblem of the contour eigensolver. `standard` handles one matrix
 * with Eigen's complex solver, and `generalised` handles a pencil with LAPACKE zggev. Both return
 * the eigenvalues with their right eigenvectors. Any NaN in the input or the results becomes an
 * invalid "contour eigensolver" error.
 */
#include "eigen/projected.hpp"

#include <cmath>
#include <limits>
#include <mutex>
#include <string>

// These defines precede lapacke.h so that LAPACKE's complex types are std::complex, and the
// buffers of Dense and std::vector<Complex> pass to zggev directly.
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapacke.h>

#include "numeric/eigen.hpp"
#include "panic.hpp"

extern "C" void openblas_set_num_threads(int);

namespace quarnelite::eigen::contour::detail {
namespace {
constexpr const char* kWhat = "contour eigensolver";
using Complex = std::complex<double>;
}  // namespace

Result<Ritz> standard(const Dense& a) {
  Eigen::ComplexEigenSolver<Dense> solver(a, true);
  if (solver.info() != Eigen::Success) return error::invalid(kWhat, "the projected eigenproblem: NoConvergence");
  Ritz ritz;
  for (Eigen::Index i = 0; i < a.rows(); ++i) {
    const Complex v = solver.eigenvalues()(i);
    if (std::isnan(v.real()) || std::isnan(v.imag()))
      return error::invalid(kWhat, "the projected eigenproblem's solve failed (not a number)");
    ritz.values.push_back(v);
  }
  ritz.vectors = solver.eigenvectors();
  return ritz;
}

// The matrices are taken by value because zggev overwrites a and b.
Result<Ritz> generalised(Dense a, Dense b) {
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });  // parallelism comes from the pool only
  // LAPACKE refuses NaN input as a bad argument; it is a failed solve here.
  if (a.hasNaN() || b.hasNaN())
    return error::invalid(kWhat, "the projected eigenproblem's solve failed (not a number)");
  const auto r = static_cast<lapack_int>(a.rows());
  std::vector<Complex> alpha(static_cast<std::size_t>(r)), beta(static_cast<std::size_t>(r));
  Dense vr(r, r);
  Complex vl_dummy;
  // 'N' skips the left eigenvectors, so vl needs only one element with leading dimension 1.
  const lapack_int info = LAPACKE_zggev(LAPACK_COL_MAJOR, 'N', 'V', r, a.data(), r, b.data(), r, alpha.data(),
                                        beta.data(), &vl_dummy, 1, vr.data(), r);
  // A negative info names the rejected argument and panics, while a positive info means the QZ
  // iteration failed.
  if (info < 0) panic("contour: zggev refused argument " + std::to_string(-info));
  if (info > 0) return error::invalid(kWhat, "the projected pencil: NoConvergence");
  Ritz ritz;
  for (std::size_t i = 0; i < alpha.size(); ++i) {
    const Complex al = alpha[i], be = beta[i];
    if (std::isnan(al.real()) || std::isnan(al.imag()) || std::isnan(be.real()) || std::isnan(be.imag()))
      return error::invalid(kWhat, "the projected eigenproblem's solve failed (not a number)");
    // A zero beta is an infinite eigenvalue, so alpha 2 with beta 0 becomes +infinity instead of
    // being divided.
    if (be.real() == 0.0 && be.imag() == 0.0)
      ritz.values.emplace_back(std::numeric_limits<double>::infinity(), 0.0);
    else
      ritz.values.push_back(al / be);
  }
  ritz.vectors = std::move(vr);
  return ritz;
}

}  // namespace quarnelite::eigen::contour::detail
