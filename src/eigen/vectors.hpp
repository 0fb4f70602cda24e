#pragma once
// Complex vector arithmetic shared by the eigensolvers: plain loops in index
// order, so every solver sums the same way. Internal header.
#include <cmath>
#include <complex>
#include <span>
#include <vector>

namespace quarnelite::eigen::vectors {

using Complex = std::complex<double>;

inline double modulus(Complex z) { return std::hypot(z.real(), z.imag()); }

inline double norm(std::span<const Complex> v) {
  double s = 0.0;
  for (const Complex& x : v) s += x.real() * x.real() + x.imag() * x.imag();
  return std::sqrt(s);
}

// v^H w. The products are written out: the same roundings as the complex
// operator's finite path, without its NaN check and library call. Four
// partial sums, over the indices modulo 4, added as (0 + 1) + (2 + 3), then
// the rest in order: a single running sum waits on every addition and made
// this loop the eigensolvers' costliest.
inline Complex dot(std::span<const Complex> v, std::span<const Complex> w) {
  double re[4] = {0.0, 0.0, 0.0, 0.0}, im[4] = {0.0, 0.0, 0.0, 0.0};
  const std::size_t n = v.size(), whole = n - n % 4;
  for (std::size_t i = 0; i < whole; i += 4)
    for (std::size_t k = 0; k < 4; ++k) {
      const double a = v[i + k].real(), b = v[i + k].imag(), c = w[i + k].real(), d = w[i + k].imag();
      re[k] += a * c + b * d;
      im[k] += a * d - b * c;
    }
  double sr = (re[0] + re[1]) + (re[2] + re[3]), si = (im[0] + im[1]) + (im[2] + im[3]);
  for (std::size_t i = whole; i < n; ++i) {
    const double a = v[i].real(), b = v[i].imag(), c = w[i].real(), d = w[i].imag();
    sr += a * c + b * d;
    si += a * d - b * c;
  }
  return {sr, si};
}

// w -= h v, the products written out as in dot.
inline void subtract(std::vector<Complex>& w, Complex h, const std::vector<Complex>& v) {
  const double a = h.real(), b = h.imag();
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double c = v[i].real(), d = v[i].imag();
    w[i] = {w[i].real() - (a * c - b * d), w[i].imag() - (a * d + b * c)};
  }
}

}  // namespace quarnelite::eigen::vectors
