#include "eigen/schur.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numeric/eigen.hpp"
#include "panic.hpp"

namespace quarnelite::eigen::schur {
namespace {

using Complex = std::complex<double>;

Matrix random_matrix(Eigen::Index n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  Matrix a(n, n);
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = 0; i < n; ++i) a(i, j) = Complex(normal(rng), normal(rng));
  return a;
}

Matrix unitary(Eigen::Index n, unsigned seed) {
  Eigen::HouseholderQR<Matrix> qr(random_matrix(n, seed));
  return qr.householderQ() * Matrix::Identity(n, n);
}

// Checks the form's contract: T exactly upper triangular, Z unitary and
// A = Z T Z^H to 1e-13 |A| (the backward error of QR is a small multiple of
// eps |A|; Frobenius norms).
void expect_schur_form(const Matrix& a, const Form& form) {
  const Eigen::Index n = a.rows();
  for (Eigen::Index j = 0; j < n; ++j)
    for (Eigen::Index i = j + 1; i < n; ++i) ASSERT_EQ(form.t(i, j), Complex(0.0)) << i << "," << j;
  const double scale = std::max(a.norm(), 1e-300);
  EXPECT_LE((a - form.z * form.t * form.z.adjoint()).norm(), 1e-13 * scale);
  EXPECT_LE((form.z.adjoint() * form.z - Matrix::Identity(n, n)).norm(), 1e-13 * std::max<double>(1, n));
}

TEST(Schur, RandomMatricesReachSchurForm) {
  for (Eigen::Index n : {0, 1, 2, 3, 7, 40, 120, 300}) {
    SCOPED_TRACE(n);
    const Matrix a = random_matrix(n, 11 + static_cast<unsigned>(n));
    auto form = schur(a);
    ASSERT_TRUE(form.has_value());
    expect_schur_form(a, *form);
  }
}

// Defective (Jordan blocks) and clustered spectra, hidden by a unitary
// similarity: the form must still be backward stable, and the eigenvalues of
// well-separated clusters must keep their mean.
TEST(Schur, DefectiveAndClusteredSpectra) {
  struct Case {
    const char* name;
    Matrix t;
  };
  const Eigen::Index n = 60;
  Matrix jordan = Matrix::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    jordan(i, i) = Complex(i / 10, 0.5 * (i / 10));  // six Jordan blocks of order 10
    if (i % 10 != 9) jordan(i, i + 1) = 1.0;
  }
  Matrix cluster = Matrix::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) cluster(i, i) = Complex(1.0 + 1e-9 * i, -2.0 + 1e-10 * i * i);
  Matrix repeated = Matrix::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) repeated(i, i) = Complex(i % 3, 0.0);
  for (const Case& c : {Case{"jordan", jordan}, Case{"cluster", cluster}, Case{"repeated", repeated}}) {
    SCOPED_TRACE(c.name);
    const Matrix q = unitary(n, 5);
    const Matrix a = q * c.t * q.adjoint();
    auto form = schur(a);
    ASSERT_TRUE(form.has_value());
    expect_schur_form(a, *form);
    // The trace (sum of eigenvalues) is well conditioned even when single
    // eigenvalues of a Jordan block are not.
    EXPECT_LE(std::abs(form->t.trace() - c.t.trace()), 1e-11 * n);
  }
}

TEST(Schur, TrivialOrdersAndTriangularInputNeedNoSweep) {
  Matrix one(1, 1);
  one(0, 0) = Complex(2.0, -1.0);
  auto form = schur(one);
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(form->t, one);
  EXPECT_EQ(form->z, Matrix::Identity(1, 1));

  Matrix upper = random_matrix(5, 3).triangularView<Eigen::Upper>();
  form = schur(upper);
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(form->t, upper);
  EXPECT_EQ(form->z, Matrix::Identity(5, 5));

  auto empty = schur(Matrix(0, 0));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->t.rows(), 0);
}

TEST(Schur, ZeroDiagonalDeflatesAgainstTheMatrixScale) {
  // [[0, 1], [1e-300, 0]]: the neighbouring diagonal moduli are both 0.
  Matrix a = Matrix::Zero(2, 2);
  a(0, 1) = 1.0;
  a(1, 0) = 1e-300;
  auto form = schur(a);
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(form->t(1, 0), Complex(0.0));
  EXPECT_EQ(form->z, Matrix::Identity(2, 2));
}

