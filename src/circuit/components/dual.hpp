#pragma once
// A forward-mode dual number over the complex numbers: a value and its
// derivative with respect to one seeded parameter. The closed-form models
// write their S-matrix entries once on duals; the S-matrix reads the values,
// the gradients the derivatives.
#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quarnelite::circuit::components::dual {

using Complex = std::complex<double>;

// a / b as a conj(b) / |b|^2; a zero divisor gives non-finite parts.
inline Complex divide(Complex a, Complex b) noexcept {
  const double d = b.real() * b.real() + b.imag() * b.imag();
  const Complex n = a * std::conj(b);
  return {n.real() / d, n.imag() / d};
}

struct Dual {
  Complex value{};
  Complex derivative{};

  Dual() = default;
  Dual(Complex v) : value(v) {}  // NOLINT: a constant
  Dual(double v) : value(v) {}   // NOLINT: a constant
  Dual(Complex v, Complex d) : value(v), derivative(d) {}

  // Value i is (values[i], 0) with derivative 1 when i is the seed, else 0.
  static std::vector<Dual> seeded(std::span<const double> values, std::optional<std::size_t> seed) {
    std::vector<Dual> out;
    out.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
      out.emplace_back(Complex(values[i], 0.0), seed == i ? Complex(1.0, 0.0) : Complex());
    return out;
  }
};

inline Dual operator+(Dual a, Dual b) { return {a.value + b.value, a.derivative + b.derivative}; }
inline Dual operator-(Dual a, Dual b) { return {a.value - b.value, a.derivative - b.derivative}; }
inline Dual operator-(Dual a) { return {-a.value, -a.derivative}; }
inline Dual operator*(Dual a, Dual b) { return {a.value * b.value, a.derivative * b.value + a.value * b.derivative}; }
inline Dual operator/(Dual a, Dual b) {
  return {divide(a.value, b.value), divide(a.derivative * b.value - a.value * b.derivative, b.value * b.value)};
}
// A real constant multiplies both parts.
inline Dual operator*(double c, Dual a) { return {c * a.value, c * a.derivative}; }

inline Dual exp(Dual a) {
  const Complex e = std::exp(a.value);
  return {e, a.derivative * e};
}
inline Dual sin(Dual a) { return {std::sin(a.value), a.derivative * std::cos(a.value)}; }
inline Dual cos(Dual a) { return {std::cos(a.value), -a.derivative * std::sin(a.value)}; }
inline Dual sinh(Dual a) { return {std::sinh(a.value), a.derivative * std::cosh(a.value)}; }
inline Dual cosh(Dual a) { return {std::cosh(a.value), a.derivative * std::sinh(a.value)}; }
// Principal root; the derivative is a' / (2 sqrt a).
inline Dual sqrt(Dual a) {
  const Complex r = std::sqrt(a.value);
  return {r, divide(a.derivative, 2.0 * r)};
}

}  // namespace quarnelite::circuit::components::dual
