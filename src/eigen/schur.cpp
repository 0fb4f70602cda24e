/*
 * Computes a complex Schur form A = Z T Z^H. A Householder reduction to Hessenberg form comes
 * first, then single-shift QR sweeps made of Givens rotations. Every transform is applied to z as
 * well as to a, so the factorisation holds throughout. The triangular factor then serves back
 * substitution for eigenvectors and adjacent diagonal swaps, which the order template chains into
 * a selection sort.
 */
#include "eigen/schur.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "eigen/vectors.hpp"
#include "numeric/complex.hpp"
#include "panic.hpp"

namespace quarnelite::eigen::schur {
namespace {

using Complex = std::complex<double>;

constexpr double kEpsilon = 0x1p-52;      // machine epsilon of doubles
constexpr double kLeastNormal = 0x1p-1022;

using vectors::modulus;
double squared(Complex z) { return z.real() * z.real() + z.imag() * z.imag(); }

// Largest modulus over the entries (i, j) with i <= j when `upper`, else all;
// NaN moduli are passed over.
double largest_modulus(const Matrix& a, bool upper) {
  // Starting at 0 with a strict > means NaN moduli never replace the result, and an empty or
  // all-NaN matrix gives 0.
  double largest = 0.0;
  for (Eigen::Index j = 0; j < a.cols(); ++j)
    for (Eigen::Index i = 0; i < (upper ? std::min(j + 1, a.rows()) : a.rows()); ++i) {
      const double m = modulus(a(i, j));
      if (m > largest) largest = m;
    }
  return largest;
}

// Wilkinson's shift from the trailing 2x2 block [a b; c d]: the eigenvalue
// nearer d (a tie takes the + root).
Complex wilkinson(Complex a, Complex b, Complex c, Complex d) {
  const Complex half = (a - d) / 2.0;
  const Complex delta = std::sqrt(b * c + half * half);
  const Complex mean = (a + d) / 2.0;
  const Complex minus = mean - delta;
  const Complex plus = mean + delta;
  // For [0 1; 1 0], delta is 1 and the roots -1 and +1 lie equally far from d = 0, so the strict
  // comparison picks +1.
  return modulus(minus - d) < modulus(plus - d) ? minus : plus;
}

}  // namespace

void hessenberg(Matrix& a, Matrix& z) {
  const Eigen::Index n = a.rows();
  Vector x;
  // Step k clears column k below the subdiagonal; the last two columns need nothing, so n <= 2
  // skips the loop.
  for (Eigen::Index k = 0; k + 2 < n; ++k) {
    double s = 0.0;
    for (Eigen::Index i = k + 2; i < n; ++i) s += squared(a(i, k));
    if (s == 0.0) continue;  // already reduced
    const Eigen::Index len = n - k - 1;
    x = a.col(k).segment(k + 1, len);
    const double alpha = std::sqrt(s + squared(x(0)));
    const double x0 = modulus(x(0));
    // Adding along x0's phase avoids cancellation in the reflector.
    if (x(0) != Complex(0.0, 0.0))
      x(0) += (x(0) / x0) * alpha;
    else
      x(0) += alpha;
    double norm2 = 0.0;
    for (Eigen::Index i = 0; i < len; ++i) norm2 += squared(x(i));
    // Here s > 0, so |x(0)| >= alpha > 0 and norm2 is positive; tau = 2 / |x|^2 makes I - tau x
    // x^H a unitary reflector.
    const double tau = 2.0 / norm2;
    // Columns left of k are already zero in rows k+1 onward, so the left product starts at column
    // k.
    for (Eigen::Index j = k; j < n; ++j) {
      Complex c = 0.0;
      for (Eigen::Index i = 0; i < len; ++i) c += std::conj(x(i)) * a(k + 1 + i, j);
      for (Eigen::Index i = 0; i < len; ++i) a(k + 1 + i, j) -= tau * x(i) * c;
    }
    // The right product runs over every row, of a and of z alike, so z accumulates every
    // reflector.
    auto right = [&](Matrix& m) {
      for (Eigen::Index r = 0; r < m.rows(); ++r) {
        Complex c = 0.0;
        for (Eigen::Index i = 0; i < len; ++i) c += m(r, k + 1 + i) * x(i);
        for (Eigen::Index i = 0; i < len; ++i) m(r, k + 1 + i) -= tau * c * std::conj(x(i));
      }
    };
    right(a);
    right(z);
    // Stores exact zeros in place of the rounding residue the reflector leaves.
    for (Eigen::Index i = k + 2; i < n; ++i) a(i, k) = 0.0;
  }
}

Result<Form> schur(Matrix a) {
  if (a.rows() != a.cols()) panic("schur: the matrix must be square");
  const Eigen::Index n = a.rows();
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = 0; i < n; ++i)
      if (!numeric::finite(a(i, j))) return error::invalid("eigenproblem", "the Rayleigh quotient isn't finite");