TEST(Schur, Refusals) {
  Matrix a = random_matrix(4, 1);
  a(2, 3) = Complex(1.0, std::nan(""));
  EXPECT_EQ(schur(a).error().message(), "invalid eigenproblem: the Rayleigh quotient isn't finite");
  a(2, 3) = Complex(INFINITY, 0.0);
  EXPECT_EQ(schur(a).error().message(), "invalid eigenproblem: the Rayleigh quotient isn't finite");
  // Finite entries whose products overflow leave NaN subdiagonals that never
  // deflate: the sweep limit ends the iteration.
  Matrix huge = Matrix::Constant(3, 3, Complex(1e308, 1e308));
  huge(1, 1) = Complex(-1e308, 1e308);
  EXPECT_EQ(schur(huge).error().message(),
            "invalid eigenproblem: the QR algorithm didn't converge on the 3 x 3 Rayleigh quotient");
  EXPECT_THROW((void)schur(Matrix(2, 3)), Panic);
}

TEST(Schur, EigenvectorsOfTheTriangularFactor) {
  const Matrix a = random_matrix(30, 8);
  auto form = schur(a);
  ASSERT_TRUE(form.has_value());
  const Matrix& t = form->t;
  for (std::size_t k : {0u, 1u, 17u, 29u}) {
    const Vector y = eigenvector(t, k);
    ASSERT_EQ(y.size(), static_cast<Eigen::Index>(k + 1));
    EXPECT_NEAR(y.norm(), 1.0, 1e-15);
    const auto kk = static_cast<Eigen::Index>(k);
    const Vector r = t.topLeftCorner(kk + 1, kk + 1) * y - t(kk, kk) * y;
    EXPECT_LE(r.norm(), 1e-12 * t.norm());
  }
  EXPECT_EQ(eigenvector(t, 0), Vector::Ones(1));
  // A repeated eigenvalue divides by the replacement `tiny`, never by 0.
  Matrix rep = Matrix::Zero(2, 2);
  rep(0, 0) = rep(1, 1) = 2.0;
  rep(0, 1) = 1.0;
  const Vector y = eigenvector(rep, 1);
  EXPECT_TRUE(std::isfinite(y(0).real()) && std::isfinite(y(1).real()));
  EXPECT_NEAR(y.norm(), 1.0, 1e-15);
  EXPECT_THROW((void)eigenvector(rep, 2), Panic);
}

TEST(Schur, OrderByModulusKeepsTheFactorisation) {
  Matrix t = Matrix::Zero(3, 3);
  t(0, 0) = 1.0;
  t(1, 1) = 3.0;
  t(2, 2) = 2.0;
  t(0, 1) = Complex(0.5, 0.25);
  t(0, 2) = -1.0;
  t(1, 2) = Complex(0.0, 2.0);
  Matrix z = Matrix::Identity(3, 3);
  const Matrix a = t;
  order(t, z, 0, 2, LargerModulus{});
  EXPECT_EQ(t(0, 0), Complex(3.0));
  EXPECT_EQ(t(1, 1), Complex(2.0));
  EXPECT_EQ(t(2, 2), Complex(1.0));
  EXPECT_LE((a - z * t * z.adjoint()).norm(), 1e-14 * a.norm());

  // Equal values are never rotated; from >= to does nothing; to > n is clipped.
  Matrix same = Matrix::Identity(3, 3);
  same(0, 2) = 5.0;
  Matrix zs = Matrix::Identity(3, 3);
  order(same, zs, 0, 9, LargerModulus{});
  EXPECT_EQ(zs, Matrix::Identity(3, 3));
  Matrix t2 = a, z2 = Matrix::Identity(3, 3);
  order(t2, z2, 2, 1, LargerModulus{});
  EXPECT_EQ(t2, a);

  // A random form ordered by modulus: leading diagonal decreasing.
  const Matrix r = random_matrix(25, 4);
  auto form = schur(r);
  ASSERT_TRUE(form.has_value());
  order(form->t, form->z, 0, 10, LargerModulus{});
  for (Eigen::Index i = 0; i + 1 < 10; ++i) EXPECT_GE(std::abs(form->t(i, i)), std::abs(form->t(i + 1, i + 1)));
  for (Eigen::Index i = 10; i < 25; ++i) EXPECT_GE(std::abs(form->t(9, 9)), std::abs(form->t(i, i)));
  expect_schur_form(r, *form);
}

}  // namespace
}  // namespace quarnelite::eigen::schur
