#pragma once
// Dense complex kernels of the front elimination: products and triangular
// solves on column-major blocks, cut into tiles whose shape depends only on
// the block's dimensions. A product tile runs single-threaded BLAS (zgemm) or,
// when small, a plain loop; a triangular solve tile is our own substitution
// in blocks of 32 columns with products between them. With `parallel` the
// tiles run as tasks of the process-wide pool. Every tile's arithmetic is
// fixed by the block's dimensions, so results are bit-identical whatever the
// thread count. Internal header.
#include <complex>
#include <cstddef>

namespace quarnelite::sparse::multifrontal::dense {

using Complex = std::complex<double>;

// Plain complex product and quotient: (ac - bd, ad + bc) and a conj(p)/|p|^2,
// without the rescaling and NaN recovery of the C library's forms.
inline Complex mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
inline Complex div(Complex a, Complex p) {
  const double n = p.real() * p.real() + p.imag() * p.imag();
  const Complex q = mul(a, std::conj(p));
  return {q.real() / n, q.imag() / n};
}

// C (m x n) -= A (m x k) * op(B), op(B) = B (k x n) or B^T (B n x k).
void gemm_minus(std::size_t m, std::size_t n, std::size_t k, const Complex* a, std::size_t lda, const Complex* b,
                std::size_t ldb, bool transpose_b, Complex* c, std::size_t ldc, bool parallel);

// The lower triangle (diagonal included) of C (n x n) -= A (n x k) * B^T
// (B n x k); the strict upper triangle of C is not touched.
void gemm_lower_minus(std::size_t n, std::size_t k, const Complex* a, std::size_t lda, const Complex* b,
                      std::size_t ldb, Complex* c, std::size_t ldc, bool parallel);

// B (rows x d) := B U^-1, U upper triangular d x d with its diagonal.
void solve_right_upper(std::size_t rows, std::size_t d, const Complex* u, std::size_t ldu, Complex* b,
                       std::size_t ldb, bool parallel);

// B (d x cols) := L^-1 B, L unit lower triangular d x d.
void solve_left_unit_lower(std::size_t d, std::size_t cols, const Complex* l, std::size_t ldl, Complex* b,
                           std::size_t ldb, bool parallel);

// B (rows x d) := B L^-T, L unit lower triangular d x d (plain transpose).
void solve_right_unit_lower_transposed(std::size_t rows, std::size_t d, const Complex* l, std::size_t ldl, Complex* b,
                                       std::size_t ldb, bool parallel);

}  // namespace quarnelite::sparse::multifrontal::dense
