/*
 * Extracts damped harmonics from uniformly spaced complex samples. The band [f_lo, f_hi] is
 * covered by J points on the unit circle. Three J x J matrices U0, U1 and U2 are built from the
 * signal shifted by 0, 1 and 2 samples, using closed-form sums computed once per point and shift.
 * An SVD keeps the numerical range of U0. The eigenvalues of U1 reduced to that range give
 * frequency and decay, U2 gives an error estimate, and the closed forms give the amplitude.
 * element evaluates one matrix entry by the same formulas.
 */
#include "fdtd/harminv.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <string>

#include "format/number.hpp"
#include "numeric/complex.hpp"
#include "numeric/eigen.hpp"
#include "numeric/saturate.hpp"
#include "panic.hpp"
#include "pool/pool.hpp"
#include "numeric/constants.hpp"

namespace quarnelite::fdtd::harmonic {
namespace {

using Complex = std::complex<double>;
using Matrix = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic>;
using Vector = Eigen::Matrix<Complex, Eigen::Dynamic, 1>;

// hypot avoids the overflow that squaring large parts would cause.
double modulus(Complex z) { return std::hypot(z.real(), z.imag()); }

// z^-n for n = 0 .. count-1. Repeated multiplication drifts by an ulp per
// step, so every 32nd power is recomputed from the polar form.
void inverse_powers(Complex z, std::size_t count, std::vector<Complex>& out) {
  out.resize(count);
  if (count == 0) return;
  const Complex inverse = 1.0 / z;
  const double log_r = std::log(modulus(z));
  const double theta = std::arg(z);
  Complex w(1.0, 0.0);
  for (std::size_t n = 0; n < count; ++n) {
    // At n = 32, 64, ... the running product w is replaced by exp(-n log r) e^{-i n theta}, so
    // drift never accumulates over more than 31 steps.
    if (n % 32 == 0 && n > 0) {
      const double dn = static_cast<double>(n);
      w = std::polar(std::exp(-dn * log_r), -dn * theta);
    }
    out[n] = w;
    w *= inverse;
  }
}

// The three sums of the closed forms at one point z, for one shift:
//   s = sum_{n=0..m} c_{n+p} z^-n,  t = sum_{n=m+1..2m} c_{n+p} z^(m-n+1),
//   d = sum_{n=0..2m} (m+1-|m-n|) c_{n+p} z^-n (the value when z1 = z2 = z),
// with zm = z^-m.
struct Sums {
  Complex s, t, d, zm;
};

Sums sums(std::span<const Complex> c, std::size_t m, std::size_t p, const std::vector<Complex>& w) {
  Sums r{};
  for (std::size_t n = 0; n <= m; ++n) r.s += c[n + p] * w[n];
  for (std::size_t n = m + 1; n <= 2 * m; ++n) r.t += c[n + p] * w[n - m - 1];
  for (std::size_t n = 0; n <= 2 * m; ++n) {
    // The weight is the number of pairs (i, j) in 0..m with i + j = n: 1 at n = 0, m + 1 at n = m
    // and 1 at n = 2m.
    const double weight = static_cast<double>(m + 1) - std::abs(static_cast<double>(m) - static_cast<double>(n));
    r.d += weight * (c[n + p] * w[n]);
  }
  r.zm = w[m];
  return r;
}

bool same_point(Complex z1, Complex z2) {
  double rho = std::max(modulus(z1), modulus(z2));
  // If the larger modulus comes out NaN, |z1| alone sets the relative tolerance.
  if (std::isnan(rho)) rho = modulus(z1);
  return modulus(z1 - z2) <= 1e-13 * rho;
}

Complex combine(Complex z1, const Sums& a, Complex z2, const Sums& b) {
  if (same_point(z1, z2)) return a.d;
  // The closed form is singular at z1 = z2, which is why d supplies its limit there. The formula
  // is symmetric under swapping the two pairs, so every U_p is symmetric.
  return (z1 * b.s - z2 * a.s + b.zm * a.t - a.zm * b.t) / (z1 - z2);
}

std::string kind(Eigen::ComputationInfo info) {
  switch (info) {
    case Eigen::Success: return "Success";
    case Eigen::NumericalIssue: return "NumericalIssue";
    case Eigen::NoConvergence: return "NoConvergence";
    case Eigen::InvalidInput: return "InvalidInput";
  }
  // Reached only for a value outside the four cases, which is then reported as NoConvergence.
  return "NoConvergence";
}

}  // namespace

Complex element(std::span<const Complex> samples, std::size_t m, std::size_t shift, Complex z1, Complex z2) {
  // Shift p reads samples p through p + 2m.
  if (samples.size() < shift + 2 * m + 1) panic("harmonic element: the samples end before shift + 2m");
  std::vector<Complex> w;
  inverse_powers(z1, 2 * m + 1, w);
  const Sums a = sums(samples, m, shift, w);
  if (same_point(z1, z2)) return a.d;
  inverse_powers(z2, 2 * m + 1, w);
  const Sums b = sums(samples, m, shift, w);
  return combine(z1, a, z2, b);
}

Result<std::vector<Resonance>> harmonic_inversion(std::span<const Complex> samples, double dt, double f_lo,
                                                  double f_hi) {
  if (!(dt > 0.0) || !std::isfinite(dt))
    return error::invalid("fdtd", "harmonic inversion needs a positive, finite time step, got " + format::shortest(dt));
  // Non-finite limits are refused here too: the band would be empty or the
  // basis size unbounded. So is a low end at or below -0.5/dt: the basis
  // size J grows with the band's width and would be unbounded.
  if (!(f_lo < f_hi) || !(dt * f_hi < 0.5) || !(dt * f_lo > -0.5) || !std::isfinite(f_lo) || !std::isfinite(f_hi))
    return error::invalid("fdtd", "harmonic inversion's window must be from low to high below the Nyquist frequency " +
                                      format::shortest(0.5 / dt) + " c/µm, got " + format::shortest(f_lo) + " to " +
                                      format::shortest(f_hi));
  const std::size_t count = samples.size();
  const bool finite = std::ranges::all_of(samples, [](Complex c) { return numeric::finite(c); });
  if (count < 8 || !finite)
    return error::invalid("fdtd", "harmonic inversion needs at least 8 finite samples, got " + std::to_string(count));

  // m = (count - 3) / 2 lets shift 2 reach index 2 + 2m <= count - 1. For example, count = 10
  // gives m = 3, and the last sample read is index 8.
  const std::size_t m = (count - 3) / 2;
  const double phi_lo = (numeric::two_pi * f_lo) * dt;
  const double phi_hi = (numeric::two_pi * f_hi) * dt;
  const double span = phi_hi - phi_lo;
  // J follows the band's share of the samples: 1000 samples over a span of 0.2 rad give ceil(15.9)
  // = 16, and never fewer than 8.
  const auto j_count = std::max<std::size_t>(
      8, numeric::saturating_cast<std::size_t>(std::ceil((static_cast<double>(count) * span) / (4.0 * numeric::pi))));

  std::vector<Complex> basis(j_count);
  for (std::size_t j = 0; j < j_count; ++j) {
    // The points sit at bin centres across [phi_lo, phi_hi] as e^{-i phi}, matching the sign used
    // to recover f below.
    const double phi = ((static_cast<double>(j) + 0.5) * span) / static_cast<double>(j_count) + phi_lo;
    basis[j] = Complex(std::cos(phi), -std::sin(phi));
  }
  // The closed forms need only three sums per basis point and shift, O(J N)
  // in all; the matrix entries then cost O(1) each.
  std::vector<std::array<Sums, 3>> table(j_count);
  // Each task writes only its own table row and uses its own w, so the tasks share no written
  // state.
  pool::for_each(j_count, [&](std::size_t j) {
    std::vector<Complex> w;
    inverse_powers(basis[j], 2 * m + 1, w);
    for (std::size_t p = 0; p < 3; ++p) table[j][p] = sums(samples, m, p, w);
  });
  const auto jj = static_cast<Eigen::Index>(j_count);
  std::array<Matrix, 3> u;
  for (std::size_t p = 0; p < 3; ++p) {
    u[p].resize(jj, jj);
    for (std::size_t k = 0; k < j_count; ++k)
      for (std::size_t j = 0; j < j_count; ++j)
        u[p](static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k)) =
            combine(basis[j], table[j][p], basis[k], table[k][p]);
  }

