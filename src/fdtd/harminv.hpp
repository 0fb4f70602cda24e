#pragma once
// Harmonic inversion: the damped complex exponentials hidden in a short time
// series, by filter diagonalisation (Wall & Neuhauser, J. Chem. Phys. 102,
// 8011 (1995); Mandelshtam & Taylor, J. Chem. Phys. 107, 6756 (1997)).
//
// Signal model: c_n ~ sum_k a_k lambda_k^n, lambda_k = exp(-i 2 pi f_k tau -
// gamma_k tau), so a resonance of frequency f > 0 rotates as exp(-i 2 pi f t).
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "error/error.hpp"

namespace quarnelite::fdtd::harmonic {

struct Resonance {
  std::complex<double> amplitude;  // a_k, in the units of the samples
  double frequency = 0.0;          // f_k in c/um
  double decay = 0.0;              // gamma_k in 1/(um/c); positive when decaying
  double error = 0.0;              // relative residual |U2 b - lambda^2 U0 b| / |lambda^2 U0 b|
};

// The resonances with frequency in [f_lo, f_hi] of the samples spaced dt
// (um/c), sorted by frequency (stable, IEEE total order). J = max(8,
// ceil(N (phi_hi - phi_lo) / 4 pi)) basis exponentials spread over the band;
// three J x J signal matrices, an SVD cut at 1e-11 of the largest singular
// value and a K x K eigenproblem.
// Errors (invalid "fdtd"), in this order: dt not positive and finite;
// f_lo >= f_hi, a band limit not finite, dt f_hi >= 0.5 or dt f_lo <= -0.5
// (so J <= N/2 + 1); fewer than 8
// samples or a non-finite one; a failed SVD or eigen-decomposition.
// Cost: O(J N) for the matrices, O(J^3) dense algebra, O(J^2) memory.
// Pure function; safe from any thread (uses the process pool).
Result<std::vector<Resonance>> harmonic_inversion(std::span<const std::complex<double>> samples, double dt,
                                                  double f_lo, double f_hi);

// sum_{n=0..m} sum_{l=0..m} z1^-n c_{n+l+shift} z2^-l, in closed form; reads
// samples shift .. shift + 2m (a shorter slice panics). O(m).
std::complex<double> element(std::span<const std::complex<double>> samples, std::size_t m, std::size_t shift,
                             std::complex<double> z1, std::complex<double> z2);

}  // namespace quarnelite::fdtd::harmonic
