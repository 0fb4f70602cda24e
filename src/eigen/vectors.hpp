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

// v^H w
inline Complex dot(std::span<const Complex> v, std::span<const Complex> w) {
  Complex s = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) s += std::conj(v[i]) * w[i];
  return s;
}

// w -= h v
inline void subtract(std::vector<Complex>& w, Complex h, const std::vector<Complex>& v) {
  for (std::size_t i = 0; i < w.size(); ++i) w[i] -= h * v[i];
}

}  // namespace quarnelite::eigen::vectors