  Matrix z = Matrix::Identity(n, n);
  if (n > 2) hessenberg(a, z);
  // Stands in as the deflation reference when both neighbouring diagonal entries are zero.
  const double scale = largest_modulus(a, false);

  // Rows and columns from e on hold converged eigenvalues; its counts sweeps since the last
  // deflation, total counts all sweeps.
  Eigen::Index e = n;
  std::size_t total = 0;
  std::size_t its = 1;
  const std::size_t most = 100 * static_cast<std::size_t>(n);
  while (e > 1) {
    Eigen::Index l = 0;
    // Scans upward for the lowest negligible subdiagonal entry; l becomes the top of the unreduced
    // trailing block, or 0 when none is found.
    for (Eigen::Index i = e - 1; i >= 1; --i) {
      double d = modulus(a(i - 1, i - 1)) + modulus(a(i, i));
      if (d == 0.0) d = scale;
      if (modulus(a(i, i - 1)) <= kEpsilon * d) {
        a(i, i - 1) = 0.0;
        l = i;
        break;
      }
    }
    // A negligible entry directly above the last active row isolates a(e-1, e-1) as an eigenvalue.
    if (l == e - 1) {
      --e;
      its = 1;
      continue;
    }
    // The budget spans the whole decomposition, not each eigenvalue; n = 30 allows 3000 sweeps.
    if (total >= most) {
      const std::string order = std::to_string(n);
      return error::invalid("eigenproblem", "the QR algorithm didn't converge on the " + order + " x " + order +
                                                " Rayleigh quotient");
    }
    const Complex ha = a(e - 2, e - 2), hb = a(e - 2, e - 1), hc = a(e - 1, e - 2), hd = a(e - 1, e - 1);
    // Every tenth sweep on one bottom entry takes an exceptional shift to
    // break cycles that the Wilkinson shift can fall into.
    const Complex sigma = its % 10 == 0 ? hd + 0.75 * modulus(hc) : wilkinson(ha, hb, hc, hd);
    ++total;

    // Implicit bulge chase: the first rotation comes from the shifted first column, and each later
    // one annihilates the bulge at (p+1, p-1) left by the previous one.
    for (Eigen::Index p = l; p + 1 < e; ++p) {
      Complex x, y;
      if (p == l) {
        x = a(l, l) - sigma;
        y = a(l + 1, l);
      } else {
        x = a(p, p - 1);
        y = a(p + 1, p - 1);
      }
      // r = sqrt(|x|^2 + |y|^2), so conj(c) x + conj(s) y = r and the rotation is unitary; r = 0
      // keeps the identity.
      const double r = std::hypot(modulus(x), modulus(y));
      Complex c(1.0, 0.0), s(0.0, 0.0);
      if (r != 0.0) {
        c = x / r;
        s = y / r;
      }
      for (Eigen::Index j = p == l ? l : p - 1; j < n; ++j) {
        const Complex top = a(p, j), bottom = a(p + 1, j);
        a(p, j) = std::conj(c) * top + std::conj(s) * bottom;
        a(p + 1, j) = c * bottom - s * top;
      }
      if (p > l) a(p + 1, p - 1) = 0.0;
      // Columns p and p+1 are nonzero only down to the bulge row p+2, capped at the active block.
      // Rows above l are included so the full T stays consistent.
      const Eigen::Index last = std::min(p + 2, e - 1);
      for (Eigen::Index i = 0; i <= last; ++i) {
        const Complex left = a(i, p), right = a(i, p + 1);
        a(i, p) = c * left + s * right;
        a(i, p + 1) = std::conj(c) * right - std::conj(s) * left;
      }
      // Every row of z rotates, keeping A = Z T Z^H for the whole matrix.
      for (Eigen::Index i = 0; i < n; ++i) {
        const Complex left = z(i, p), right = z(i, p + 1);
        z(i, p) = c * left + s * right;
        z(i, p + 1) = std::conj(c) * right - std::conj(s) * left;
      }
    }
    ++its;
  }
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = j + 1; i < n; ++i) a(i, j) = 0.0;
  return Form{std::move(a), std::move(z)};
}

