#include "eigen/krylov_schur.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include <Eigen/Core>

#include "eigen/schur.hpp"
#include "eigen/vectors.hpp"
#include "format/number.hpp"
#include "panic.hpp"
#include "sparse/library_lu.hpp"

namespace quarnelite::eigen {

struct Shifted::Factors {
  sparse::LibraryLu lu;
};

namespace {

using Vector = std::vector<Complex>;
constexpr double kLeastNormal = 0x1p-1022;

using vectors::dot;
using vectors::modulus;
using vectors::norm;
using vectors::subtract;

// One modified Gram-Schmidt pass of w against basis[0..count); the
// coefficients are returned through `add` (nullptr discards them).
void gram_schmidt(Vector& w, const std::vector<Vector>& basis, std::size_t count, Complex* add) {
  for (std::size_t i = 0; i < count; ++i) {
    const Complex h = dot(basis[i], w);
    if (add != nullptr) add[i] += h;
    subtract(w, h, basis[i]);
  }
}

// A x - lambda x
double residual(const Rows& rows, const Vector& x, Complex lambda) {
  Vector y = eigen::apply(rows, x);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] -= lambda * x[i];
  return norm(y);
}

}  // namespace

std::vector<Complex> apply(const Rows& rows, std::span<const Complex> x) {
  std::vector<Complex> y(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Complex s = 0.0;
    for (const auto& [column, value] : rows[r]) {
      if (column >= x.size()) panic("eigen::apply: column beyond the vector");
      s += value * x[column];
    }
    y[r] = s;
  }
  return y;
}

Shifted::Shifted(Rows rows, Complex sigma, std::unique_ptr<Factors> factors)
    : rows_(std::move(rows)), sigma_(sigma), factors_(std::move(factors)) {}
Shifted::Shifted(Shifted&&) noexcept = default;
Shifted& Shifted::operator=(Shifted&&) noexcept = default;
Shifted::~Shifted() = default;

Result<Shifted> Shifted::create(std::size_t n, std::span<const Triplet> entries, Complex sigma) {
  Rows rows(n);
  for (const Triplet& e : entries) {
    if (e.row >= n) panic("eigen::Shifted: row index beyond the matrix");
    rows[e.row].emplace_back(e.column, e.value);
  }
  // The library LU holds 32-bit indices and the assembly takes no index
  // outside the matrix: both are refused here, with this caller's words.
  if (n > static_cast<std::size_t>(INT_MAX))
    return error::invalid("eigenproblem", "a matrix of " + std::to_string(n) +
                                              " rows exceeds the sparse LU's 32-bit indices");
  for (const Triplet& e : entries)
    if (e.column >= n)
      return error::invalid("eigenproblem", "the entry at row " + std::to_string(e.row) + ", column " +
                                                std::to_string(e.column) + " lies outside the " +
                                                std::to_string(n) + " x " + std::to_string(n) + " matrix");
  std::vector<Triplet> shifted(entries.begin(), entries.end());
  shifted.reserve(entries.size() + n);
  for (std::size_t d = 0; d < n; ++d) shifted.push_back({d, d, -sigma});
  const sparse::Compressed matrix = sparse::assemble(n, shifted);
  auto lu = sparse::LibraryLu::factor(matrix.view());
  if (!lu) return error::invalid("eigenproblem", "the shifted matrix is singular: " + lu.error());
  auto factors = std::make_unique<Factors>(Factors{std::move(*lu)});
  return Shifted(std::move(rows), sigma, std::move(factors));
}

std::vector<Complex> Shifted::solve(std::span<const Complex> v) const {
  if (v.size() != rows_.size()) panic("eigen::Shifted::solve: vector of the wrong length");
  std::vector<Complex> x(v.size());
  factors_->lu.solve(v, x);
  return x;
}