  Eigen::BDCSVD<Matrix> svd(u[0], Eigen::ComputeThinU | Eigen::ComputeThinV);
  if (svd.info() != Eigen::Success)
    return error::invalid("fdtd", "harmonic inversion's SVD failed: " + kind(svd.info()));
  const auto& s = svd.singularValues();
  if (s.size() == 0) return std::vector<Resonance>{};
  Eigen::Index k_count = 0;
  while (k_count < s.size() && s(k_count) > 1e-11 * s(0)) ++k_count;
  if (k_count == 0) return std::vector<Resonance>{};
  const Matrix uk = svd.matrixU().leftCols(k_count);
  const Matrix vk = svd.matrixV().leftCols(k_count);
  Matrix a = uk.adjoint() * u[1] * vk;
  // This gives A = S^-1 U_k^H U1 V_k: dividing row i by s(i) applies S^-1.
  for (Eigen::Index i = 0; i < k_count; ++i) a.row(i) /= s(i);
  Eigen::ComplexEigenSolver<Matrix> eigen(a, true);
  if (eigen.info() != Eigen::Success)
    return error::invalid("fdtd", "harmonic inversion's eigenproblem failed: " + kind(eigen.info()));

  std::vector<Resonance> found;
  std::vector<Complex> w;
  for (Eigen::Index e = 0; e < k_count; ++e) {
    const Complex lambda = eigen.eigenvalues()(e);
    // A zero eigenvalue has no logarithm, so it yields no decay and is skipped.
    if (modulus(lambda) == 0.0) continue;
    // Since lambda = e^{-i 2 pi f dt - decay dt}, f = -arg(lambda) / (2 pi dt). Eigenvalues
    // outside [f_lo, f_hi] are dropped.
    const double f = (std::atan2(lambda.imag(), lambda.real()) / dt) / (-numeric::two_pi);
    if (!(f_lo <= f && f <= f_hi)) continue;
    Vector b = vk * eigen.eigenvectors().col(e);
    // Normalise so that b^T U0 b = 1 (no conjugation: U0 is complex symmetric).
    const Complex q = b.transpose() * (u[0] * b);
    b *= 1.0 / std::sqrt(q);
    const double decay = -std::log(modulus(lambda)) / dt;
    const Vector u0 = u[0] * b;
    const Vector u2 = u[2] * b;
    const Complex lambda2 = lambda * lambda;
    // The error is the relative residual of U2 b = lambda^2 U0 b and stays small for a true
    // resonance.
    const double error = (u2 - lambda2 * u0).norm() / (lambda2 * u0).norm();
    inverse_powers(lambda, 2 * m + 1, w);
    const Sums at_lambda = sums(samples, m, 0, w);
    Complex sum = 0.0;
    for (std::size_t j = 0; j < j_count; ++j)
      sum += b(static_cast<Eigen::Index>(j)) * combine(basis[j], table[j][0], lambda, at_lambda);
    // The amplitude is (sum_j b_j U0(z_j, lambda) / (m + 1))^2, which relies on the normalisation
    // b^T U0 b = 1 above.
    const Complex root = sum / static_cast<double>(m + 1);
    found.push_back(Resonance{root * root, f, decay, error});
  }
  std::stable_sort(found.begin(), found.end(), [](const Resonance& x, const Resonance& y) {
    // strong_order orders NaN frequencies too. The stable sort keeps eigenvalue order among equal
    // frequencies.
    return std::strong_order(x.frequency, y.frequency) < 0;
  });
  return found;
}

}  // namespace quarnelite::fdtd::harmonic