Vector eigenvector(const Matrix& t, std::size_t k) {
  if (t.rows() != t.cols()) panic("schur eigenvector: the matrix must be square");
  if (k >= static_cast<std::size_t>(t.rows())) panic("schur eigenvector: index beyond the matrix");
  // Relative to T's upper triangle, floored at the least normal double so that a zero T still
  // yields a nonzero divisor.
  const double tiny = std::max(kEpsilon * largest_modulus(t, true), kLeastNormal);
  const auto kk = static_cast<Eigen::Index>(k);
  Vector y(kk + 1);
  y(kk) = 1.0;
  // Solves (T - t_kk I) y = 0 with y_k = 1, row by row upward; rows below k play no part because T
  // is triangular.
  for (Eigen::Index i = kk - 1; i >= 0; --i) {
    Complex s = 0.0;
    for (Eigen::Index j = i + 1; j <= kk; ++j) s += t(i, j) * y(j);
    Complex d = t(i, i) - t(kk, kk);
    if (modulus(d) < tiny) d = tiny;  // repeated eigenvalue: perturb, don't divide by 0
    y(i) = -s / d;
  }
  double norm2 = 0.0;
  for (Eigen::Index i = 0; i <= kk; ++i) norm2 += squared(y(i));
  // norm2 is at least 1 because y(k) = 1.
  y /= std::sqrt(norm2);
  return y;
}

namespace detail {

// Exchanges diagonal entries q-1 and q with one rotation whose first column is proportional to (b,
// d - a), the eigenvector for d of the 2x2 block. For a = 1, b = 0, d = 3: k = 2, c = 0, s = 1, a
// plain swap.
void swap_adjacent(Matrix& t, Matrix& z, std::size_t qq) {
  const auto q = static_cast<Eigen::Index>(qq);
  const Eigen::Index n = t.rows();
  const Complex a = t(q - 1, q - 1), b = t(q - 1, q), d = t(q, q);
  if (a == d) return;
  const double k = std::hypot(modulus(b), modulus(d - a));
  Complex c(1.0, 0.0), s(0.0, 0.0);
  if (k != 0.0) {
    c = b / k;
    s = (d - a) / k;
  }
  // Rows q-1 and q are zero left of column q-1, so the row rotation starts there.
  for (Eigen::Index j = q - 1; j < n; ++j) {
    const Complex top = t(q - 1, j), bottom = t(q, j);
    t(q - 1, j) = std::conj(c) * top + std::conj(s) * bottom;
    t(q, j) = c * bottom - s * top;
  }
  auto columns = [&](Matrix& m, Eigen::Index rows) {
    for (Eigen::Index i = 0; i < rows; ++i) {
      const Complex left = m(i, q - 1), right = m(i, q);
      m(i, q - 1) = c * left + s * right;
      m(i, q) = std::conj(c) * right - std::conj(s) * left;
    }
  };
  // Rows below q are zero in columns q-1 and q, so only rows 0..q rotate.
  columns(t, q + 1);
  // Writes the exchanged diagonal and an exact zero instead of the rounded values the rotation
  // produced.
  t(q, q - 1) = 0.0;
  t(q - 1, q - 1) = d;
  t(q, q) = a;
  columns(z, z.rows());
}

}  // namespace detail
}  // namespace quarnelite::eigen::schur
