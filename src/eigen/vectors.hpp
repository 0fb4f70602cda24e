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
// operator's finite path, without its NaN check and library call.
inline Complex dot(std::span<const Complex> v, std::span<const Complex> w) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double a = v[i].real(), b = v[i].imag(), c = w[i].real(), d = w[i].imag();
    re += a * c + b * d;
    im += a * d - b * c;
  }
  return {re, im};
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
