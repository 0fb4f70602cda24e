#pragma once
// Complex Schur form of a small dense matrix, A = Z T Z^H, with the
// eigenvectors of T and a reordering of its diagonal. Sized for Rayleigh
// quotients of Krylov bases (tens of rows): a plain O(n^3) Householder
// Hessenberg reduction followed by single-shift implicit QR with Wilkinson
// shifts (Golub & Van Loan, Matrix Computations, 7.4-7.5). Internal header
// of the eigen module (it exposes Eigen's dense matrix type).
#include <cmath>
#include <complex>
#include <cstddef>

#include "error/error.hpp"
#include "numeric/eigen.hpp"

namespace quarnelite::eigen::schur {

using Matrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, 1>;

struct Form {
  Matrix t;  // upper triangular, exact zeros below the diagonal
  Matrix z;  // unitary
};

// Reduces `a` (square, consumed) to upper Hessenberg form in place by
// Householder reflectors, accumulating them into z (z = I on entry gives
// a = Z H Z^H). Exact zeros below the subdiagonal.
void hessenberg(Matrix& a, Matrix& z);

// A = Z T Z^H. The diagonal of T holds the eigenvalues in deflation order.
// Errors (invalid "eigenproblem"): a non-finite entry ("the Rayleigh quotient
// isn't finite"); 100 n QR sweeps without triangular form ("the QR algorithm
// didn't converge on the {n} x {n} Rayleigh quotient"). Panics when a is not
// square.
Result<Form> schur(Matrix a);

// y (length k+1, unit 2-norm) with (T y)_i = t_kk y_i for i <= k, by back
// substitution; near-equal diagonal differences are replaced by
// tiny = max(eps |T|, least normal). Panics when k >= n.
Vector eigenvector(const Matrix& t, std::size_t k);

// Moves, by adjacent Givens swaps, the preferred diagonal entries of
// positions from..n-1 into positions from..min(n,to)-1 in order of
// preference (selection sort; before(x, y) says x goes first). T and Z are
// rotated in place so that A = Z T Z^H still holds; equal values never swap.
template <typename Before>
void order(Matrix& t, Matrix& z, std::size_t from, std::size_t to, Before before);

namespace detail {
void swap_adjacent(Matrix& t, Matrix& z, std::size_t q);
}

template <typename Before>
void order(Matrix& t, Matrix& z, std::size_t from, std::size_t to, Before before) {
  const auto n = static_cast<std::size_t>(t.rows());
  const std::size_t end = to < n ? to : n;
  for (std::size_t i = from; i < end; ++i) {
    std::size_t m = i;
    for (std::size_t o = i + 1; o < n; ++o)
      if (before(t(o, o), t(m, m))) m = o;
    for (std::size_t q = m; q > i; --q) detail::swap_adjacent(t, z, q);
  }
}

// The preference of the shift-invert solver: larger modulus first.
struct LargerModulus {
  bool operator()(std::complex<double> x, std::complex<double> y) const {
    return std::hypot(x.real(), x.imag()) > std::hypot(y.real(), y.imag());
  }
};

}  // namespace quarnelite::eigen::schur