Result<std::optional<Converged>> krylov_schur(std::size_t n, std::span<const Triplet> entries, std::size_t k,
                                              std::optional<std::size_t> subspace, Complex sigma, double tol,
                                              const std::function<bool()>& stop) {
  if (n == 0 || k == 0) return Converged{};
  if (stop()) return std::nullopt;
  auto made = Shifted::create(n, entries, sigma);
  if (!made) return std::unexpected(std::move(made.error()));
  const Shifted& op = *made;
  const Rows& rows = op.rows();

  const std::size_t kp = std::min(k, n);
  const std::size_t m = subspace ? std::min(n, std::max(*subspace, kp + 1)) : std::min(n, std::max(2 * kp + 20,
                                                                                                   std::size_t{40}));
  const std::size_t keep = std::max<std::size_t>(1, std::min(m - 1, kp + (m - kp) / 2));

  std::vector<Vector> basis;
  basis.reserve(m + 1);
  {
    Vector v0(n);
    for (std::size_t q = 0; q < n; ++q) {
      const double dq = static_cast<double>(q);
      v0[q] = Complex(1.0 + 0.5 * std::sin(0.7 * dq), 0.25 * std::cos(1.3 * dq));
    }
    const double v0_norm = norm(v0);
    for (Complex& x : v0) x /= v0_norm;
    basis.push_back(std::move(v0));
  }
  schur::Matrix h = schur::Matrix::Zero(static_cast<Eigen::Index>(m + 1), static_cast<Eigen::Index>(m));
  std::vector<Complex> column(m + 1);
  Record record;
  std::size_t j0 = 0;
  constexpr std::size_t kCycles = 200;

  for (std::size_t cycle = 1;; ++cycle) {
    // B. Extend the basis to m vectors (fewer when the space is invariant).
    std::size_t mm = m;
    for (std::size_t j = j0; j < m; ++j) {
      if (stop()) return std::nullopt;
      Vector w = op.solve(basis[j]);
      ++record.solves;
      const double nu0 = norm(w);
      std::fill(column.begin(), column.end(), Complex(0.0));
      gram_schmidt(w, basis, j + 1, column.data());
      const double nu1 = norm(w);
      // Reorthogonalise when cancellation lost more than 30% of the norm.
      if (nu1 <= 0.7 * nu0 || std::isnan(nu1)) gram_schmidt(w, basis, j + 1, column.data());
      const double nu = norm(w);
      for (std::size_t i = 0; i <= j; ++i) h(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) += column[i];
      const auto jj = static_cast<Eigen::Index>(j);
      if (nu > 1e-14 * std::max(nu0, kLeastNormal)) {
        h(jj + 1, jj) = nu;
        for (Complex& x : w) x /= nu;
        basis.push_back(std::move(w));
      } else {
        // Invariant subspace: continue with a fresh direction orthogonal to it.
        h(jj + 1, jj) = 0.0;
        Vector r(n);
        const double jd = static_cast<double>(j + 2);
        for (std::size_t q = 0; q < n; ++q) {
          const double qd = static_cast<double>(q + 1);
          r[q] = Complex(std::sin((qd * 0.37) * jd), std::cos(qd * 0.61 + 1.7 * jd));
        }
        const double theta = 1e-8 * norm(r);
        gram_schmidt(r, basis, j + 1, nullptr);
        gram_schmidt(r, basis, j + 1, nullptr);
        const double r_norm = norm(r);
        if (r_norm > theta) {
          for (Complex& x : r) x /= r_norm;
          basis.push_back(std::move(r));
        } else {
          basis.emplace_back(n, Complex(0.0));
          mm = j + 1;
          record.largest_basis = std::max(record.largest_basis, basis.size());
          break;
        }
      }
      record.largest_basis = std::max(record.largest_basis, basis.size());
    }

    // C. Rayleigh-Ritz on the m' x m' Rayleigh quotient.
    const auto me = static_cast<Eigen::Index>(mm);
    auto form = schur::schur(h.topLeftCorner(me, me));
    if (!form) return std::unexpected(std::move(form.error()));
    schur::Matrix& t = form->t;
    schur::Matrix& z = form->z;
    const std::size_t p = std::max(std::min(mm, keep), std::min(mm, kp));
    schur::order(t, z, 0, p, schur::LargerModulus{});
    std::vector<Complex> b(mm);
    for (std::size_t j = 0; j < mm; ++j) {
      Complex s = 0.0;
      for (std::size_t i = 0; i < mm; ++i)
        s += h(me, static_cast<Eigen::Index>(i)) * z(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
      b[j] = s;
    }
    const double f = residual(rows, basis[mm], sigma);
    const std::size_t kk = std::min(mm, kp);
    std::vector<schur::Vector> y(kk);
    std::vector<Complex> lambda(kk);
    std::vector<double> rho(kk);
    double worst = 0.0;
    for (std::size_t i = 0; i < kk; ++i) {
      y[i] = schur::eigenvector(t, i);
      const Complex mu = t(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i));
      lambda[i] = sigma + 1.0 / mu;
      Complex s = 0.0;
      for (std::size_t j = 0; j <= i; ++j) s += b[j] * y[i](static_cast<Eigen::Index>(j));
      const double estimate = modulus(s) * f / modulus(mu);
      rho[i] = estimate / std::max(1.0, modulus(lambda[i]));
      const double ratio = rho[i] / tol;
      if (ratio > worst) worst = ratio;  // NaN passed over
    }
    record.worst.push_back(worst);
    record.ritz.push_back(lambda);
    record.estimates.push_back(rho);

    // D. Restart: V'_j = sum_i V_i Z(i, j) for j < p, by row blocks.
    {
      std::vector<Vector> kept(p, Vector(n));
      const auto zp = z.topLeftCorner(me, static_cast<Eigen::Index>(p));
      constexpr std::size_t kBlock = 512;
      schur::Matrix block, product;
      for (std::size_t start = 0; start < n; start += kBlock) {
        const std::size_t count = std::min(kBlock, n - start);
        const auto rc = static_cast<Eigen::Index>(count);
        block.resize(rc, me);
        for (std::size_t i = 0; i < mm; ++i)
          for (std::size_t r = 0; r < count; ++r) block(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(i)) =
              basis[i][start + r];
        product.noalias() = block * zp;
        for (std::size_t j = 0; j < p; ++j)
          for (std::size_t r = 0; r < count; ++r)
            kept[j][start + r] = product(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j));
      }
      kept.push_back(std::move(basis[mm]));
      basis = std::move(kept);
      h.setZero();
      const auto pe = static_cast<Eigen::Index>(p);
      h.topLeftCorner(pe, pe) = t.topLeftCorner(pe, pe).triangularView<Eigen::Upper>();
      for (Eigen::Index j = 0; j < pe; ++j) h(pe, j) = b[static_cast<std::size_t>(j)];
      j0 = p;
    }

    // E. Convergence: the estimates pass, then every true residual must.
    if (worst <= 1.0) {
      std::vector<Pair> pairs;
      pairs.reserve(kk);
      for (std::size_t i = 0; i < kk; ++i) {
        Vector x(n, Complex(0.0));
        for (std::size_t j = 0; j <= i; ++j) {
          const Complex c = y[i](static_cast<Eigen::Index>(j));
          for (std::size_t q = 0; q < n; ++q) x[q] += c * basis[j][q];
        }
        const double x_norm = norm(x);
        for (Complex& v : x) v /= x_norm;
        if (residual(rows, x, lambda[i]) > tol * std::max(1.0, modulus(lambda[i]))) break;
        pairs.push_back(Pair{lambda[i], std::move(x)});
      }
      if (pairs.size() == kk) return Converged{std::move(pairs), std::move(record)};
    }
    ++record.restarts;
    if (cycle >= kCycles)
      return error::invalid("eigenproblem", std::to_string(kp) + " eigenpairs near " + format::complex(sigma) +
                                                " didn't converge in " + std::to_string(kCycles) +
                                                " restarts of a Krylov space of " + std::to_string(m));
  }
}

Result<std::vector<Pair>> nearest(std::size_t n, std::span<const Triplet> entries, std::size_t k, Complex sigma,
                                  double tol) {
  auto outcome = krylov_schur(n, entries, k, std::nullopt, sigma, tol, [] { return false; });
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!*outcome) return std::vector<Pair>{};
  return std::move((*outcome)->pairs);
}

}  // namespace quarnelite::eigen
